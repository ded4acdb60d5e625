/*
 * Checks the editing actions of ServerListActions: adding, renaming and removing networks, adding,
 * editing and removing servers, and how new server indexes are picked. RecordingPrompts hands out
 * queued answers for input and confirm boxes and records every box it shows, so tests can check
 * captions, texts and warnings. saved() and fileValue() then show what reached servers.dat. A
 * refused edit must leave both the rows, compared through Dump, and the file bytes unchanged.
 */
#include "tst_serverlistedits.h"

#include "serverlisttestsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Kind = RecordingPrompts::Kind;

void TestServerListEdits::addNetwork_data()
{
    // An empty optional stands for a cancelled input box.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("addedText"); // empty: nothing added
    QTest::addColumn<bool>("invalid");

    QTest::newRow("cancelled") << std::optional<QString>() << QString() << false;
    // Names are trimmed before the check, so "  " is empty. Names are also compared without case
    // across every group, and against the [Protocols] section too.
    QTest::newRow("empty") << std::optional<QString>(u"  "_s) << QString() << true;
    QTest::newRow("same name, other case")
        << std::optional<QString>(u"NET1"_s) << QString() << true;
    QTest::newRow("name used under another group")
        << std::optional<QString>(u"s"_s) << QString() << true;
    QTest::newRow("the groups' own section")
        << std::optional<QString>(u"protocols"_s) << QString() << true;
    QTest::newRow("control character") << std::optional<QString>(u"a\nb"_s) << QString() << true;
    QTest::newRow("new name, trimmed") << std::optional<QString>(u" Net9 "_s) << u"Net9"_s << false;
}

void TestServerListEdits::addNetwork()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, addedText);
    QFETCH(bool, invalid);
    Fixture f;
    const QByteArray before = f.saved();
    const QString rowsBefore = Dump(f.model);
    f.prompts.inputAnswers = {answer};
    f.actions.addNetwork(f.model.index(0, 0));

    // A refused name adds an Information box after the input box, and the input box is not shown
    // again.
    QCOMPARE(f.prompts.calls.size(), invalid ? 2 : 1);
    QCOMPARE(f.prompts.calls.at(0).caption, u"Add Network"_s);
    QCOMPARE(f.prompts.calls.at(0).text, u"Network"_s);
    QCOMPARE(f.prompts.texts(Kind::Information),
             invalid ? QStringList{u"Invalid network name"_s} : QStringList{});
    if (addedText.isEmpty()) {
        QCOMPARE(Dump(f.model), rowsBefore);
    } else {
        const QModelIndex added = FindNetwork(f.model, addedText);
        QVERIFY(added.isValid());
        QCOMPARE(added.parent(), f.model.index(0, 0));
        // A new network goes after the group's existing rows, including Not affiliated.
        QCOMPARE(added.row(), 3); // after Net1, Net2 and Not affiliated
    }
    QCOMPARE(f.saved(), before); // a network reaches the file with its first server
}

void TestServerListEdits::editNetwork()
{
    Fixture f;
    // Checking server 1, the second server of Net1, is what turns the saved bookmark into 1.
    f.model.checkServer(1);
    f.prompts.inputAnswers = {u"Renamed"_s};
    f.actions.editNetwork(FindNetwork(f.model, u"Net1"_s));
    QCOMPARE(f.prompts.calls.at(0).caption, u"Edit network name"_s);
    QCOMPARE(f.prompts.calls.at(0).text, u"New network name:"_s);
    QCOMPARE(f.prompts.calls.at(0).preset, u"Net1"_s);
    QVERIFY(!FindNetwork(f.model, u"Net1"_s).isValid());
    QVERIFY(!f.saved().contains("[Net1]"));
    // The renamed section is written at the end of the file with its server lines first, then
    // protocol and the bookmark.
    QVERIFY(f.saved().endsWith("[Renamed]\n"
                               "a.example=8888 alice secret\n"
                               "b.example=7777 \"\" \"\"\n"
                               "protocol=Opennap\n"
                               "bookmark=1\n"
                               "\n"));

    // "Not affiliated" becomes a named network: the empty section goes away.
    f.prompts.inputAnswers = {u"Named"_s};
    f.actions.editNetwork(FindNetwork(f.model, u"Not affiliated"_s));
    QCOMPARE(f.prompts.calls.at(1).preset, u"Not affiliated"_s);
    QVERIFY(!f.saved().contains("[]"));
    // d.example keeps its value when it moves into the new section.
    QCOMPARE(f.fileValue(u"Named"_s, u"d.example"_s), u"6666 dave pw"_s);

    // Renaming a network that has no servers keeps it out of the file.
    f.prompts.inputAnswers = {u"Empty"_s, u"StillEmpty"_s};
    // The two answers are used in order: addNetwork takes "Empty" and editNetwork takes
    // "StillEmpty".
    f.actions.addNetwork(f.model.index(0, 0));
    f.actions.editNetwork(FindNetwork(f.model, u"Empty"_s));
    QVERIFY(FindNetwork(f.model, u"StillEmpty"_s).isValid());
    // Since "StillEmpty" contains "Empty", this one check rules out both names.
    QVERIFY(!f.saved().contains("Empty"));

    // A fresh model reads the file order Net2, S, Renamed, Named, which gives c=0, e=1, a=2, b=3,
    // d=4. Server 3 stays checked because bookmark=1 was saved for Renamed.
    ServerListModel again;
    again.load(f.path);
    // Indexes follow the file order again after a restart.
    QCOMPARE(Dump(again),
             u"+Opennap protocol\n"
             "  Net2\n    *0 Not connected|c.example|8888|carol|pw\n"
             "  Renamed\n     2 Not connected|a.example|8888|alice|secret\n"
             "    *3 Not connected|b.example|7777||\n"
             "  Named\n    *4 Not connected|d.example|6666|dave|pw\n"
             "-Soulseek protocol\n  S\n    *1 Not connected|e.example|2240|eve|pw\n"_s);
}

