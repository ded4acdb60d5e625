/*
 * Checks how incoming frames reach their handlers: the shape each handled type declares, how
 * MessageDispatcher::prepareInput turns a payload into text or fields, the information boxes some
 * types open, the server disconnect of type 316, types that are only logged, empty payloads for
 * every type, hostile byte streams, order under bursts, the frame that stops a batch, the per-turn
 * limit and a login acknowledgement that arrives too late. Most tests connect a Client to a
 * FakeServer with connectAndLogin, send frames, and wait on the incoming debug log or the Status
 * cell. ExpectedShapes is the table that shape checks compare against, and the last test bounds
 * DebugLog by lines and characters.
 */
#include "tests/connections/tst_dispatch.h"

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "protocol/server.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Waits until the client has logged `count` more incoming lines than `before`.
bool waitForIncoming(const Client& client, qsizetype before, qsizetype count = 1)
{
    // Counts on the log are needed because many frames change nothing else that can be observed;
    // the wait gives up after 5 seconds and reports false.
    return QTest::qWaitFor(
        [&] { return client.debugLog.lineCount(DebugLog::Direction::Incoming) >= before + count; },
        5000);
}

// Records what a handler received.
struct Call {
    int serverIndex;
    MessageInput input;
};

using Kind = MessageDispatcher::InputKind;
using Shape = MessageDispatcher::Shape;

// Every type the client handles, with the input its handler indexes into. The types whose
// subsystem is not built yet are here too, so that their handlers are held to the same shape.
const QMap<int, Shape>& ExpectedShapes()
{
    // Fields and KeepQuotes carry the number of fields a handler indexes into; Whole and FirstWord
    // give text, and None gives neither.
    static const QMap<int, Shape> shapes = {
        {0, {Kind::Whole, 0}},        {3, {Kind::Whole, 0}},      {8, {Kind::None, 0}},
        {9, {Kind::None, 0}},         {10, {Kind::None, 0}},      {201, {Kind::Fields, 9}},
        {202, {Kind::None, 0}},       {204, {Kind::Fields, 6}},   {205, {Kind::KeepQuotes, 2}},
        {206, {Kind::Fields, 2}},     {209, {Kind::Fields, 2}},   {210, {Kind::Whole, 0}},
        {212, {Kind::Fields, 7}},     {213, {Kind::None, 0}},     {214, {Kind::Fields, 3}},
        {301, {Kind::Whole, 0}},      {302, {Kind::Whole, 0}},    {316, {Kind::None, 0}},
        {322, {Kind::Whole, 0}},      {323, {Kind::Whole, 0}},    {324, {Kind::Whole, 0}},
        {325, {Kind::Whole, 0}},      {326, {Kind::Whole, 0}},    {401, {Kind::Whole, 0}},
        {403, {Kind::KeepQuotes, 3}}, {404, {Kind::Whole, 0}},    {405, {Kind::Whole, 0}},
        {406, {Kind::Fields, 4}},     {407, {Kind::Fields, 4}},   {408, {Kind::Fields, 4}},
        {410, {Kind::Fields, 2}},     {501, {Kind::Fields, 6}},   {601, {Kind::Fields, 2}},
        {604, {Kind::Fields, 11}},    {605, {Kind::Fields, 3}},   {607, {Kind::Fields, 3}},
        {617, {Kind::None, 0}},       {618, {Kind::Fields, 3}},   {620, {Kind::Fields, 4}},
        {621, {Kind::Whole, 0}},      {627, {Kind::Fields, 2}},   {628, {Kind::Fields, 2}},
        {750, {Kind::FirstWord, 0}},  {751, {Kind::Whole, 0}},    {752, {Kind::FirstWord, 0}},
        {824, {Kind::Fields, 3}},     {10112, {Kind::Fields, 5}},
    };
    return shapes;
}

} // namespace

// Whole keeps the payload as text with its quotes; Fields splits at spaces; KeepQuotes puts the
// rest of the payload, quotes included, in the last field; FirstWord keeps the text up to the
// first space, or all of it when there is none.
void TestDispatch::handlerInput_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("fields");

    QTest::newRow("whole keeps quotes")
        << 404 << QByteArray("say \"hi\"") << QByteArray("say \"hi\"") << QByteArrayList{};
    QTest::newRow("fields") << 214 << QByteArray("1 2 3") << QByteArray()
                            << QByteArrayList{"1", "2", "3"};
    QTest::newRow("keep quotes") << 205 << QByteArray("bob hi \"x\"") << QByteArray()
                                 << QByteArrayList{"bob", "hi \"x\""};
    QTest::newRow("first word") << 752 << QByteArray("alice 12345") << QByteArray("alice")
                                << QByteArrayList{};
    // A bare nickname is the whole word, or a pong from a client that answers with the
    // nickname alone could never be matched to its ping.
    QTest::newRow("first word without a space")
        << 750 << QByteArray("alice") << QByteArray("alice") << QByteArrayList{};
    QTest::newRow("first word, empty") << 752 << QByteArray() << QByteArray() << QByteArrayList{};
}

