/*
 * Checks how ServerListActions turns user gestures into FakeConnector calls: activating a row, the
 * popup items for each kind of row and server state, Connect All and Disconnect All. Each test
 * loads a Fixture, tells the fake which server indexes are busy or counting down, runs one action
 * and compares the recorded call strings. Server 1 is b.example, the unchecked second server of
 * Net1.
 */
#include "tst_serverlistconnect.h"

#include "serverlisttestsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

void TestServerListConnect::activate_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("countingDown");
    QTest::addColumn<QString>("call");

    // Only an idle server is connected; being busy or counting down both lead to a disconnect
    // instead.
    QTest::newRow("idle connects") << false << false << u"connect 1"_s;
    QTest::newRow("busy disconnects") << true << false << u"disconnect 1"_s;
    QTest::newRow("countdown disconnects") << false << true << u"disconnect 1"_s;
}

void TestServerListConnect::activate()
{
    QFETCH(bool, busy);
    QFETCH(bool, countingDown);
    QFETCH(QString, call);
    Fixture f;
    if (busy)
        f.connector.busy.insert(1);
    if (countingDown)
        f.connector.countingDown.insert(1);
    // The Port column is used on purpose: any cell of a server row activates that server.
    QVERIFY(f.actions.activate(f.model.indexOfServer(1, ServerListModel::PortColumn)));
    QCOMPARE(f.connector.calls, QStringList{call});

    // Group and network rows are not servers: the view expands or collapses them instead.
    QVERIFY(!f.actions.activate(f.model.index(0, 0)));
    QVERIFY(!f.actions.activate(FindNetwork(f.model, u"Net1"_s)));
    QVERIFY(!f.actions.activate({}));
    // Still one call, so none of the three refused activations reached the connector.
    QCOMPARE(f.connector.calls.size(), 1);
}

void TestServerListConnect::popupItems_data()
{
    using Item = ServerListActions::PopupItem;
    using Items = ServerListActions::PopupItems;
    // The row text picks which index is selected, and "none" leaves the index invalid.
    QTest::addColumn<QString>("row"); // "group", "network", "server", "none"
    QTest::addColumn<QString>("status0");
    QTest::addColumn<QString>("status1");
    QTest::addColumn<Items>("items");

    // The status texts also choose the states through stateOf, so a row's text and its state
    // always agree.
    const QString idle = u"Not connected"_s;
    QTest::newRow("nothing selected") << u"none"_s << idle << idle << Items();
    QTest::newRow("group") << u"group"_s << idle << idle << Items(Item::AddNetwork);
    QTest::newRow("server not connected")
        << u"server"_s << idle << idle << (Item::Connect | Item::EditServer | Item::RemoveServer);
    QTest::newRow("server connecting") << u"server"_s << u"Connecting..."_s << idle
                                       << (Item::Connect | Item::EditServer | Item::RemoveServer);
    // "Connecting..." still offers Connect, Edit and Remove. Only "Connected" swaps them for
    // Disconnect, List Channels and Show Links.
    QTest::newRow("server connected") << u"server"_s << u"Connected"_s << idle
                                      << (Item::Disconnect | Item::ListChannels | Item::ShowLinks);
    // Net1 holds servers 0 and 1. Remove Network is withheld only while one of them is
    // "Connected"; a server that is connecting or timed out does not block it.
    QTest::newRow("network, none connected")
        << u"network"_s << u"Connecting..."_s << u"Timed out"_s
        << (Item::AddServer | Item::EditNetwork | Item::RemoveNetwork);
    QTest::newRow("network with a connected server")
        << u"network"_s << idle << u"Connected"_s << (Item::AddServer | Item::EditNetwork);
}