void TestServerListEdits::editNetworkRefusals_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("cancelled") << std::optional<QString>() << false;
    // Cancel, an empty answer and an unchanged name are dropped silently. Only a clash, "net2"
    // without case or the "Protocols" section, brings a warning.
    QTest::newRow("empty") << std::optional<QString>(QString()) << false;
    QTest::newRow("unchanged") << std::optional<QString>(u"Net1"_s) << false;
    QTest::newRow("name of another network") << std::optional<QString>(u"net2"_s) << true;
    QTest::newRow("the groups' own section") << std::optional<QString>(u"Protocols"_s) << true;
}

void TestServerListEdits::editNetworkRefusals()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, invalid);
    Fixture f;
    const QByteArray before = f.saved();
    f.prompts.inputAnswers = {answer};
    f.actions.editNetwork(FindNetwork(f.model, u"Net1"_s));
    QVERIFY(FindNetwork(f.model, u"Net1"_s).isValid());
    QCOMPARE(f.saved(), before);
    QCOMPARE(f.prompts.texts(Kind::Information),
             invalid ? QStringList{u"Invalid network name"_s} : QStringList{});
}

void TestServerListEdits::removeNetwork()
{
    Fixture f;
    const QByteArray before = f.saved();
    f.actions.removeNetwork(FindNetwork(f.model, u"Net1"_s)); // answered Cancel
    QCOMPARE(f.prompts.calls.at(0).text, u"Are you sure you want to remove this network?"_s);
    QCOMPARE(f.prompts.calls.at(0).caption, u"Remove Network"_s);
    QCOMPARE(f.saved(), before);
    // Cancelling releases nothing from the connector.
    QVERIFY(f.connector.calls.isEmpty());

    f.prompts.confirmAnswers = {true};
    f.actions.removeNetwork(FindNetwork(f.model, u"Net1"_s));
    // Each server of the network is released, in index order, before the rows go.
    QCOMPARE(f.connector.calls, (QStringList{u"release 0"_s, u"release 1"_s}));
    QVERIFY(!FindNetwork(f.model, u"Net1"_s).isValid());
    QVERIFY(!f.model.hasServer(0));
    QVERIFY(!f.model.hasServer(1));
    // The remaining servers keep their numbers; nothing is renumbered.
    QCOMPARE(f.model.serverIndexes(), (QList<int>{2, 3, 4}));
    QVERIFY(!f.saved().contains("Net1"));
    QVERIFY(!f.saved().contains("a.example"));
}

void TestServerListEdits::addServer()
{
    Fixture f;
    f.prompts.inputAnswers = {u"New"_s};
    f.actions.addNetwork(f.model.index(0, 0));
    const QModelIndex network = FindNetwork(f.model, u"New"_s);

    // Indexes 0 to 4 are taken, so the new server gets 5. The host is trimmed, and the empty
    // password is written as "" in the file.
    QCOMPARE(f.actions.addServer(network, {u" n.example "_s, u"8888"_s, u"me"_s, {}}), 5);
    QCOMPARE(f.actions.addServer(network, {u"m.example"_s, u"7777"_s, {}, u"two words"_s}), 6);
    QVERIFY(f.saved().endsWith("[New]\n"
                               "protocol=Opennap\n"
                               "n.example=8888 me \"\"\n"
                               "bookmark=0\n"
                               "m.example=7777 \"\" \"two words\"\n"
                               "\n"));
    // The first server of a network is its bookmark; a new server shows "Not Connected".
    QVERIFY(f.model.isServerChecked(5));
    QVERIFY(!f.model.isServerChecked(6));
    QCOMPARE(f.model.cell(5, ServerListModel::StatusColumn), u"Not Connected"_s);
    // The cell shows the password as typed, while the file stores it quoted because it holds a
    // space.
    QCOMPARE(f.model.cell(6, ServerListModel::PasswordColumn), u"two words"_s);
    QVERIFY(f.prompts.texts(Kind::Information).isEmpty());

    // A server added under the Soulseek group writes that protocol into its section.
    f.actions.addServer(FindNetwork(f.model, u"S"_s), {u"s2.example"_s, u"1"_s, {}, {}});
    // An empty nickname and an empty password are both written as "".
    QCOMPARE(f.fileValue(u"S"_s, u"s2.example"_s), u"1 \"\" \"\""_s);
    QCOMPARE(f.fileValue(u"S"_s, u"protocol"_s), u"Soulseek"_s);
    // The server added to S gets index 7, the next one after 5 and 6.
    QVERIFY(!f.model.isUnderFirstProtocolGroup(7));
}