void TestDispatch::handlerInput()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, fields);
    // The row's type must be in the table, or value() would return a default-built shape.
    QVERIFY(ExpectedShapes().contains(type));
    const MessageInput input =
        MessageDispatcher::prepareInput(ExpectedShapes().value(type), payload);
    QCOMPARE(input.text, text);
    QCOMPARE(input.fields, fields);
}

// Type 601 maps speed codes 0 to 10 to names, and 11, -1 and text give "Unknown"; type 605 formats
// a number as seconds since the epoch, keeps a value that is no number or lies beyond any date as
// it stands, and leaves missing fields empty.
void TestDispatch::informationBoxes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");

    QTest::newRow("302") << 302 << QByteArray("bob") << u"Cannot add user bob to the hotlist"_s;
    QTest::newRow("324") << 324 << QByteArray("bob") << u"User bob is not ignored"_s;
    QTest::newRow("325") << 325 << QByteArray("bob") << u"User bob is already ignored"_s;
    QTest::newRow("326") << 326 << QByteArray("3") << u"Removed 3 user(s) from ignore list"_s;
    QTest::newRow("601") << 601 << QByteArray("alice 8") << u"User alice's speed is DSL"_s;
    QTest::newRow("601 last code")
        << 601 << QByteArray("alice 10") << u"User alice's speed is T3 >"_s;
    QTest::newRow("601 out of range")
        << 601 << QByteArray("alice 11") << u"User alice's speed is Unknown"_s;
    QTest::newRow("601 negative") << 601 << QByteArray("alice -1")
                                  << u"User alice's speed is Unknown"_s;
    QTest::newRow("601 not a number")
        << 601 << QByteArray("alice fast") << u"User alice's speed is Unknown"_s;
    QTest::newRow("605 epoch")
        << 605 << QByteArray("bob Offline 0")
        << u"Whowas\nUser:        bob\nStatus:      Offline\nLast Online: Thu Jan 01 00:00 1970 "_s;
    QTest::newRow("605 later")
        << 605 << QByteArray("bob Online 1000000000")
        << u"Whowas\nUser:        bob\nStatus:      Online\nLast Online: Sun Sep 09 01:46 2001 "_s;
    QTest::newRow("605 not a number")
        << 605 << QByteArray("bob Offline yesterday")
        << u"Whowas\nUser:        bob\nStatus:      Offline\nLast Online: yesterday"_s;
    QTest::newRow("605 beyond any date")
        << 605 << QByteArray("bob Offline 99999999999999999")
        << u"Whowas\nUser:        bob\nStatus:      Offline\nLast Online: 99999999999999999"_s;
    QTest::newRow("605 missing fields")
        << 605 << QByteArray("bob") << u"Whowas\nUser:        bob\nStatus:      \nLast Online: "_s;
}

void TestDispatch::informationBoxes()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);

    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    ChatSession* session = client.core->chat().pages().session(0);
    QVERIFY(session);
    // A non-empty ignore set makes the clearing done by 326 visible, and shows that every other
    // type leaves it alone.
    session->ignoreSet = QStringList{u"x"_s, u"y"_s, u"z"_s};

    fake.send(0, quint32(type), payload);
    QTRY_COMPARE_WITH_TIMEOUT(client.boxes().size(), 1, 5000);
    QCOMPARE(client.boxes().first(), text);
    // The box does not hold the connection up.
    QCOMPARE(client.status(0), u"Connected"_s);
    // The box opens without ending the connection, and only 326 empties the ignore set.
    QCOMPARE(session->ignoreSet.isEmpty(), type == 326);
}

