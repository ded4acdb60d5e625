// Transfers against a fake server and fake peers: slots and queues, the server's answers, the
// four peer exchanges with their splits and failures, and the mends (names, case twins, idle
// peers, GET for a queued upload).

#include "protocol/messagetypes.h"
#include "tests/support/fakepeer.h"
#include "tests/transfers/transferfixture.h"
#include "transfers/download.h"
#include "transfers/peerwire.h"
#include "transfers/upload.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Every slot runs on its own TransferClient and, where a peer is needed, its own FakePeer, so no
// state carries from one test or data row to the next. The data rows drive one body several times:
// each row of a _data method becomes one run of the method of the same name.
class TestTransfers final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Wire pieces ---
    void requestLineSplits_data();
    void requestLineSplits();
    void replies_data();
    void replies();

    // --- Records and queues ---
    void slotsAndQueue();
    void remoteQueueFreesTheSlot();
    void abortQueuedChangesNoCounter();
    void raisingTheLimitStartsOne();
    void samePartialFileWaits();
    void bothFirewalledThenTimesOut();
    void firewalledPeerAsksForPush();

    // --- We fetch (GET) ---
    void fetch_data();
    void fetch();
    void fetchErrorTextKeepsPartialFile();
    void fetchPartialAlreadyWhole();
    void fetchNamesNeverEscape_data();
    void fetchNamesNeverEscape();
    void fetchStalledPeerTimesOut();

    // --- A peer fetches from our data port (GET) ---
    void serveGet_data();
    void serveGet();
    void serveGetFailures_data();
    void serveGetFailures();
    void serveGetCaseTwin();
    void uploadQueueAndPromotion();
    void idleDataPortConnectionIsClosed();

    // --- Pushes (SEND) ---
    void acceptSend();
    void pushToFirewalledPeer();
    void pushRefused();
};

// --- Wire pieces ---

void TestTransfers::requestLineSplits_data()
{
    // The line is 25 bytes long, so cuts run from 0 to 25 and give 26 rows, the last one being the
    // whole line.
    QTest::addColumn<int>("cut");
    const QByteArray line = "ann \"C:\\mp3\\a b.mp3\" 1000";
    for (int cut = 0; cut <= line.size(); ++cut)
        QTest::addRow("cut %d", cut) << cut;
}

void TestTransfers::requestLineSplits()
{
    // Fed one byte at a time, the line never reads complete before its last byte and always
    // reads the same once whole.
    QFETCH(int, cut);
    const QByteArray line = "ann \"C:\\mp3\\a b.mp3\" 1000";
    // At cut 0 the parser gets an empty array and must still answer Incomplete, not fail.
    const PeerWire::LineParse part = PeerWire::ParseRequestLine(line.left(cut));
    // line.size() - 4 is 21, the length up to and including the space after the closing quote.
    // Below that the name or its quote is still open, so Incomplete is the only answer. From 21 to
    // 24 only some of "1000" has come, and either answer is accepted.
    if (cut < line.size() - 4)
        QCOMPARE(part.state, PeerWire::State::Incomplete);
    else if (cut < line.size())
        QVERIFY(part.state == PeerWire::State::Incomplete ||
                part.state == PeerWire::State::NumberOpen);
    // A whole line ends in NumberOpen, not Complete, because more digits could still follow the
    // last one. Only a byte after the number can close it.
    const PeerWire::LineParse whole = PeerWire::ParseRequestLine(line);
    QCOMPARE(whole.state, PeerWire::State::NumberOpen);
    QCOMPARE(whole.line.nick, QByteArray("ann"));
    // The quotes are taken off, and the space and backslashes inside them stay part of the name.
    QCOMPARE(whole.line.fileName, QByteArray("C:\\mp3\\a b.mp3"));
    QCOMPARE(whole.line.number, QByteArray("1000"));
}