void TestServerListEdits::addServerDuplicates()
{
    Fixture f;
    const QModelIndex net1 = FindNetwork(f.model, u"Net1"_s);
    const QByteArray before = f.saved();
    // The host is matched without case inside the network. The result is -1 with an Information
    // box, and the file is not touched.
    QCOMPARE(f.actions.addServer(net1, {u"A.EXAMPLE"_s, u"8888"_s, u"alice"_s, u"other"_s}), -1);
    QCOMPARE(f.prompts.texts(Kind::Information), QStringList{u"Server already exists!"_s});
    QCOMPARE(f.saved(), before);
    QCOMPARE(f.model.networkServers(net1), (QList<int>{0, 1}));

    // The same host with another port is stored over the old entry of that host in the file;
    // both rows stay until the next start.
    QCOMPARE(f.actions.addServer(net1, {u"a.example"_s, u"9999"_s, u"alice"_s, {}}), 5);
    QCOMPARE(f.model.networkServers(net1), (QList<int>{0, 1, 5}));
    // The one a.example key now holds the new port.
    QCOMPARE(f.fileValue(u"Net1"_s, u"a.example"_s), u"9999 alice \"\""_s);
    // Every row with that host counts for the duplicate test, not only the first.
    QCOMPARE(f.actions.addServer(net1, {u"a.example"_s, u"9999"_s, u"alice"_s, {}}), -1);
    // The same host under another network is a server of its own.
    QCOMPARE(f.actions.addServer(FindNetwork(f.model, u"Net2"_s),
                                 {u"a.example"_s, u"8888"_s, u"alice"_s, {}}),
             6);
}

void TestServerListEdits::addServerRefusals_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("warning");

    // Host names may not be the reserved keys, matched without case, or hold '=', whitespace,
    // brackets or line breaks. Ports must be plain digits from 1 to 65535.
    QTest::newRow("protocol key") << u"Protocol"_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("bookmark key") << u"bookmark"_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("empty") << u"   "_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("equals sign") << u"a=b"_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("inner space") << u"a b"_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("section-like") << u"[x]"_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("line break") << u"a\nb"_s << u"8888"_s << u"Invalid server name"_s;
    QTest::newRow("empty port") << u"h"_s << QString() << u"Invalid port"_s;
    QTest::newRow("port 0") << u"h"_s << u"0"_s << u"Invalid port"_s;
    QTest::newRow("port too large") << u"h"_s << u"65536"_s << u"Invalid port"_s;
    QTest::newRow("port not digits") << u"h"_s << u"+80"_s << u"Invalid port"_s;
}

void TestServerListEdits::addServerRefusals()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, warning);
    Fixture f;
    const QByteArray before = f.saved();
    const QModelIndex net1 = FindNetwork(f.model, u"Net1"_s);
    QCOMPARE(f.actions.addServer(net1, {server, port, u"me"_s, {}}), -1);
    // These refusals show a Warning box, while a duplicate server shows an Information box.
    QCOMPARE(f.prompts.texts(Kind::Warning), QStringList{warning});
    QCOMPARE(f.saved(), before);
    QCOMPARE(f.model.networkServers(net1).size(), 2);
    // Editing is held to the same rules.
    QVERIFY(!f.actions.editServer(f.model.indexOfServer(0), {server, port, u"me"_s, {}}));
    QCOMPARE(f.saved(), before);
}

