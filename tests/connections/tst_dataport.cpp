/*
 * Tests DataPortListener: how ChooseDataPort moves past a taken port, wraps after 65535, gives up
 * after MaxPortAttempts and keeps 0, how PortIsFree treats each protocol name, the greeting a
 * connecting peer receives, and how the active and listening states together decide whether a port
 * is bound. Each test uses a ConfigStore in a temporary directory, and every choice is checked
 * both in port() and in the stored DefaultDataport value. Ports are held with QTcpServer, and a
 * test is skipped when the machine does not allow the setup it needs.
 */
#include "tests/connections/tst_dataport.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "transfers/dataportlistener.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A port that a test can hold with the next one free; 6699 when the machine allows it.
int holdablePort()
{
    // 6699 is tried first; if it or its neighbour is taken, a port chosen by the system is tried
    // instead.
    for (int candidate : {6699, 0}) {
        int port = candidate;
        if (port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::AnyIPv4, 0))
                return 0;
            port = probe.serverPort();
        }
        // The port must be below 65535 so that port + 1 exists, and both must be free, because the
        // test holds the port and expects the search to settle on the next one.
        if (port < 65535 && DataPortListener::PortIsFree(port, u"tcp"_s) &&
            DataPortListener::PortIsFree(port + 1, u"tcp"_s))
            return port;
    }
    return 0;
}

} // namespace

// Holding the port makes the search move one up; the result is stored in the config and used when
// the listener is activated.
void TestDataPort::chooseMovesPastTakenPort()
{
    const int port = holdablePort();
    if (port == 0)
        QSKIP("no port with a free neighbour to hold");
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, quint16(port)));

    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    DataPortListener listener(config, port);
    listener.ChooseDataPort(port);
    QCOMPARE(listener.port(), port + 1);
    QCOMPARE(config.ReadInteger(ConfigKey::DefaultDataport, -1), port + 1);

    // The chosen port is the one the listener then listens on.
    listener.setActive(true);
    QVERIFY(listener.isBound());
    QCOMPARE(listener.boundPort(), port + 1);
}

// With 65535 held the search does not stop at the top of the range but goes on from 1000.
void TestDataPort::chooseWrapsAfterLastPort()
{
    QTcpServer holder;
    if (!holder.listen(QHostAddress::AnyIPv4, 65535))
        QSKIP("port 65535 cannot be held on this machine");

    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    DataPortListener listener(config, 65535);
    listener.ChooseDataPort(65535);
    // The search goes on at 1000 (ports below 1024 are usually reserved for the superuser, so
    // the first free one may lie a little above).
    int expected = 1000;
    // Repeats the search from 1000 to find the port the listener should have chosen on this
    // machine.
    while (!DataPortListener::PortIsFree(expected, u"tcp"_s))
        ++expected;
    QCOMPARE(listener.port(), expected);
    QCOMPARE(config.ReadInteger(ConfigKey::DefaultDataport, -1), expected);
}

// Every port from 41000 up to 41000 + MaxPortAttempts - 1 is taken, so the search ends with port 0
// and stores 0.
void TestDataPort::chooseGivesUpAfterItsAttempts()
{
    // Every port the search may try is taken: it ends with no data port instead of walking the
    // whole port range inside the login.
    constexpr int base = 41000;
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (int port = base; port < base + DataPortListener::MaxPortAttempts; ++port) {
        auto holder = std::make_unique<QTcpServer>();
        // A port that cannot be held still counts as taken when PortIsFree says so; only a port
        // neither held nor reported taken makes the test meaningless.
        if (holder->listen(QHostAddress::AnyIPv4, quint16(port)))
            holders.push_back(std::move(holder));
        else if (DataPortListener::PortIsFree(port, u"tcp"_s))
            QSKIP("a port in the range can be neither held nor counted as taken");
    }
    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    DataPortListener listener(config, base);
    listener.ChooseDataPort(base);
    QCOMPARE(listener.port(), 0);
    QCOMPARE(config.ReadInteger(ConfigKey::DefaultDataport, -1), 0);
}

// 0 means no data port: it is kept as given, stored, and activation binds nothing.
void TestDataPort::chooseZeroIsKept()
{
    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    DataPortListener listener(config, 6699);
    listener.ChooseDataPort(0);
    QCOMPARE(listener.port(), 0);
    QCOMPARE(config.ReadInteger(ConfigKey::DefaultDataport, -1), 0);
    // No data port: activation listens nowhere.
    listener.setActive(true);
    QVERIFY(!listener.isBound());
}

// The protocol name is matched without regard to case, "udp" is accepted, and an unknown or empty
// name reports the port as not free.
void TestDataPort::portIsFree_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("free");
    QTest::newRow("tcp, free") << u"tcp"_s << false << true;
    QTest::newRow("TCP, any case") << u"TCP"_s << false << true;
    QTest::newRow("tcp, taken") << u"tcp"_s << true << false;
    QTest::newRow("udp, free") << u"Udp"_s << false << true;
    QTest::newRow("unknown protocol") << u"sctp"_s << false << false;
    QTest::newRow("empty protocol") << QString() << false << false;
}

void TestDataPort::portIsFree()
{
    QFETCH(QString, protocol);
    QFETCH(bool, hold);
    QFETCH(bool, free);

    // The system picks a free port; unless the row holds it, the holder is closed so the port is
    // free again.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    const int port = holder.serverPort();
    if (!hold)
        holder.close();
    QCOMPARE(DataPortListener::PortIsFree(port, protocol), free);
}

// A peer that connects receives the single byte "1", then the listener closes the connection.
void TestDataPort::greetsAndCloses()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
    const int port = probe.serverPort();
    probe.close();

    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    DataPortListener listener(config, port);
    listener.setActive(true);
    QVERIFY(listener.isBound());

    QTcpSocket peer;
    QSignalSpy closed(&peer, &QTcpSocket::disconnected);
    peer.connectToHost(QHostAddress::LocalHost, quint16(port));
    // The spy waits for the close; the greeting stays readable in the socket's buffer afterwards.
    QVERIFY(closed.wait(5000));
    QCOMPARE(peer.readAll(), QByteArray("1"));
}

// A port is bound only while the listener is both active and listening; either state can be set
// alone and is remembered.
void TestDataPort::listeningAndActive()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
    const int port = probe.serverPort();
    probe.close();

    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    DataPortListener listener(config, port);
    // Asked to listen while inactive: remembered, nothing opened.
    listener.SetListening(true);
    QVERIFY(listener.isListening());
    QVERIFY(!listener.isBound());

    listener.setActive(true);
    QVERIFY(listener.isBound());
    // Stopping to listen while active unbinds and frees the port; listening again binds it anew.
    listener.SetListening(false);
    QVERIFY(listener.isActive());
    QVERIFY(!listener.isBound());
    QVERIFY(DataPortListener::PortIsFree(port, u"tcp"_s));
    listener.SetListening(true);
    QVERIFY(listener.isBound());

    listener.setActive(false);
    QVERIFY(!listener.isActive());
    QVERIFY(!listener.isBound());
}
