/*
 * Drives one server row of the client through its connection life: refused and invalid ports, the
 * connect time-out, the reconnect countdown, socket error reasons and the outgoing frame path.
 * Each test builds a Client fixture from ServerSetup rows and settings, starts and ends
 * connections with connectByUser and disconnectByUser, then checks the Status cell, the row colour
 * and whether FindServer still returns a TServer record. closedPort supplies a port that refuses
 * connections, and a FakeServer acts as the peer when frames must be read or answered.
 * StatusRecorder keeps the sequence of status texts so that a countdown can be compared step by
 * step.
 */
#include "tests/connections/tst_connectionlife.h"

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "config/configkeys.h"
#include "protocol/server.h"
#include "protocol/wireformat.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A loopback port that nothing listens on (it was free a moment ago).
int closedPort()
{
    // Port 0 lets the system pick a free port, and closing the probe releases it again, so a
    // connect there is refused unless another process takes it in between; 0 is returned when even
    // the probe cannot listen.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Every distinct Status text of a row, in the order it was shown.
class StatusRecorder {
public:
    // The first entry is the status before any change, so a recorded sequence starts with the
    // row's initial text.
    StatusRecorder(const ServerListModel& list, int serverIndex)
        : texts{list.cell(serverIndex, ServerListModel::StatusColumn)}
    {
        // m_context is the receiver, so the connection ends when the recorder is destroyed; the
        // lambda holds the list by reference, which must therefore outlive the recorder.
        QObject::connect(
            &list, &QAbstractItemModel::dataChanged, &m_context, [&list, serverIndex, this] {
                const QString status = list.cell(serverIndex, ServerListModel::StatusColumn);
                // dataChanged fires for any cell of any row, so a change elsewhere would repeat
                // the same status; only a text different from the last one is appended.
                if (texts.isEmpty() || texts.last() != status)
                    texts.append(status);
            });
    }
    QStringList texts;

private:
    QObject m_context;
};

} // namespace

// No auto_reconnect is set, so a refusal shows the reason, drops the record and leaves the row in
// its default colour.
void TestConnectionLife::connectionRefused()
{
    Client client({ServerSetup(closedPort())});
    client.servers->connectByUser(0);
    QVERIFY(client.waitForStatus(0, u"Connection refused"_s));
    QVERIFY(client.waitForNoRecord(0));
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Default);
}

// Every row is a port cell that must stop the connect before a record is made: not numeric, zero,
// above 65535, or empty.
void TestConnectionLife::invalidPort_data()
{
    QTest::addColumn<QString>("portCell");
    QTest::newRow("not a number") << u"abc"_s;
    QTest::newRow("zero") << u"0"_s;
    QTest::newRow("too large") << u"70000"_s;
    QTest::newRow("empty") << QString();
}

void TestConnectionLife::invalidPort()
{
    QFETCH(QString, portCell);
    // The setup starts with a valid port, so only the overwritten cell can make the connect fail.
    Client client({ServerSetup(1)});
    client.list.setCell(0, ServerListModel::PortColumn, portCell);
    client.servers->connectByUser(0);
    // Compared at once, without waiting: the invalid port is reported synchronously inside
    // connectByUser.
    QCOMPARE(client.status(0), u"Invalid port"_s);
    QVERIFY(!client.servers->FindServer(0));
}

// connect_timeout is read in seconds and has a floor of 30000 ms: 10, 0 and -5 all give 30000, 45
// gives 45000, and a count of seconds whose milliseconds exceed an int stays at 2147483647.
void TestConnectionLife::connectTimeoutInterval_data()
{
    QTest::addColumn<QString>("connectTimeout");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("default") << QString() << 30000;
    QTest::newRow("below the floor") << u"10"_s << 30000;
    QTest::newRow("above the floor") << u"45"_s << 45000;
    QTest::newRow("zero") << u"0"_s << 30000;
    QTest::newRow("negative") << u"-5"_s << 30000;
    QTest::newRow("beyond a timer's range") << u"2147483647"_s << 2147483647;
}