void TestDispatch::serverDisconnect316()
{
    FakeServer fake;
    // auto_reconnect is on, yet 316 must not start a countdown.
    Client client({ServerSetup(fake.port())},
                  {{u"default_dataport"_s, u"0"_s}, {u"auto_reconnect"_s, u"1"_s}});
    QVERIFY(client.connectAndLogin(fake, 0));
    // The 214 statistics fill the users, files and gigabytes cells, so the disconnect can be seen
    // clearing them.
    fake.send(0, 214, "10 20 30");
    fake.send(0, 316);
    QTRY_COMPARE_WITH_TIMEOUT(client.boxes(),
                              QStringList{u"Disconnected from server 127.0.0.1 (0)"_s}, 5000);
    // "Not connected" never starts a countdown, even with auto_reconnect.
    QCOMPARE(client.status(0), u"Not connected"_s);
    QVERIFY(client.waitForNoRecord(0));
    QCOMPARE(client.list.cell(0, ServerListModel::UsersColumn), QString());
    QCOMPARE(client.list.cell(0, ServerListModel::FilesColumn), QString());
    QCOMPARE(client.list.cell(0, ServerListModel::GbytesColumn), QString());
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Default);
    QVERIFY(fake.waitForDisconnected(0));
}

// Unknown types, including 1 and 65535, and a 404 notice change nothing but the incoming log.
void TestDispatch::onlyLogged_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("9999") << 9999 << QByteArray("hello");
    QTest::newRow("type 1") << 1 << QByteArray("x");
    QTest::newRow("65535") << 65535 << QByteArray();
    QTest::newRow("a notice: no box, no login line") << 404 << QByteArray("notice");
}

void TestDispatch::onlyLogged()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);

    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    const QStringList linesBefore = client.serverLines;
    const qsizetype before = client.debugLog.lineCount(DebugLog::Direction::Incoming);

    fake.send(0, quint32(type), payload);
    QVERIFY(waitForIncoming(client, before));
    // The log line is "Server: index Len: length Msg: type Text: payload", with the length taken
    // from the raw payload.
    QCOMPARE(client.debugLog.lastLine(DebugLog::Direction::Incoming),
             u"Server: 0 Len: "_s + QString::number(payload.size()) + u" Msg: "_s +
                 QString::number(type) + u" Text: "_s + QString::fromUtf8(payload));
    QCOMPARE(client.status(0), u"Connected"_s);
    QVERIFY(client.boxes().isEmpty());
    QCOMPARE(client.serverLines, linesBefore);
}

// With an empty payload, type 0 ends the connection with "Server error", 316 ends it with "Not
// connected", and every other type keeps it connected.
void TestDispatch::emptyPayloadForEveryType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("status");
    for (const int type : ExpectedShapes().keys()) {
        QString status = u"Connected"_s;
        switch (type) {
        case 0:
            status = u"Server error"_s;
            break;
        case 316:
            status = u"Not connected"_s;
            break;
        default:
            break;
        }
        QTest::addRow("%d", type) << type << status;
    }
}

void TestDispatch::emptyPayloadForEveryType()
{
    QFETCH(int, type);
    QFETCH(QString, status);

    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    // Types whose subsystem is not wired here get a recording handler.
    QList<Call> calls;
    const Shape expected = ExpectedShapes().value(type);
    // Only types that no subsystem handled get the recording handler, so wired types run their
    // real code.
    if (!client.dispatcher->hasHandler(quint16(type))) {
        client.dispatcher->registerHandler(quint16(type), expected,
                                           [&](int index, const MessageInput& in) {
                                               calls.append({index, in});
                                           });
    }

    const qsizetype before = client.debugLog.lineCount(DebugLog::Direction::Incoming);
    fake.send(0, quint32(type));
    // The marker is logged after the empty frame, so while connected two new lines prove the empty
    // frame was fully handled; when the connection ends the marker may never be logged, so one
    // line is enough.
    fake.send(0, 9999, "marker");
    QVERIFY(waitForIncoming(client, before, status == u"Connected"_s ? 2 : 1));
    QVERIFY2(client.waitForStatus(0, status), qPrintable(client.status(0)));

    // The handler that is registered declared the shape it indexes into.
    const auto entry = client.dispatcher->shape(quint32(type));
    QVERIFY(entry);
    QCOMPARE(*entry, expected);
    if (!calls.isEmpty()) {
        QCOMPARE(calls.size(), 1);
        const MessageInput& input = calls.first().input;
        QCOMPARE(input.text, QByteArray());
        // Split kinds give exactly count empty fields, the other kinds none, and the text is
        // always empty.
        const bool split = entry->kind == MessageDispatcher::InputKind::Fields ||
                           entry->kind == MessageDispatcher::InputKind::KeepQuotes;
        QCOMPARE(input.fields.size(), split ? entry->count : 0);
        for (const QByteArray& field : input.fields)
            QVERIFY(field.isEmpty());
    }
}