void TestTransfers::replies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<bool>("isText");
    // The expected size is -1 where none is known. With a known size, the parser stops reading
    // digits once it has read that size's digits.
    QTest::addColumn<qint64>("expected");
    // Without an expected size, the first non-digit ends the size. Here "abc" ends it and the
    // answer is Complete with "5000".
    QTest::newRow("size and data") << QByteArray("5000abc") << int(PeerWire::State::Complete)
                                   << QByteArray("5000") << false << qint64(-1);
    // The same four digits alone stay open, because a fifth digit could still come.
    QTest::newRow("size alone") << QByteArray("5000") << int(PeerWire::State::NumberOpen)
                                << QByteArray("5000") << false << qint64(-1);
    // A reply that opens with a non-digit is error text. It has no size digits.
    QTest::newRow("error text") << QByteArray("FILE NOT SHARED") << int(PeerWire::State::Complete)
                                << QByteArray() << true << qint64(-1);
    QTest::newRow("nothing") << QByteArray() << int(PeerWire::State::Incomplete) << QByteArray()
                             << false << qint64(-1);
    // Data that starts with digits: the size we expect takes only its own digits.
    QTest::newRow("expected, data digits")
        << QByteArray("5000123") << int(PeerWire::State::Complete) << QByteArray("5000") << false
        << qint64(5000);
    QTest::newRow("expected, alone") << QByteArray("5000") << int(PeerWire::State::Complete)
                                     << QByteArray("5000") << false << qint64(5000);
    // "500" is only part of the expected "5000", so the number is still open.
    QTest::newRow("expected, not yet whole")
        << QByteArray("500") << int(PeerWire::State::NumberOpen) << QByteArray("500") << false
        << qint64(5000);
    // A size other than the expected one is still read in full up to the first non-digit and
    // handed back. The parser leaves the mismatch to its caller.
    QTest::newRow("another size than expected")
        << QByteArray("6000abc") << int(PeerWire::State::Complete) << QByteArray("6000") << false
        << qint64(5000);
}

void TestTransfers::replies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(QByteArray, digits);
    QFETCH(bool, isText);
    QFETCH(qint64, expected);
    const PeerWire::ReplyParse reply = PeerWire::ParseReply(bytes, expected);
    QCOMPARE(int(reply.state), state);
    QCOMPARE(reply.digits, digits);
    QCOMPARE(reply.isText, isText);
    // These two checks run on every row. The first shows that ToNumber takes values past 32 bits.
    // The second shows that a 20-digit number, which qint64 cannot hold, gives nullopt instead of
    // a wrapped value.
    QCOMPARE(PeerWire::ToNumber("3000000000"), std::optional<qint64>(3000000000LL));
    QCOMPARE(PeerWire::ToNumber("99999999999999999999"), std::nullopt);
}

// --- Records and queues ---

void TestTransfers::slotsAndQueue()
{
    TransferClient t({{u"max_downloads"_s, u"2"_s}});
    // The tester stays in scope for the whole test, so it checks every row insert and data change
    // the downloads model makes along the way.
    QAbstractItemModelTester tester(&t.downloads);
    QVERIFY(t.login());
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.downloads.AddDownload(0, "bob", "C:\\b.mp3");
    t.downloads.AddDownload(0, "cid", "C:\\c.mp3");
    // Two slots are free, so the first two ask the server at once and the third waits.
    QCOMPARE(t.downloadStatus(0), u"Getting info"_s);
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
    QCOMPARE(t.downloadStatus(2), u"Queued"_s);
    QCOMPARE(t.downloads.activeCount(), 2);
    QCOMPARE(t.next(MessageType::DownloadRequest)->payload, QByteArray("ann \"C:\\a.mp3\""));
    QCOMPARE(t.next(MessageType::DownloadRequest)->payload, QByteArray("bob \"C:\\b.mp3\""));
    QVERIFY(t.noMore(MessageType::DownloadRequest));

    // The first ends (206): the queued one asks, exactly once.
    t.fromServer(MessageType::DownloadError, "ann \"C:\\a.mp3\"");
    QVERIFY(t.waitForDownloadStatus(0, u"Error: File not available"_s));
    QCOMPARE(t.downloadStatus(2), u"Getting info"_s);
    QCOMPARE(t.next(MessageType::DownloadRequest)->payload, QByteArray("cid \"C:\\c.mp3\""));
    QVERIFY(t.noMore(MessageType::DownloadRequest));
    // The queued one took the freed slot, so the count is still 2 and not 1.
    QCOMPARE(t.downloads.activeCount(), 2);

    // The others time out; every slot comes back exactly once.
    QVERIFY(t.waitForDownloadStatus(1, u"Error: Timed out"_s));
    QVERIFY(t.waitForDownloadStatus(2, u"Error: Timed out"_s));
    QCOMPARE(t.downloads.activeCount(), 0);
    // A row in error is drawn in pure red.
    QCOMPARE(t.downloads.data(t.downloads.index(2, 0), Qt::ForegroundRole).value<QColor>(),
             QColor(255, 0, 0));

    // Retry asks again whatever the limit says.
    t.downloads.Retry(0);
    QCOMPARE(t.downloadStatus(0), u"Getting info"_s);
    // Every transfer had ended, so the retried one is the only active one.
    QCOMPARE(t.downloads.activeCount(), 1);
}