void TestConnectionLife::connectTimeoutInterval()
{
    QFETCH(QString, connectTimeout);
    QFETCH(int, milliseconds);
    // An empty column means the key is not set at all, so the default row tests the absence of the
    // setting rather than an empty value.
    Client client({}, connectTimeout.isEmpty() ? Settings{}
                                               : Settings{{u"connect_timeout"_s, connectTimeout}});
    QCOMPARE(client.servers->connectTimeoutMs(), milliseconds);
}

void TestConnectionLife::silentServer_data()
{
    // What the server sends after the login; it never acknowledges.
    QTest::addColumn<QByteArray>("answer");
    // What the client holds of it, unhandled, once it has arrived.
    QTest::addColumn<int>("buffered");
    // true: the user disconnects; false: the time-out ends it.
    QTest::addColumn<bool>("userDisconnects");

    // A header that announces 65,535 bytes of type 3 with nothing after it leaves its 4 header
    // bytes held; halfOfIt adds 30000 payload bytes, so all of it stays held; noise is a complete
    // frame of an unhandled type, consumed at once, so nothing stays held.
    const QByteArray announcesAll = FakeServer::encodeHeader(3, 65535);
    const QByteArray halfOfIt = announcesAll + QByteArray(30000, 'x');
    const QByteArray noise = FakeServer::encode(9999, "still here");
    // Each answer is tried with both endings, giving eight rows.
    for (bool user : {false, true}) {
        const char* how = user ? ", user disconnects" : ", time-out";
        QTest::addRow("nothing%s", how) << QByteArray() << 0 << user;
        QTest::addRow("header of 65,535 bytes, no payload%s", how) << announcesAll << 4 << user;
        QTest::addRow("half a payload%s", how) << halfOfIt << int(halfOfIt.size()) << user;
        QTest::addRow("frames that are not an answer%s", how) << noise << 0 << user;
    }
}

void TestConnectionLife::silentServer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, buffered);
    QFETCH(bool, userDisconnects);

    FakeServer fake;
    // connect_timeout 0 is raised to the floor, and the floor is then replaced for the test: 60000
    // ms when the user disconnects, so that the time-out cannot come first, and 300 ms otherwise
    // to keep the wait short.
    Client client({ServerSetup(fake.port())},
                  {{u"default_dataport"_s, u"0"_s}, {u"connect_timeout"_s, u"0"_s}});
    client.servers->setMinimumConnectTimeoutForTests(userDisconnects ? 60000 : 300);
    client.servers->connectByUser(0);
    QVERIFY(fake.waitForFrame(2));
    TServer* record = client.servers->FindServer(0);
    QVERIFY(record);
    if (!answer.isEmpty()) {
        const qsizetype linesBefore = client.debugLog.lineCount(DebugLog::Direction::Incoming);
        fake.sendRaw(0, answer);
        // A whole frame leaves no held bytes, so its arrival is seen as a new incoming log line
        // instead of a buffer count.
        const bool wholeFrame = buffered == 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return wholeFrame
                           ? client.debugLog.lineCount(DebugLog::Direction::Incoming) > linesBefore
                           : record->bufferedBytes() == buffered;
            },
            5000));
    }

    if (userDisconnects) {
        // Nothing acknowledged the login, so the row is still connecting; the user's disconnect
        // changes the status synchronously.
        QCOMPARE(client.status(0), u"Connecting..."_s);
        client.servers->disconnectByUser(0);
        QCOMPARE(client.status(0), u"Not connected"_s);
    } else {
        QVERIFY(client.waitForStatus(0, u"Timed out"_s));
    }
    // Both endings must release the record and close the socket the FakeServer sees.
    QVERIFY(client.waitForNoRecord(0));
    QVERIFY(fake.waitForDisconnected(0));
}