void TestServerListConnect::popupItems()
{
    QFETCH(QString, row);
    QFETCH(QString, status0);
    QFETCH(QString, status1);
    QFETCH(ServerListActions::PopupItems, items);
    Fixture f;
    // The rows' states, named by their Status texts.
    const auto stateOf = [](const QString& status) {
        if (status == StatusConnected)
            return ServerState::Connected;
        if (status == StatusConnecting)
            return ServerState::Connecting;
        if (status == StatusNotConnected)
            return ServerState::NotConnected;
        // Any other text, such as "Timed out", maps to Ended.
        return ServerState::Ended;
    };
    // Servers 0 and 1 both belong to Net1, so the network row sees both states.
    f.model.setServerState(0, stateOf(status0), status0);
    f.model.setServerState(1, stateOf(status1), status1);
    QModelIndex selected;
    if (row == u"group")
        selected = f.model.index(0, 0);
    else if (row == u"network")
        selected = FindNetwork(f.model, u"Net1"_s);
    else if (row == u"server")
        selected = f.model.indexOfServer(0);
    QCOMPARE(ServerListActions::popupItems(f.model, selected), items);
}

void TestServerListConnect::connectAll_data()
{
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<QList<int>>("countingDown");
    QTest::addColumn<QStringList>("calls");

    // Net1 *0 1, Net2 *2, Not affiliated *3 under the checked Opennap group; S *4 under the
    // unchecked Soulseek group; Net3 (5, 6) has no check mark.
    QTest::newRow("all idle") << QList<int>{} << QList<int>{}
                              << QStringList{u"connect 0"_s, u"connect 2"_s, u"connect 3"_s};
    // Server 1 is busy, so all of Net1 is skipped, and its checked server 0 gets no connect
    // either. Server 4 never appears because the Soulseek group is unchecked.
    QTest::newRow("a network with a busy server is skipped")
        << QList<int>{1} << QList<int>{} << QStringList{u"connect 2"_s, u"connect 3"_s};
    // The busy checked servers 0 and 2 get no call, and the connect for 3 still goes ahead.
    QTest::newRow("a checked busy server is left alone")
        << QList<int>{0, 2} << QList<int>{} << QStringList{u"connect 3"_s};
    // Counting down does not count as busy, so Net1 and Net2 connect as in the idle case. Calls
    // come in ascending index order.
    QTest::newRow("a countdown is not busy")
        << QList<int>{} << QList<int>{1, 2}
        << QStringList{u"connect 0"_s, u"connect 2"_s, u"connect 3"_s};
}

void TestServerListConnect::connectAll()
{
    QFETCH(QList<int>, busy);
    QFETCH(QList<int>, countingDown);
    QFETCH(QStringList, calls);
    // Net3's servers f and g get indexes 5 and 6. Its bookmark=7 points past its two servers, so
    // neither of them is checked and Connect All passes Net3 by.
    Fixture f(StandardFile + "[Net3]\nprotocol=Opennap\nbookmark=7\nf=1\ng=1\n");
    f.connector.busy = QSet<int>(busy.begin(), busy.end());
    f.connector.countingDown = QSet<int>(countingDown.begin(), countingDown.end());
    f.actions.connectAll();
    QCOMPARE(f.connector.calls, calls);
}

void TestServerListConnect::disconnectAll()
{
    Fixture f;
    // Only the busy servers 1 and 4 are disconnected, even though 4 sits under the unchecked
    // group. The countdown on 2 gets no call, unlike a row activation, which disconnects it.
    f.connector.busy = {1, 4};
    f.connector.countingDown = {2};
    f.actions.disconnectAll();
    QCOMPARE(f.connector.calls, (QStringList{u"disconnect 1"_s, u"disconnect 4"_s}));
}

void TestServerListConnect::popupConnectAndDisconnect()
{
    Fixture f;
    f.connector.busy = {0};
    f.connector.countingDown = {1};
    f.actions.connectByUser(f.model.indexOfServer(0)); // busy: nothing
    f.actions.connectByUser(f.model.indexOfServer(1)); // countdown: the registry restarts it
    f.actions.disconnectByUser(f.model.indexOfServer(0));
    f.actions.connectByUser(FindNetwork(f.model, u"Net1"_s)); // not a server
    // Only two calls arrive: the connect for busy server 0 and the one for the network index are
    // both dropped.
    QCOMPARE(f.connector.calls, (QStringList{u"connect 1"_s, u"disconnect 0"_s}));
}