void TestTransfers::remoteQueueFreesTheSlot()
{
    TransferClient t({{u"max_downloads"_s, u"1"_s}});
    QVERIFY(t.login());
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.downloads.AddDownload(0, "bob", "C:\\b.mp3");
    // The numbers after the quoted name are read as a size and something more. The size, 5000000
    // bytes, is shown as 5000000 / 1024 = 4882.8, cut down to "4882kb".
    t.fromServer(MessageType::RemoteQueueLimit, "ann \"C:\\a.mp3\" 5000000 3");
    QVERIFY(t.waitForDownloadStatus(0, u"Remotely queued"_s));
    QCOMPARE(t.downloads.cell(0, TTransferList::SizeColumn), u"4882kb"_s);
    // A remotely queued transfer gives its slot back, so bob, who was queued behind ann under a
    // limit of 1, is now asking.
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
    QCOMPARE(t.downloads.activeCount(), 1);
    // No time-out runs while the peer holds us in its queue, so a long remote queue does not end
    // in "Timed out".
    QVERIFY(!t.downloads.download(0)->isTimeoutRunning());
    // A malformed 620 does no harm.
    t.fromServer(MessageType::RemoteQueueLimit, "bob \"C:\\b.mp3\" lots 3");
    QVERIFY(t.noMore(MessageType::DownloadRequest + 10000));
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
}

void TestTransfers::abortQueuedChangesNoCounter()
{
    TransferClient t({{u"max_downloads"_s, u"1"_s}});
    QVERIFY(t.login());
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.downloads.AddDownload(0, "bob", "C:\\b.mp3");
    t.downloads.Abort(1);
    QCOMPARE(t.downloadStatus(1), u"Aborted"_s);
    // Aborting a queued transfer never touched a slot, so ann still holds the only one.
    QCOMPARE(t.downloads.activeCount(), 1);
    // Aborting the waiting one gives its slot back at once; the aborted one is not promoted.
    t.downloads.Abort(0);
    QCOMPARE(t.downloads.activeCount(), 0);
    // Abort on a finished transfer does nothing; a 204 for an aborted one is ignored.
    t.downloads.Abort(0);
    // The acknowledgement carries a non-zero port. A live transfer would go on from here, but the
    // aborted record stays as it is.
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", 1));
    QVERIFY(t.noMore(MessageType::FirewalledDownloadRequest));
    QCOMPARE(t.downloadStatus(0), u"Aborted"_s);
    t.downloads.Delete(0);
    // Delete removes the row itself, so two rows become one.
    QCOMPARE(t.downloads.Count(), 1);
}

void TestTransfers::samePartialFileWaits()
{
    // Two files named a.mp3 would append to one partial file: the second waits for the first,
    // though slots are free. A folder download's copy has a partial file of its own.
    TransferClient t;
    QVERIFY(t.login());
    t.downloads.AddDownload(0, "ann", "C:\\x\\a.mp3");
    t.downloads.AddDownload(0, "bob", "D:\\y\\a.mp3");
    t.downloads.AddDownload(0, "cid", "E:\\Album\\a.mp3", "Album");
    QCOMPARE(t.downloadStatus(0), u"Getting info"_s);
    // Both names end in a.mp3, so bob's download waits in the queue even though the default limit
    // leaves a slot free.
    QCOMPARE(t.downloadStatus(1), u"Queued"_s);
    QCOMPARE(t.downloadStatus(2), u"Getting info"_s);
    // The folder name passed as the fourth argument becomes a directory under Incomplete, so cid's
    // a.mp3 does not collide with ann's.
    QVERIFY(t.downloads.download(2)->incompletePath().endsWith("/Incomplete/Album/a.mp3"));
    t.downloads.Retry(1);
    // Retry does not get round the clash: the record goes straight back to Queued while ann still
    // owns the partial file.
    QCOMPARE(t.downloadStatus(1), u"Queued"_s);
    t.downloads.Abort(0);
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
    // Ann's abort freed both the slot and the name. Bob and cid are now the two active ones.
    QCOMPARE(t.downloads.activeCount(), 2);
}