void TestConnectionLife::reconnectCountdown()
{
    // With a 3 second interval and a 20 ms tick the countdown shows 3, 2, 1 and 0 after the
    // refusal, then a new attempt starts against the same closed port.
    Client client({ServerSetup(closedPort())}, {{u"default_dataport"_s, u"0"_s},
                                                {u"auto_reconnect"_s, u"1"_s},
                                                {u"reconnect_interval"_s, u"3"_s}});
    client.servers->setReconnectTickForTests(20);
    StatusRecorder recorder(client.list, 0);
    client.servers->connectByUser(0);

    // A second "Connecting..." means the countdown ran out and the retry began; only the first
    // entries are compared, because more keep arriving.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.texts.count(u"Connecting..."_s) >= 2, 5000);
    const QStringList expected = {u"Not connected"_s,          u"Connecting..."_s,
                                  u"Connection refused"_s,     u"Connection refused...3"_s,
                                  u"Connection refused...2"_s, u"Connection refused...1"_s,
                                  u"Connection refused...0"_s, u"Connecting..."_s};
    QCOMPARE(recorder.texts.mid(0, expected.size()), expected);
    // The record is kept for the countdown, in red.
    QVERIFY(client.servers->FindServer(0));
    // The retry is refused as well, so a new countdown begins while the row stays red and a single
    // record exists.
    QTRY_VERIFY_WITH_TIMEOUT(client.servers->isCountingDown(0), 5000);
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Red);
    QCOMPARE(client.servers->ServerCount(), 1);
}

void TestConnectionLife::connectDuringCountdown()
{
    // The first attempt is refused; connecting again during the countdown reuses the record.
    const int port = closedPort();
    // An interval of 1000 keeps the countdown from running out while the test runs.
    Client client({ServerSetup(port)}, {{u"default_dataport"_s, u"0"_s},
                                        {u"auto_reconnect"_s, u"1"_s},
                                        {u"reconnect_interval"_s, u"1000"_s}});
    client.servers->connectByUser(0);
    QVERIFY(client.waitForStatus(0, u"Connection refused...1000"_s));
    TServer* record = client.servers->FindServer(0);
    QVERIFY(client.servers->isCountingDown(0));

    QTcpServer server;
    // Listening on the refused port now lets the second attempt reach a peer.
    QVERIFY(server.listen(QHostAddress::LocalHost, quint16(port)));
    client.servers->connectByUser(0);
    QCOMPARE(client.status(0), u"Connecting..."_s);
    // The same pointer shows the record was reused instead of replaced, and the countdown was
    // stopped.
    QCOMPARE(client.servers->FindServer(0), record);
    QCOMPARE(client.servers->ServerCount(), 1);
    QVERIFY(!client.servers->isCountingDown(0));
    // A pending connection proves the new attempt went to the port.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
}

void TestConnectionLife::userDisconnectDuringCountdown()
{
    // A disconnect during the countdown cancels it, drops the record and restores the default
    // colour.
    Client client({ServerSetup(closedPort())}, {{u"default_dataport"_s, u"0"_s},
                                                {u"auto_reconnect"_s, u"1"_s},
                                                {u"reconnect_interval"_s, u"1000"_s}});
    client.servers->connectByUser(0);
    QVERIFY(client.waitForStatus(0, u"Connection refused...1000"_s));
    client.servers->disconnectByUser(0);
    QCOMPARE(client.status(0), u"Not connected"_s);
    QVERIFY(client.waitForNoRecord(0));
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Default);
    // A second disconnect finds nothing to do.
    client.servers->disconnectByUser(0);
    QCOMPARE(client.status(0), u"Not connected"_s);
}

// Refused, host not found and closed by the server map to fixed texts; other errors keep the error
// string up to its first full stop, and when nothing is left the reason is "Connection failed".
void TestConnectionLife::socketErrorReason_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError)
                             << u"Connection refused."_s << u"Connection refused"_s;
    QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError)
                                    << u"Host xyz not found"_s << u"Host not found"_s;
    QTest::newRow("closed by the server")
        << int(QAbstractSocket::RemoteHostClosedError) << u"The remote host closed the connection"_s
        << u"Connection closed by server"_s;
    QTest::newRow("cut at the first full stop")
        << int(QAbstractSocket::NetworkError) << u"Network unreachable. Try later."_s
        << u"Network unreachable"_s;
    QTest::newRow("no full stop") << int(QAbstractSocket::SocketTimeoutError)
                                  << u"Socket operation timed out"_s
                                  << u"Socket operation timed out"_s;
    QTest::newRow("nothing left") << int(QAbstractSocket::UnknownSocketError) << u"."_s
                                  << u"Connection failed"_s;
}