void TestServerListEdits::editServer()
{
    Fixture f;
    f.model.checkServer(1);
    // The status is set before the edit so the test can show that the edit keeps it.
    f.model.setServerState(1, ServerState::Ended, u"Timed out"_s);
    // editPreset returns the stored values, and an empty nickname and password come back empty
    // rather than as quotes.
    QCOMPARE(f.actions.editPreset(f.model.indexOfServer(1)),
             (ServerEntry{u"b.example"_s, u"7777"_s, {}, {}}));

    // A new host replaces the old key in its place, so the bookmark still points at it.
    QVERIFY(f.actions.editServer(f.model.indexOfServer(1),
                                 {u"z.example"_s, u"1234"_s, u"zed"_s, u"p \"q\""_s}));
    // Quote characters are stripped from the password, so p "q" is stored as p q.
    QCOMPARE(f.model.serverEntry(1), (ServerEntry{u"z.example"_s, u"1234"_s, u"zed"_s, u"p q"_s}));
    QCOMPARE(f.model.cell(1, ServerListModel::StatusColumn), u"Timed out"_s);
    QVERIFY(f.saved().contains("[Net1]\n"
                               "protocol=Opennap\n"
                               "bookmark=1\n"
                               "a.example=8888 alice secret\n"
                               "z.example=1234 zed \"p q\"\n"
                               "\n"));
    // Editing the first server's host onto the second's: one key is left, holding the edit.
    QVERIFY(
        f.actions.editServer(f.model.indexOfServer(0), {u"Z.example"_s, u"1"_s, u"a"_s, u"b"_s}));
    // The hosts match without case, so Z.example lands on the z.example key and the a.example key
    // is dropped.
    QVERIFY(!f.saved().contains("a.example"));
    QCOMPARE(f.fileValue(u"Net1"_s, u"z.example"_s), u"1 a b"_s);
    QVERIFY(f.prompts.texts(Kind::Information).isEmpty()); // no duplicate test when editing
}

void TestServerListEdits::removeServer()
{
    Fixture f;
    f.actions.removeServer(f.model.indexOfServer(0)); // answered Cancel
    QCOMPARE(f.prompts.calls.at(0).text, u"Are you sure you want to remove this server?"_s);
    QCOMPARE(f.prompts.calls.at(0).caption, u"Remove Server"_s);
    QVERIFY(f.model.hasServer(0));
    QVERIFY(f.connector.calls.isEmpty());

    f.prompts.confirmAnswers = {true};
    f.actions.removeServer(f.model.indexOfServer(0));
    // The server is released before its row and key are removed.
    QCOMPARE(f.connector.calls, QStringList{u"release 0"_s});
    QVERIFY(!f.model.hasServer(0));
    QVERIFY(!f.saved().contains("a.example"));
    QCOMPARE(f.model.networkServers(FindNetwork(f.model, u"Net1"_s)), QList<int>{1});

    // Removing one of two rows with the same host keeps the key for the other row.
    const QModelIndex net2 = FindNetwork(f.model, u"Net2"_s);
    // The twin shares c.example with server 2 but uses another port, so the addition overwrites
    // the file key.
    const int twin = f.actions.addServer(net2, {u"c.example"_s, u"1"_s, u"x"_s, {}});
    f.prompts.confirmAnswers = {true};
    f.actions.removeServer(f.model.indexOfServer(twin));
    // The key survives the removal and holds the remaining row's value again.
    QCOMPARE(f.fileValue(u"Net2"_s, u"c.example"_s), u"8888 carol pw"_s);
}

void TestServerListEdits::newServerIndex_data()
{
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<int>("expected");

    // Five servers 0..4 after loading.
    QTest::newRow("dense list: the count") << QList<int>{} << 5;
    // After removing 4 there are four servers, and index 4 is free, so it is used.
    QTest::newRow("last removed: the count is free") << QList<int>{4} << 4;
    // After removing 1 the count 4 is still in use, so the smallest free index, 1, is chosen.
    QTest::newRow("count still in use: smallest free") << QList<int>{1} << 1;
    // The count 3 is in use, so the lowest gap, 0, wins over 2.
    QTest::newRow("several gaps") << QList<int>{0, 2} << 0;
    // The count 2 is free and is used even though 0 and 1 are free as well.
    QTest::newRow("count free while lower numbers are free too") << QList<int>{0, 1, 2} << 2;
}

void TestServerListEdits::newServerIndex()
{
    QFETCH(QList<int>, removed);
    QFETCH(int, expected);
    Fixture f;
    for (const int serverIndex : removed)
        QVERIFY(f.model.removeServer(serverIndex));
    QCOMPARE(f.model.nextServerIndex(), expected);
    const int added =
        f.actions.addServer(FindNetwork(f.model, u"Net2"_s), {u"new.example"_s, u"1"_s, {}, {}});
    QCOMPARE(added, expected);
    // Indexes stay unique and each finds its own row.
    const QList<int> all = f.model.serverIndexes();
    QCOMPARE(QSet<int>(all.begin(), all.end()).size(), all.size());
    for (const int serverIndex : all)
        QCOMPARE(f.model.serverIndexAt(f.model.indexOfServer(serverIndex)), serverIndex);
}