void TestTransfers::raisingTheLimitStartsOne()
{
    TransferClient t({{u"max_downloads"_s, u"1"_s}});
    QVERIFY(t.login());
    for (const char* nick : {"ann", "bob", "cid"})
        t.downloads.AddDownload(0, nick, "C:\\" + QByteArray(nick) + ".mp3");
    // Raising the limit by one promotes exactly one waiting transfer, the oldest.
    t.downloads.setLimit(2);
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
    QCOMPARE(t.downloadStatus(2), u"Queued"_s);
    // The new limit is written to the settings.
    QCOMPARE(t.client.config->ReadInteger(u"max_downloads", 0), 2);
    // Lowering the limit stops nothing that is already running: both transfers keep asking.
    t.downloads.setLimit(1);
    QCOMPARE(t.downloadStatus(0), u"Getting info"_s);
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
}

void TestTransfers::bothFirewalledThenTimesOut()
{
    TransferClient t;
    QVERIFY(t.login());
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    // The real server's form: "firewallerror" in the md5 field.
    t.fromServer(MessageType::DownloadAck, "ann 16777343 0 \"C:\\a.mp3\" firewallerror 3");
    QVERIFY(t.waitForDownloadStatus(0, u"Error: Both parts are firewalled"_s));
    // The record keeps its slot while it shows this error, and gives it back only when the
    // time-out ends it.
    QCOMPARE(t.downloads.activeCount(), 1);
    QVERIFY(t.waitForDownloadStatus(0, u"Error: Timed out"_s));
    QCOMPARE(t.downloads.activeCount(), 0);
}

void TestTransfers::firewalledPeerAsksForPush()
{
    TransferClient t;
    QVERIFY(t.login());
    QVERIFY(t.listenOnDataPort() != 0);
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    // Port 0 in the acknowledgement means the peer cannot be reached. Because we listen on a data
    // port, we ask the server to have the peer connect to us.
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", 0));
    QVERIFY(t.waitForDownloadStatus(0, u"Waiting for incoming connection..."_s));
    QCOMPARE(t.next(MessageType::FirewalledDownloadRequest)->payload,
             QByteArray("ann \"C:\\a.mp3\""));
    // The push is asked for exactly once.
    QVERIFY(t.noMore(MessageType::FirewalledDownloadRequest));
}

// --- We fetch ---

void TestTransfers::fetch_data()
{
    QTest::addColumn<int>("onDisk");
    // Each cut is an offset into the reply ("5000" followed by the bytes not yet on disk). A reply
    // is sent as one write per piece between two cuts, then one more write for the rest.
    QTest::addColumn<QList<int>>("cuts");
    // The file starts with digits, which run on from the size; the result announced 5000.
    QTest::addColumn<bool>("digitsFirst");
    QTest::newRow("whole") << 0 << QList<int>{} << false;
    QTest::newRow("resume 1000") << 1000 << QList<int>{} << false;
    QTest::newRow("size split") << 0 << QList<int>{2} << false;
    QTest::newRow("size then data") << 1000 << QList<int>{4} << false;
    // With 10 bytes on disk the reply is 4994 bytes long. The cuts give pieces of 1, 2, 1, 1, 95
    // and 1900 bytes, and the last write holds the other 994.
    QTest::newRow("many pieces") << 10 << QList<int>{1, 3, 4, 5, 100, 2000} << false;
    QTest::newRow("digits first") << 0 << QList<int>{} << true;
    // The reply opens with "50000123456789". Cuts at 2 and 6 send "50" first, then "0001", a write
    // that mixes the end of the size with the first data bytes.
    QTest::newRow("digits first, size split") << 0 << QList<int>{2, 6} << true;
    // The size arrives alone. Since it matches the expected 5000, it is complete at once and the
    // next write is pure data.
    QTest::newRow("digits first, size alone") << 0 << QList<int>{4} << true;
}

