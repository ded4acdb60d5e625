/*
 * Exercises ServerListModel as a Qt item model on the Fixture's standard list. A
 * QAbstractItemModelTester watches a run of adds, edits, removals and a reload for broken model
 * signals. The headers, column widths, check flags and roles are compared with fixed values. The
 * accessors that address servers by index are then checked: state text, busy detection, protected
 * cells, unknown indexes and group membership.
 */
#include "tst_serverlistmodel.h"

#include "serverlisttestsupport.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

void TestServerListModel::modelContract()
{
    Fixture f;
    // The tester is attached before any edit, so it checks every signal that follows. In QtTest
    // mode it fails the running test, which currentTestFailed reports at the end.
    QAbstractItemModelTester tester(&f.model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The answers are used in order: "Fresh" names the new network and "Renamed" is the new name
    // for Net1. The two confirmations approve the two removals.
    f.prompts.inputAnswers = {u"Fresh"_s, u"Renamed"_s};
    f.prompts.confirmAnswers = {true, true};
    f.actions.addNetwork(f.model.index(0, 0));
    const QModelIndex fresh = FindNetwork(f.model, u"Fresh"_s);
    const int added = f.actions.addServer(fresh, {u"n.example"_s, u"1"_s, {}, {}});
    f.model.setCell(added, ServerListModel::UsersColumn, u"12"_s);
    f.model.setRowColour(added, ServerListModel::RowColour::Green);
    f.model.setData(f.model.indexOfServer(1), Qt::Checked, Qt::CheckStateRole);
    f.actions.editNetwork(FindNetwork(f.model, u"Net1"_s));
    f.actions.removeServer(f.model.indexOfServer(2));
    f.actions.removeNetwork(FindNetwork(f.model, u"Renamed"_s));
    // Reloading replaces the whole tree, which the tester also checks.
    QVERIFY(f.model.load(f.path));
    QVERIFY(!QTest::currentTestFailed());
}

void TestServerListModel::rolesAndHeader()
{
    Fixture f;
    const QStringList captions{u"Index"_s,    u"Status"_s, u"Server"_s, u"Port"_s,  u"Nickname"_s,
                               u"Password"_s, u"Users"_s,  u"Files"_s,  u"Gbytes"_s};
    // Each column has a fixed width returned by the static columnWidth.
    const QList<int> widths{135, 150, 120, 120, 120, 120, 85, 85, 85};
    QCOMPARE(f.model.columnCount(), int(captions.size()));
    for (int c = 0; c < captions.size(); ++c) {
        QCOMPARE(f.model.headerData(c, Qt::Horizontal).toString(), captions.at(c));
        QCOMPARE(ServerListModel::columnWidth(c), widths.at(c));
    }

    const QModelIndex group = f.model.index(0, 0);
    const QModelIndex network = FindNetwork(f.model, u"Net1"_s);
    const QModelIndex server = f.model.indexOfServer(0);
    QCOMPARE(group.data().toString(), u"Opennap protocol"_s);
    QCOMPARE(group.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Networks have no check state and cannot be checked. Groups and servers can.
    QVERIFY(!network.data(Qt::CheckStateRole).isValid());
    QVERIFY(!(f.model.flags(network) & Qt::ItemIsUserCheckable));
    QVERIFY(f.model.flags(group) & Qt::ItemIsUserCheckable);
    QVERIFY(f.model.flags(server) & Qt::ItemIsUserCheckable);
    // A server's first column shows its index as text, and RawValueRole gives the same index as a
    // number.
    QCOMPARE(server.data().toString(), u"0"_s);
    QCOMPARE(server.siblingAtColumn(ServerListModel::PasswordColumn).data().toString(),
             u"secret"_s); // the Password cell shows the stored text
    QCOMPARE(server.data(ServerListModel::RawValueRole).toInt(), 0);

    // Row colours: the default colour sets no role so the view's palette applies.
    struct Case {
        ServerListModel::RowColour colour;
        QColor expected;
    };
    // Each colour must reach every column of the row, not only the first.
    const QList<Case> cases{{ServerListModel::RowColour::Olive, QColor(0x80, 0x80, 0x00)},
                            {ServerListModel::RowColour::Green, QColor(0x00, 0x80, 0x00)},
                            {ServerListModel::RowColour::Red, QColor(0xFF, 0x00, 0x00)}};
    for (const Case& c : cases) {
        f.model.setRowColour(0, c.colour);
        for (int column = 0; column < ServerListModel::ColumnCount; ++column) {
            const QVariant fg = server.siblingAtColumn(column).data(Qt::ForegroundRole);
            QCOMPARE(qvariant_cast<QBrush>(fg).color(), c.expected);
        }
    }
    f.model.setRowColour(0, ServerListModel::RowColour::Default);
    QVERIFY(!server.data(Qt::ForegroundRole).isValid());
    QVERIFY(!network.data(Qt::ForegroundRole).isValid());
}

void TestServerListModel::accessorsByIndex()
{
    Fixture f;
    // Setting a state emits one dataChanged whose first index is the server's Status cell.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.setServerState(3, ServerState::Connecting);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(),
             f.model.indexOfServer(3, ServerListModel::StatusColumn));
    QCOMPARE(f.model.cell(3, ServerListModel::StatusColumn), u"Connecting..."_s);
    // Connecting and Connected count as busy. CountingDown and Ended do not.
    QVERIFY(f.model.isBusy(3));
    f.model.setServerState(3, ServerState::Connected);
    QVERIFY(f.model.isBusy(3));
    // With reason "Connection refused" and count 3 the cell reads "Connection refused...3".
    f.model.setServerState(3, ServerState::CountingDown, u"Connection refused"_s, 3);
    QCOMPARE(f.model.cell(3, ServerListModel::StatusColumn), u"Connection refused...3"_s);
    QVERIFY(!f.model.isBusy(3));
    // State is never read back from the text: a reason that reads like a busy state is not.
    f.model.setServerState(3, ServerState::Ended, u"Connecting... again"_s);
    QVERIFY(!f.model.isBusy(3));
    // The Status cell follows the state only.
    f.model.setCell(3, ServerListModel::StatusColumn, u"Connected"_s);
    QCOMPARE(f.model.cell(3, ServerListModel::StatusColumn), u"Connecting... again"_s);

    // The Index cell is the index itself and cannot be overwritten; unknown indexes are inert.
    f.model.setCell(3, ServerListModel::IndexColumn, u"99"_s);
    QCOMPARE(f.model.cell(3, ServerListModel::IndexColumn), u"3"_s);
    // Index 42 does not exist, so setting its state changes nothing and its cells read as empty.
    f.model.setServerState(42, ServerState::Connected);
    QVERIFY(!f.model.hasServer(42));
    QVERIFY(f.model.cell(42, ServerListModel::StatusColumn).isEmpty());

    // Servers 0 to 3 lie under the first group and server 4 under the second.
    QVERIFY(f.model.isUnderFirstProtocolGroup(3));
    QVERIFY(!f.model.isUnderFirstProtocolGroup(4));
    QCOMPARE(f.model.serverIndexes(), (QList<int>{0, 1, 2, 3, 4}));
    // serverEntry gives host, port, nickname and password. Server 1 has an empty nickname and
    // password.
    QCOMPARE(f.model.serverEntry(1), (ServerEntry{u"b.example"_s, u"7777"_s, {}, {}}));
}