void TestDispatch::everyHandlerDeclaresItsShape()
{
    // Each subsystem registers its own types; all of them keep to the shapes above, and
    // none registers a type that is not listed there.
    FakeServer fake;
    // No connection is made; the handlers are registered when the Client is built.
    Client client({ServerSetup(fake.port())});
    const QList<quint16> handled = client.dispatcher->handledTypes();
    QVERIFY(!handled.isEmpty());
    for (const quint16 type : handled) {
        QVERIFY2(ExpectedShapes().contains(type), qPrintable(QString::number(type)));
        QCOMPARE(*client.dispatcher->shape(type), ExpectedShapes().value(type));
    }
}

void TestDispatch::hostileStreams_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Whether the server closes after sending them.
    QTest::addColumn<bool>("closes");

    // Random bytes from a fixed seed, so every run sends the same 200 KiB.
    QByteArray garbage(200 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20240611);
    for (char& byte : garbage)
        byte = char(random.bounded(256));
    QByteArray allSizes;
    // Payload sizes 0, 7, 14 and on up to 2996 cover frames of many lengths packed back to back.
    for (int size = 0; size < 3000; size += 7)
        allSizes += FakeServer::encode(9999, QByteArray(size, 'q'));

    QTest::newRow("garbage") << garbage << false;
    QTest::newRow("garbage, then close") << garbage << true;
    QTest::newRow("65,535 bytes announced, none sent")
        << FakeServer::encodeHeader(404, 65535) << false;
    QTest::newRow("payload cut by the close")
        << FakeServer::encodeHeader(214, 100) + QByteArray(50, '7') << true;
    // Two bytes are fewer than a 4-byte header, so the close cuts the header itself.
    QTest::newRow("header cut by the close") << QByteArray("\x05\x00", 2) << true;
    QTest::newRow("largest frames") << FakeServer::encode(9999, QByteArray(65535, 'L')) +
                                           FakeServer::encode(9999, QByteArray(65535, 'M'))
                                    << false;
    QTest::newRow("frames of every size") << allSizes << false;
}

void TestDispatch::hostileStreams()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);

    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    // Cut at odd places, so that frames straddle reads.
    fake.setWriteChunking({1, 1000, 7, 65536, 3});
    fake.sendRaw(0, bytes);
    if (closes)
        fake.close(0);
    QVERIFY(fake.waitForSent(0, 20000));

    if (closes) {
        // Ends with a reason; the cut frame is never handled.
        QVERIFY(client.waitForNoRecord(0, 20000));
        QVERIFY(!client.status(0).isEmpty());
        QVERIFY(client.status(0) != u"Connected"_s);
        QCOMPARE(client.list.cell(0, ServerListModel::UsersColumn), QString());
        return;
    }
    // Garbage may already have ended the connection, so a missing record is accepted.
    TServer* record = client.servers->FindServer(0);
    if (record) {
        // What is kept unhandled is never more than one unfinished frame.
        QTRY_VERIFY_WITH_TIMEOUT(record->bufferedBytes() <= 4 + 65535, 5000);
        // The user can still end it.
        client.servers->disconnectByUser(0);
        QCOMPARE(client.status(0), u"Not connected"_s);
    }
    QVERIFY(client.waitForNoRecord(0));
}

void TestDispatch::burstInOrder()
{
    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    QByteArrayList seen;
    client.dispatcher->registerHandler(404, MessageShape::whole(),
                                       [&](int, const MessageInput& in) { seen.append(in.text); });

    constexpr int Count = 5000;
    QByteArray burst;
    for (int i = 0; i < Count; ++i)
        burst += FakeServer::encode(404, QByteArray::number(i));
    // 214 is sent last, so once its gigabytes cell shows 3 every 404 frame before it has been
    // handled.
    burst += FakeServer::encode(214, "1 2 3");
    fake.sendRaw(0, burst);

    QTRY_COMPARE_WITH_TIMEOUT(client.list.cell(0, ServerListModel::GbytesColumn), u"3"_s, 10000);
    QCOMPARE(seen.size(), Count);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(seen[i], QByteArray::number(i));
}

void TestDispatch::stopEndsTheBatch()
{
    // Frames that arrive with the one that ends the connection are not handled.
    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    QByteArrayList seen;
    client.dispatcher->registerHandler(404, MessageShape::whole(),
                                       [&](int, const MessageInput& in) { seen.append(in.text); });

    // Type 0 ends the connection with its payload as the status; the 404 and 3 frames after it in
    // the same read are dropped.
    fake.sendRaw(0, FakeServer::encode(404, "before") + FakeServer::encode(0, "bye") +
                        FakeServer::encode(404, "after") + FakeServer::encode(3, "x@y"));
    QVERIFY(client.waitForStatus(0, u"bye"_s));
    QVERIFY(client.waitForNoRecord(0));
    QCOMPARE(seen, QByteArrayList{"before"});
    QCOMPARE(client.status(0), u"bye"_s);
}