void TestTransfers::fetch()
{
    QFETCH(int, onDisk);
    QFETCH(QList<int>, cuts);
    QFETCH(bool, digitsFirst);
    const QByteArray content =
        digitsFirst ? QByteArray("0123456789") + Pattern(4990) : Pattern(5000);
    TransferClient t;
    QVERIFY(t.login());
    FakePeer peer;
    const quint16 port = peer.listen();
    if (onDisk > 0)
        QVERIFY(WriteFile(t.incompleteFile("a.mp3"), content.left(onDisk)));
    // This AddDownload overload carries the size the search announced, which becomes the expected
    // size the reply is read against.
    t.downloads.AddDownload(DownloadRequest{0, "ann", "C:\\mp3\\a.mp3", 5000});
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\mp3\\a.mp3", port));
    QVERIFY(peer.waitForConnection());
    // The peer speaks first with "1", and only then do we send our GET line. "anon" is the nick
    // used on the fake server.
    peer.write("1");
    const QByteArray request = "GETanon \"C:\\mp3\\a.mp3\" " + QByteArray::number(onDisk);
    QVERIFY(peer.waitForBytes(request.size()));
    QCOMPARE(peer.received(), request);

    // The peer answers with the full size and then only the bytes from the offset on. For resume
    // 1000 that is "5000" followed by 4000 bytes.
    const QByteArray reply = "5000" + content.mid(onDisk);
    QList<QByteArray> pieces;
    int from = 0;
    for (int cut : cuts) {
        pieces.append(reply.mid(from, cut - from));
        from = cut;
    }
    pieces.append(reply.mid(from));
    peer.write(pieces);
    QVERIFY(t.waitForDownloadStatus(0, u"Completed"_s));
    QCOMPARE(ReadFile(t.downloadedFile("a.mp3")), content);
    // Once complete, the file leaves Incomplete for the download directory.
    QVERIFY(!QFile::exists(t.incompleteFile("a.mp3")));
    QVERIFY(t.next(MessageType::DownloadStarting));
    QVERIFY(t.next(MessageType::DownloadComplete));
    // Announced as shared (a server is connected).
    const std::optional<Frame> share = t.next(MessageType::ShareFile);
    QVERIFY(share);
    QVERIFY(share->payload.contains("a.mp3\" 00000000000000000000000000000000 5000"));
    QCOMPARE(t.downloads.activeCount(), 0);
    // Only bytes that crossed the wire are counted. For resume 1000 that is 5000 - 1000 = 4000.
    QCOMPARE(t.environment.bytesReceived(), quint64(5000 - onDisk));
}

void TestTransfers::fetchErrorTextKeepsPartialFile()
{
    TransferClient t;
    QVERIFY(t.login());
    FakePeer peer;
    const quint16 port = peer.listen();
    QVERIFY(WriteFile(t.incompleteFile("a.mp3"), "xyz"));
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", port));
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    // The three bytes on disk make the request end with offset 3.
    QVERIFY(peer.waitForText("\" 3"));
    // The error text comes in two writes and is shown joined as one message.
    peer.write({"FILE NOT", " SHARED"});
    QVERIFY(t.waitForDownloadStatus(0, u"Error: FILE NOT SHARED"_s));
    // An error reply leaves the partial file exactly as it was, so a later retry can resume from
    // it.
    QCOMPARE(ReadFile(t.incompleteFile("a.mp3")), QByteArray("xyz"));
    QCOMPARE(t.downloads.activeCount(), 0);
}

void TestTransfers::fetchPartialAlreadyWhole()
{
    TransferClient t;
    QVERIFY(t.login());
    FakePeer peer;
    const quint16 port = peer.listen();
    // No size was given to AddDownload, so the only size known is the one the peer sends back.
    QVERIFY(WriteFile(t.incompleteFile("a.mp3"), Pattern(100)));
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", port));
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    QVERIFY(peer.waitForText("\" 100"));
    // The peer has nothing more to send and waits.
    peer.write("100");
    QVERIFY(t.waitForDownloadStatus(0, u"Completed"_s));
    QCOMPARE(ReadFile(t.downloadedFile("a.mp3")), Pattern(100));
}

void TestTransfers::fetchNamesNeverEscape_data()
{
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<QByteArray>("local");
    // Only the last part after any backslash or slash becomes the local name, so ".." parts never
    // climb out of the download directory.
    QTest::newRow("backslash climb") << QByteArray("..\\..\\..\\evil.sh") << QByteArray("evil.sh");
    QTest::newRow("slash climb") << QByteArray("C:\\x\\../../evil.sh") << QByteArray("evil.sh");
    // A name that is ".." or empty after the last separator is refused outright.
    QTest::newRow("dot dot") << QByteArray("C:\\..") << QByteArray();
    QTest::newRow("empty name") << QByteArray("C:\\mp3\\") << QByteArray();
}