void TestConnectionLife::socketErrorReason()
{
    QFETCH(int, error);
    QFETCH(QString, errorString);
    QFETCH(QString, reason);
    // reasonForSocketError is static, so no connection is needed.
    QCOMPARE(TServer::reasonForSocketError(QAbstractSocket::SocketError(error), errorString),
             reason);
}

void TestConnectionLife::framesGoOutWholeAndInOrder()
{
    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));

    // Payload i is the number, a single space, and i % 300 copies of 'p'; for i = 0 that is "0 "
    // with a trailing space.
    constexpr int Count = 2000;
    for (int i = 0; i < Count; ++i)
        client.servers->SendToServer(0, 10000, {QByteArray::number(i), QByteArray(i % 300, 'p')});
    // Larger than a frame may be: cut to 2044 payload bytes.
    client.servers->SendToServer(0, 10001, {QByteArray(2100, 'z')});

    // The expected count is the login frame, the 2000 numbered frames and the cut frame; the
    // numbered frames therefore start at index 1 and must arrive whole and in the order they were
    // sent.
    QTRY_COMPARE_WITH_TIMEOUT(fake.frames(0).size(), 2 + Count, 10000);
    const QList<Frame> frames = fake.frames(0);
    for (int i = 0; i < Count; ++i) {
        const Frame& frame = frames[1 + i];
        QCOMPARE(frame.type, 10000u);
        QCOMPARE(frame.payload, QByteArray::number(i) + ' ' + QByteArray(i % 300, 'p'));
    }
    QCOMPARE(frames.last(), (Frame{10001, QByteArray(2044, 'z')}));
    // Logged with the length before the cut.
    QVERIFY(client.debugLog.lastLine(DebugLog::Direction::Outgoing)
                .startsWith(u"Server: 0 Len: 2100 Msg: 10001 Text: zzz"_s));

    // To a server without a record nothing goes out, but the line is logged.
    client.servers->SendToServer(7, 402, {"#chan", "hi"});
    // Len is the length of the joined text, here 8 for "#chan hi"; server 7 has no record, so only
    // the log shows the call.
    QCOMPARE(client.debugLog.lastLine(DebugLog::Direction::Outgoing),
             u"Server: 7 Len: 8 Msg: 402 Text: #chan hi"_s);
}

// ChatSender hooks: a private message echo that runs before its frame is written, and a filter
// that can hold back a channel list request.
void TestConnectionLife::sendHooks()
{
    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));

    // The echo of a private message runs before the frame is written.
    int framesAtEcho = -1;
    QByteArrayList echoed;
    ChatSender& sender = client.core->chat().pages().sender();
    sender.setPrivateMessageEcho([&](int index, const QByteArrayList& fields) {
        QCOMPARE(index, 0);
        echoed = fields;
        // The frame count at echo time tells whether type 205 had already been written; 1 means
        // only the login frame was there.
        framesAtEcho = int(fake.frames(0).size());
    });
    bool channelListOpen = true;
    // The filter answers differently for the two 617 requests, so exactly one of them reaches the
    // server.
    sender.setChannelListRequestFilter([&](int) { return !channelListOpen; });

    sender.send(0, 205, {"alice", "say \"hi\""});
    sender.send(0, 617, {});
    channelListOpen = false;
    sender.send(0, 617, {});

    // Three frames: login, the private message with its two fields joined by a space and its
    // quotes kept, and one empty 617 request.
    QTRY_COMPARE_WITH_TIMEOUT(fake.frames(0).size(), 3, 5000);
    QCOMPARE(echoed, QByteArrayList({"alice", "say \"hi\""}));
    QCOMPARE(framesAtEcho, 1);
    QCOMPARE(fake.frames(0)[1], (Frame{205, "alice say \"hi\""}));
    QCOMPARE(fake.frames(0)[2], (Frame{617, {}}));
    // The request that was held back was still logged.
    QCOMPARE(client.debugLog.lines(DebugLog::Direction::Outgoing).filter(u" Msg: 617 "_s).size(),
             2);
}