void TestDispatch::floodIsHandledOverManyTurns()
{
    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    QByteArrayList seen;
    client.dispatcher->registerHandler(404, MessageShape::whole(),
                                       [&](int, const MessageInput& in) { seen.append(in.text); });
    // A timer that fires on every turn of the event loop measures the frames handled per turn.
    qsizetype mostPerTurn = 0;
    qsizetype lastSeen = 0;
    QTimer tick;
    tick.setInterval(0);
    // An interval of 0 makes the timer fire once on each turn of the event loop, so the difference
    // in seen counts between ticks is the number of frames handled in that turn.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        mostPerTurn = qMax(mostPerTurn, seen.size() - lastSeen);
        lastSeen = seen.size();
    });
    tick.start();

    constexpr int Count = 4000; // about 60 kB: one read of the socket
    QByteArray flood;
    for (int i = 0; i < Count; ++i)
        flood += FakeServer::encode(404, QByteArray::number(i));
    fake.sendRaw(0, flood);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), Count, 10000);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(seen.at(i), QByteArray::number(i));
    // The whole flood arrives in one read, yet no turn may handle more than MaxFramesPerTurn
    // frames.
    QVERIFY2(mostPerTurn <= TServer::MaxFramesPerTurn, qPrintable(QString::number(mostPerTurn)));
}

void TestDispatch::staleLoginAcknowledgement()
{
    FakeServer fake;
    Client client({ServerSetup(fake.port())});
    QSignalSpy acknowledged(client.login, &LoginHandler::loginAcknowledged);

    // The user drops the connection while the acknowledgement is on its way: here the user's
    // disconnect happens in the handler of the frame before it, in the same read.
    client.dispatcher->registerHandler(
        404, MessageShape::whole(),
        [&](int index, const MessageInput&) { client.servers->disconnectByUser(index); });
    client.servers->connectByUser(0);
    QVERIFY(fake.waitForFrame(2));
    fake.sendRaw(0, FakeServer::encode(404, "bye") + FakeServer::encode(3, "anon@1.2.3.4"));
    QVERIFY(client.waitForStatus(0, u"Not connected"_s));
    QVERIFY(client.waitForNoRecord(0));

    // And one that reaches the dispatcher after the record is gone.
    client.dispatcher->HandleServerMessage(0, 3, "anon@1.2.3.4");
    QCOMPARE(acknowledged.size(), 0);
    QCOMPARE(client.status(0), u"Not connected"_s);
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Default);
    QVERIFY(client.serverLines.isEmpty());
    // Len: 12 is the payload length of the acknowledgement text.
    QCOMPARE(client.debugLog.lastLine(DebugLog::Direction::Incoming),
             u"Server: 0 Len: 12 Msg: 3 Text: anon@1.2.3.4"_s);
}

void TestDispatch::debugLogIsBounded()
{
    DebugLog log;
    log.add(DebugLog::Direction::Incoming, 0, 1, 404, "x");
    // A disabled log stores nothing.
    QCOMPARE(log.lineCount(DebugLog::Direction::Incoming), 0); // off unless enabled

    log.setEnabled(true);
    // Fifty lines over MaxLines drop the fifty oldest, so the first line left is the one for 50.
    for (int i = 0; i < DebugLog::MaxLines + 50; ++i)
        log.add(DebugLog::Direction::Incoming, 0, 1, 404, QByteArray::number(i));
    QCOMPARE(log.lineCount(DebugLog::Direction::Incoming), DebugLog::MaxLines);
    QCOMPARE(log.lines(DebugLog::Direction::Incoming).first(),
             u"Server: 0 Len: 1 Msg: 404 Text: 50"_s);
    QCOMPARE(log.lineCount(DebugLog::Direction::Outgoing), 0);

    // Lines of the largest payloads: the character budget drops old lines sooner.
    const QByteArray large(65535, 'b');
    // 200 lines of 65535 characters exceed MaxCharacters, so old lines are dropped before MaxLines
    // is reached.
    for (int i = 0; i < 200; ++i)
        log.add(DebugLog::Direction::Outgoing, 1, large.size(), 9999, large);
    qsizetype characters = 0;
    for (const QString& line : log.lines(DebugLog::Direction::Outgoing))
        characters += line.size();
    QVERIFY(characters <= DebugLog::MaxCharacters);
    QVERIFY(log.lineCount(DebugLog::Direction::Outgoing) < 200);
}