void TestTransfers::fetchNamesNeverEscape()
{
    QFETCH(QByteArray, remote);
    QFETCH(QByteArray, local);
    TransferClient t;
    QVERIFY(t.login());
    FakePeer peer;
    const quint16 port = peer.listen();
    t.downloads.AddDownload(0, "ann", remote);
    t.fromServer(MessageType::DownloadAck, Ack("ann", remote, port));
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    // A refused name fails before any GET is sent, so the peer is not waited on.
    if (local.isEmpty()) {
        QVERIFY(t.waitForDownloadStatus(0, u"Error: Invalid file name"_s));
        return;
    }
    QVERIFY(peer.waitForText("GET"));
    // No size is expected here, so "a" is the byte that ends the size 3.
    peer.write("3abc");
    QVERIFY(t.waitForDownloadStatus(0, u"Completed"_s));
    QCOMPARE(ReadFile(t.downloadedFile(local)), QByteArray("abc"));
}

void TestTransfers::fetchStalledPeerTimesOut()
{
    TransferClient t;
    // The data connection is given 200 ms of silence before it counts as stalled.
    t.environment.setDataIdleForTests(200);
    QVERIFY(t.login());
    FakePeer peer;
    const quint16 port = peer.listen();
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", port));
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    QVERIFY(peer.waitForText("GET"));
    // This write is the size followed by 6 of the 5000 bytes, and then the peer goes quiet.
    peer.write("5000abcdef");
    QVERIFY(t.waitForDownloadStatus(0, u"Downloading..."_s));
    QVERIFY(t.waitForDownloadStatus(0, u"Error: Timed out"_s));
    // The six bytes that did arrive stay in the partial file for a later resume.
    QCOMPARE(ReadFile(t.incompleteFile("a.mp3")), QByteArray("abcdef"));
    // The time-out also closes our end of the connection.
    QVERIFY(peer.waitForClosed());
}

// --- A peer fetches from our data port ---

void TestTransfers::serveGet_data()
{
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("offset");
    // Piece sizes for "GET" + request line: 1 is each split, one byte at a time.
    QTest::newRow("one write") << 0 << 0;
    QTest::newRow("byte by byte") << 1 << 0;
    QTest::newRow("pairs, offset 1000") << 2 << 1000;
    QTest::newRow("command alone") << 3 << 4999;
}

void TestTransfers::serveGet()
{
    QFETCH(int, piece);
    QFETCH(int, offset);
    const QByteArray content = Pattern(5000);
    TransferClient t;
    // Byte by byte takes longer than the tests' usual time-out allows a request.
    t.environment.setMinimumTimeoutForTests(10000);
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    QVERIFY(port != 0);
    // shareFile returns the shared file's local path. The peer sees it with backslashes, which is
    // the wire form.
    const QByteArray path = t.shareFile("a.mp3", content);
    const QByteArray wire = QByteArray(path).replace('/', '\\');
    // The line speed 3 follows the quoted name. We accept the request and then wait for bob to
    // connect to our data port.
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(wire) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Waiting for incoming connection..."_s));
    QCOMPARE(t.next(MessageType::UploadAccept)->payload, "bob " + Quoted(wire));

    FakePeer peer;
    QVERIFY(peer.connectTo(port));
    // On a connection to our data port we speak first, with "1".
    QVERIFY(peer.waitForText("1"));
    const QByteArray request = "GETbob " + Quoted(wire) + " " + QByteArray::number(offset);
    QList<QByteArray> pieces;
    if (piece == 0)
        pieces = {request};
    else
        for (qsizetype at = 0; at < request.size(); at += piece)
            pieces.append(request.mid(at, piece == 3 && at == 0 ? 3 : piece));
    peer.write(pieces);
    // We always send the file's full size, not the count left, and then the bytes from the offset.
    // For offset 1000 that is 1 + 4 + 4000 = 4005 bytes.
    const QByteArray expected = "1" + QByteArray("5000") + content.mid(offset);
    QVERIFY(peer.waitForBytes(expected.size()));
    QCOMPARE(peer.received(), expected);
    QVERIFY(t.waitForUploadStatus(0, u"Completed"_s));
    QVERIFY(t.next(MessageType::UploadStarting));
    QVERIFY(t.next(MessageType::UploadComplete));
    // A finished upload gives its slot back.
    QCOMPARE(t.uploads.activeCount(), 0);
}

void TestTransfers::serveGetFailures_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");
    // The not-shared row asks for b.mp3 in the same folder. The upload record is still made for
    // it, and only the GET is refused.
    QTest::newRow("not shared") << QByteArray("GETbob \"%1\" 0") << false
                                << QByteArray("FILE NOT SHARED") << u"Error: File not shared"_s;
    QTest::newRow("offset not a number")
        << QByteArray("GETbob \"%1\" abc") << true << QByteArray("INVALID REQUEST")
        << u"Error: Invalid request"_s;
    QTest::newRow("offset past the end")
        << QByteArray("GETbob \"%1\" 9999") << true << QByteArray("INVALID REQUEST")
        << u"Error: Invalid request"_s;
    // A request that is not GET still gets "INVALID REQUEST", but it names no upload, so bob's
    // record keeps waiting.
    QTest::newRow("wrong word") << QByteArray("PUTbob \"%1\" 0") << true
                                << QByteArray("INVALID REQUEST")
                                << u"Waiting for incoming connection..."_s;
    // No upload for cid exists, so the connection gets nothing after the greeting and is closed,
    // and bob's record is left alone.
    QTest::newRow("no such transfer") << QByteArray("GETcid \"%1\" 0") << true << QByteArray()
                                      << u"Waiting for incoming connection..."_s;
}

void TestTransfers::serveGetFailures()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, shared);
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);
    TransferClient t;
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    // The file is 500 bytes, so offset 9999 lies past its end.
    QByteArray path = t.shareFile("a.mp3", Pattern(500));
    if (!shared)
        path.replace("a.mp3", "b.mp3");
    const QByteArray wire = QByteArray(path).replace('/', '\\');
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(wire) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Waiting for incoming connection..."_s));
    FakePeer peer;
    QVERIFY(peer.connectTo(port));
    peer.write(QByteArray(request).replace("%1", wire));
    QVERIFY(peer.waitForClosed());
    // Whatever went wrong, the peer always got the greeting "1" before any error text.
    QCOMPARE(peer.received(), "1" + reply);
    QVERIFY(t.waitForUploadStatus(0, status));
}

void TestTransfers::serveGetCaseTwin()
{
    // "A.mp3" is shared, "a.mp3" is not: a GET for "a.mp3" never gets "A.mp3"'s bytes.
    TransferClient t;
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    QByteArray path = t.shareFile("A.mp3", "upper");
    QByteArray twin = path;
    twin.replace("A.mp3", "a.mp3");
    // The twin is written next to the shared file, so an unshared file really does exist under
    // that name.
    QVERIFY(WriteFile(QFile::decodeName(twin), "lower"));
    const QByteArray wire = QByteArray(twin).replace('/', '\\');
    // The request for the twin is still accepted and made into a record. The share check comes
    // only with the GET.
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(wire) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Waiting for incoming connection..."_s));
    FakePeer peer;
    QVERIFY(peer.connectTo(port));
    peer.write("GETbob " + Quoted(wire) + " 0");
    QVERIFY(peer.waitForClosed());
    QCOMPARE(peer.received(), QByteArray("1FILE NOT SHARED"));
}

void TestTransfers::uploadQueueAndPromotion()
{
    TransferClient t({{u"max_uploads"_s, u"1"_s}});
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    const QByteArray path = t.shareFile("a.mp3", Pattern(300));
    const QByteArray wire = QByteArray(path).replace('/', '\\');
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(wire) + " 3");
    // The real server sends 607 without the line speed.
    t.fromServer(MessageType::UploadRequest, "cid " + Quoted(wire));
    QVERIFY(t.waitForUploadStatus(1, u"Queued"_s));
    QCOMPARE(t.next(MessageType::UploadAccept)->payload, "bob " + Quoted(wire));
    // With one upload slot, cid is put in the queue and told so, and is not accepted.
    QCOMPARE(t.next(MessageType::UploadQueueLimit)->payload, "cid " + Quoted(wire) + " 1");

    // A GET for the queued upload is refused; it holds no slot.
    FakePeer early;
    QVERIFY(early.connectTo(port));
    // A GET naming the queued upload is refused like any bad request.
    early.write("GETcid " + Quoted(wire) + " 0");
    QVERIFY(early.waitForClosed());
    QCOMPARE(early.received(), QByteArray("1INVALID REQUEST"));
    // The refusal leaves the queued record as it was.
    QCOMPARE(t.uploadStatus(1), u"Queued"_s);

    // The first times out: the queued one is accepted, with exactly one 608.
    QVERIFY(t.waitForUploadStatus(0, u"Error: Timed out"_s));
    QCOMPARE(t.uploadStatus(1), u"Waiting for incoming connection..."_s);
    QCOMPARE(t.next(MessageType::UploadAccept)->payload, "cid " + Quoted(wire));
    QVERIFY(t.noMore(MessageType::UploadAccept));
    // Bob's slot went to cid, so exactly one upload is active.
    QCOMPARE(t.uploads.activeCount(), 1);
}

void TestTransfers::idleDataPortConnectionIsClosed()
{
    TransferClient t;
    // No login happens here, so the data port accepts connections on its own.
    const quint16 port = t.listenOnDataPort();
    FakePeer peer;
    QVERIFY(peer.connectTo(port));
    // Two bytes can never become a command. After the greeting the connection is closed for being
    // idle.
    peer.write("GE");
    QVERIFY(peer.waitForClosed());
    QCOMPARE(peer.received(), QByteArray("1"));
}

// --- Pushes ---

void TestTransfers::acceptSend()
{
    const QByteArray content = Pattern(3000);
    TransferClient t;
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    QVERIFY(WriteFile(t.incompleteFile("a.mp3"), content.left(1000)));
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", 0));
    QVERIFY(t.waitForDownloadStatus(0, u"Waiting for incoming connection..."_s));
    FakePeer peer;
    QVERIFY(peer.connectTo(port));
    // "SEND", its line and its size come split across four writes. The size 3000 itself is split
    // into "30" and "00".
    peer.write({"SE", "ND", "ann \"C:\\a.mp3\" 30", "00"});
    QVERIFY(peer.waitForText("1000"));
    // We greet with "1" and then answer with our offset, the 1000 bytes already on disk.
    QCOMPARE(peer.received(), QByteArray("11000"));
    // The remaining 2000 bytes come as a 5-byte write and then the rest. The file is whole when
    // the two are appended to what was on disk.
    peer.write({content.mid(1000, 5), content.mid(1005)});
    QVERIFY(t.waitForDownloadStatus(0, u"Completed"_s));
    QCOMPARE(ReadFile(t.downloadedFile("a.mp3")), content);
}

void TestTransfers::pushToFirewalledPeer()
{
    const QByteArray content = Pattern(4000);
    TransferClient t;
    QVERIFY(t.login());
    const QByteArray path = t.shareFile("a.mp3", content);
    const QByteArray wire = QByteArray(path).replace('/', '\\');
    // No data port: accepted with "Getting info", then the server's push request.
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(wire) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Getting info"_s));
    FakePeer peer;
    const quint16 port = peer.listen();
    // The push request gives the peer's address and port, the quoted name and two more numbers. We
    // then connect out to the peer.
    t.fromServer(MessageType::PushRequest, "bob " + QByteArray(FakePeer::LoopbackDecimal) + " " +
                                               QByteArray::number(port) + " " + Quoted(wire) +
                                               " 0 3");
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    // On a push we send the file's full size with the SEND line. The peer answers with the offset
    // it wants.
    const QByteArray request = "SENDanon " + Quoted(wire) + " 4000";
    QVERIFY(peer.waitForBytes(request.size()));
    QCOMPARE(peer.received(), request);
    // After the offset 1500, only bytes 1500 to 3999 follow, 2500 in all, with no size sent again.
    peer.write("1500");
    QVERIFY(peer.waitForBytes(request.size() + 2500));
    QCOMPARE(peer.received().mid(request.size()), content.mid(1500));
    QVERIFY(t.waitForUploadStatus(0, u"Completed"_s));
}

void TestTransfers::pushRefused()
{
    TransferClient t;
    QVERIFY(t.login());
    const QByteArray path = t.shareFile("a.mp3", Pattern(10));
    const QByteArray wire = QByteArray(path).replace('/', '\\');
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(wire) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Getting info"_s));
    FakePeer peer;
    const quint16 port = peer.listen();
    t.fromServer(MessageType::PushRequest,
                 "bob 16777343 " + QByteArray::number(port) + " " + Quoted(wire) + " 0 3");
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    QVERIFY(peer.waitForText("SEND"));
    // Text in place of an offset ends the upload with that text as the error.
    peer.write("FILE ERROR");
    QVERIFY(t.waitForUploadStatus(0, u"Error: FILE ERROR"_s));
    // The failed push gives its slot back.
    QCOMPARE(t.uploads.activeCount(), 0);
}

QTEST_MAIN(TestTransfers)
#include "tst_transfers.moc"
