// The download list across restarts (downloads.dat: its round trip, the files it refuses, what
// each saved status comes back as, a half-done download that resumes after the login) and the
// automatic retry of failed downloads (its schedule on an injected clock, the failures it
// never retries, the user's Retry and Abort on a pending try).

#include "protocol/messagetypes.h"
#include "tests/support/fakepeer.h"
#include "tests/transfers/transferfixture.h"
#include "transfers/download.h"
#include "transfers/downloadretries.h"
#include "transfers/downloadstatefile.h"
#include "transfers/downloadstore.h"
#include "transfers/retryschedule.h"
#include "transfers/transfersmodule.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A Windows-style remote path; its last part a.mp3 is the name the client uses in the Incomplete
// and Downloads folders.
const QByteArray RemoteFile = "C:\\mp3\\a.mp3";

StoredDownload Row(TransferStatus status, const QByteArray& fileName = RemoteFile,
                   const QString& reason = {})
{
    StoredDownload row;
    row.host = u"127.0.0.1"_s;
    row.port = u"8888"_s;
    row.status = status;
    row.reason = reason;
    row.nick = "ann";
    row.fileName = fileName;
    return row;
}

QString StatePath(const QTemporaryDir& dir)
{
    return dir.filePath(QLatin1StringView(DownloadStateFile::FileName));
}

// A start directory that outlives the client cores built over it, and the one fake server
// they all log in to: restarts as the user sees them.
struct Restarts {
    // Each call builds a fresh core over the same directory and fake; the tests let the previous
    // client go first, as a closed program would.
    std::unique_ptr<TransferClient> start(const Settings& settings = {})
    {
        return std::make_unique<TransferClient>(fake, dir.path(), settings);
    }
    // A saved list naming the fake as the server of every row.
    bool save(QList<StoredDownload> rows)
    {
        // Row writes port 8888, so the port is replaced with the fake's, making each row name the
        // server the restarted client logs in to.
        for (StoredDownload& row : rows)
            row.port = QString::number(fake.port());
        return WriteFile(StatePath(dir), DownloadStateFile::write(rows));
    }

    QTemporaryDir dir;
    FakeServer fake;
};

// A client whose transfers run on a clock the test moves; startDownload logs in and asks for
// one download (its 203 taken).
struct ClockedClient {
    explicit ClockedClient(const Settings& settings = TransferClient::RetryOn)
        : t(settings)
        , retries(t.client.core->transfers().retries())
    {
        // The lambda captures this and reads the member on each call, so assigning clock moves the
        // core's time; the object must stay where it was built.
        t.environment.setClockForTests([this] { return clock; });
    }
    bool startDownload()
    {
        if (!t.login())
            return false;
        t.downloads.AddDownload(0, "ann", RemoteFile);
        // True once the client's download request reaches the fake.
        return t.next(MessageType::DownloadRequest).has_value();
    }
    // The server's download error for ann and the quoted remote file, as when the file is not
    // available.
    void notAvailable() { t.fromServer(MessageType::DownloadError, "ann " + Quoted(RemoteFile)); }

    // Starting at 10:00, the first planned retry one minute later shows as 10:01.
    QDateTime clock{QDate(2030, 1, 1), QTime(10, 0)};
    TransferClient t;
    DownloadRetries& retries;
};

// The server's answer names a peer that waits for the GET with `offset` and answers `reply`.
bool ServeFrom(TransferClient& t, FakePeer& peer, int offset, const QByteArray& reply)
{
    t.fromServer(MessageType::DownloadAck, Ack("ann", RemoteFile, peer.listen()));
    if (!peer.waitForConnection())
        return false;
    peer.write("1");
    // For offset 2500 this waits for a closing quote followed by a space and 2500, so the resume
    // point is checked before the reply goes out.
    if (!peer.waitForText("\" " + QByteArray::number(offset)))
        return false;
    peer.write(reply);
    return true;
}

enum class Failure { NotAvailable, Refused, ClosedByPeer, NotShared, BothFirewalled, Abort };

} // namespace

// QFETCH needs these types registered with Qt's meta-type system.
Q_DECLARE_METATYPE(StoredDownload)
Q_DECLARE_METATYPE(Failure)

class TestDownloadState final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- The file ---
    void fileRoundTrip_data();
    void fileRoundTrip();
    void refusedFiles_data();
    void refusedFiles();

    // --- Restarts ---
    void badFileIsKeptAside_data();
    void badFileIsKeptAside();
    void restoredStatus_data();
    void restoredStatus();
    void listSurvivesTheCloseInOrder();
    void folderDownloadKeepsItsSubFolder();
    void halfDoneDownloadResumesAfterLogin();

    // --- Automatic retry ---
    void schedule_data();
    void schedule();
    void failures_data();
    void failures();
    void triesGrowThenStop();
    void pendingTryAnswersRetryAndAbort();
    void retryAfterRestartWaitsForLogin();
};

// --- The file ---

void TestDownloadState::fileRoundTrip_data()
{
    QTest::addColumn<QList<StoredDownload>>("rows");
    // Escaping is tested with a percent sign, spaces, a plus, a tilde and a raw high byte in the
    // path, and with a percent and an underscore in the nick.
    StoredDownload odd = Row(TransferStatus::Queued, "C:\\my music\\100% caf\xe9+ \\b~c.mp3");
    odd.nick = "a%b_c";
    StoredDownload failed = Row(TransferStatus::Error, RemoteFile, u"Délai dépassé 😀"_s);
    failed.retriesDone = 3;
    failed.nextTry = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
    StoredDownload done = Row(TransferStatus::Completed);
    // Above 4294967296, so a size cut to 32 bits would not come back equal.
    done.size = 5'000'000'000;
    done.serverIndex = 12;
    StoredDownload gone = Row(TransferStatus::Aborted);
    // An empty host and port must round-trip as empty.
    gone.host.clear();
    gone.port.clear();
    StoredDownload inFolder = Row(TransferStatus::Queued, "C:\\mp3\\Kind of Blue\\a.mp3");
    // A percent sign in the sub-folder too.
    inFolder.subFolder = "Kind of Blue 100%";
    QTest::newRow("empty list") << QList<StoredDownload>{};
    QTest::newRow("file of a folder download") << QList<StoredDownload>{odd, inFolder, failed};
    QTest::newRow("odd bytes") << QList<StoredDownload>{odd};
    QTest::newRow("error with a pending try") << QList<StoredDownload>{failed};
    QTest::newRow("large finished") << QList<StoredDownload>{done};
    QTest::newRow("server unknown") << QList<StoredDownload>{gone};
    QTest::newRow("order kept") << QList<StoredDownload>{done, odd, failed, gone};
}

void TestDownloadState::fileRoundTrip()
{
    QFETCH(QList<StoredDownload>, rows);
    const DownloadStateFile::ReadResult back =
        DownloadStateFile::read(DownloadStateFile::write(rows));
    QVERIFY2(back.ok, qPrintable(back.error));
    // Compares every field of every row, in order, against the rows written.
    QCOMPARE(back.rows, rows);
}

void TestDownloadState::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    const QByteArray whole = DownloadStateFile::write({Row(TransferStatus::Queued)});
    // A valid hand-written row; its line ends in a space because its last field, left empty,
    // follows.
    const QByteArray row = "row 0 127.0.0.1 8888 queued 0 0 0 ann C%3A%5Ca.mp3 \n";
    // Builds a header, the rows, and an end line whose count the reader checks against the rows it
    // read.
    const auto file = [](const QByteArray& rows, int count) {
        return "tavolin-downloads 1\n" + rows + "end " + QByteArray::number(count) + "\n";
    };
    QTest::newRow("empty") << QByteArray() << u"truncated"_s;
    QTest::newRow("cut in a row") << whole.left(40) << u"truncated"_s;
    QTest::newRow("cut before the end") << whole.left(whole.indexOf("end")) << u"truncated"_s;
    // Even a missing final newline counts as truncated.
    QTest::newRow("last byte missing") << whole.chopped(1) << u"truncated"_s;
    // A version above 1 is reported as newer, and version 0 as not a download list.
    QTest::newRow("newer version") << QByteArray("tavolin-downloads 2\nend 0\n") << u"newer"_s;
    QTest::newRow("version zero") << QByteArray("tavolin-downloads 0\nend 0\n")
                                  << u"not a download list"_s;
    QTest::newRow("another file") << QByteArray("[Tavolin]\nversion=1\n")
                                  << u"not a download list"_s;
    QTest::newRow("binary") << QByteArray("\x00\xff\x13\n", 4) << u"not a download list"_s;
    QTest::newRow("count differs") << file(row, 2) << u"damaged"_s;
    QTest::newRow("line after the end") << file(row, 1) + row << u"damaged"_s;
    QTest::newRow("unknown status")
        << file(QByteArray(row).replace("queued", "paused"), 1) << u"line 2"_s;
    QTest::newRow("size not a number")
        << file("row 0 h 1 queued -5 0 0 ann a.mp3 \n", 1) << u"line 2"_s;
    QTest::newRow("index too large")
        << file("row 99999999 h 1 queued 0 0 0 ann a.mp3 \n", 1) << u"line 2"_s;
    // Without the trailing space the row has one field fewer; with two extra words it has one too
    // many.
    QTest::newRow("field missing") << file("row 0 h 1 queued 0 0 0 ann a.mp3\n", 1) << u"line 2"_s;
    QTest::newRow("field too many")
        << file("row 0 h 1 queued 0 0 0 ann a.mp3  Album y\n", 1) << u"line 2"_s;
    // The sub-folder is checked after unescaping: a climbing name, a separator or a NUL is
    // refused.
    QTest::newRow("sub-folder climbing")
        << file("row 0 h 1 queued 0 0 0 ann a.mp3  ..\n", 1) << u"line 2"_s;
    QTest::newRow("sub-folder with a separator")
        << file("row 0 h 1 queued 0 0 0 ann a.mp3  a%2Fb\n", 1) << u"line 2"_s;
    QTest::newRow("sub-folder with NUL")
        << file("row 0 h 1 queued 0 0 0 ann a.mp3  a%00b\n", 1) << u"line 2"_s;
    QTest::newRow("nick with a space")
        << file("row 0 h 1 queued 0 0 0 a%20b a.mp3 \n", 1) << u"line 2"_s;
    QTest::newRow("empty path") << file("row 0 h 1 queued 0 0 0 ann  \n", 1) << u"line 2"_s;
    QTest::newRow("line break in path")
        << file("row 0 h 1 queued 0 0 0 ann a%0A.mp3 \n", 1) << u"line 2"_s;
    QTest::newRow("quote in path")
        << file("row 0 h 1 queued 0 0 0 ann a%22.mp3 \n", 1) << u"line 2"_s;
    // A reason is refused on a queued row and must be valid UTF-8 on an error row.
    QTest::newRow("reason of a queued row")
        << file("row 0 h 1 queued 0 0 0 ann a.mp3 oops\n", 1) << u"line 2"_s;
    QTest::newRow("reason not UTF-8")
        << file("row 0 h 1 error 0 0 0 ann a.mp3 %FF\n", 1) << u"line 2"_s;
    QByteArray many;
    // One row beyond MaxRows.
    for (int i = 0; i <= DownloadStateFile::MaxRows; ++i)
        many += row;
    QTest::newRow("too many rows") << file(many, DownloadStateFile::MaxRows + 1) << u"more than"_s;
}

void TestDownloadState::refusedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    const DownloadStateFile::ReadResult result = DownloadStateFile::read(content);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(why), qPrintable(result.error));
    // A refused file yields no rows at all, not the part read before the fault.
    QVERIFY(result.rows.isEmpty());
}

// --- Restarts ---

void TestDownloadState::badFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray whole = DownloadStateFile::write({Row(TransferStatus::Queued)});
    // A control byte inside the status word.
    QTest::newRow("corrupt") << QByteArray(whole).replace("queued", "qu\x01ued");
    QTest::newRow("truncated") << whole.left(whole.size() / 2);
    QTest::newRow("newer version") << QByteArray(whole).replace("downloads 1", "downloads 7");
}

void TestDownloadState::badFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    Restarts restarts;
    QVERIFY(WriteFile(StatePath(restarts.dir), content));
    std::unique_ptr<TransferClient> t = restarts.start();
    QCOMPARE(t->downloads.Count(), 0);
    // The unreadable file is renamed with .bad, byte for byte, and the list starts empty.
    QCOMPARE(ReadFile(StatePath(restarts.dir) + u".bad"_s), content);
    const QStringList warnings = t->client.prompts.texts(RecordingPrompts::Kind::Warning);
    // Exactly one warning, and it names the kept-aside file.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(u"downloads.dat.bad"_s), qPrintable(warnings.first()));

    // The list goes on in a new file; the bad one stays as it was.
    t->downloads.AddDownload(0, "ann", RemoteFile);
    QVERIFY(t->client.core->transfers().store().flush());
    QVERIFY(DownloadStateFile::read(ReadFile(StatePath(restarts.dir))).ok);
    QCOMPARE(ReadFile(StatePath(restarts.dir) + u".bad"_s), content);
}

void TestDownloadState::restoredStatus_data()
{
    QTest::addColumn<StoredDownload>("saved");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("progress");
    // 2048 of 4096 bytes wait in the Incomplete folder.
    for (TransferStatus status : {TransferStatus::Queued, TransferStatus::GettingInfo,
                                  TransferStatus::Connecting, TransferStatus::WaitingForIncoming,
                                  TransferStatus::RemotelyQueued, TransferStatus::Transferring}) {
        // Every in-progress status comes back as Queued, keeping the 2kb/50% measured from the
        // file in Incomplete.
        QTest::addRow("%s", DownloadStateFile::StatusWord(status).constData())
            << Row(status) << u"Queued"_s << u"2kb/50%"_s;
    }
    // A completed row shows its full saved size, not the 2048 bytes lying in Incomplete.
    QTest::newRow("completed") << Row(TransferStatus::Completed) << u"Completed"_s << u"4kb/100%"_s;
    QTest::newRow("aborted") << Row(TransferStatus::Aborted) << u"Aborted"_s << u"2kb/50%"_s;
    QTest::newRow("error") << Row(TransferStatus::Error, RemoteFile, u"FILE NOT SHARED"_s)
                           << u"Error: FILE NOT SHARED"_s << u"2kb/50%"_s;
    // A saved next try adds its time to the error text.
    StoredDownload pending = Row(TransferStatus::Error, RemoteFile, u"Timed out"_s);
    pending.nextTry = QDateTime(QDate(2030, 1, 1), QTime(14, 32));
    QTest::newRow("error with a pending try")
        << pending << u"Error: Timed out (retry at 14:32)"_s << u"2kb/50%"_s;
    // The file names no local path: a climbing remote name still means Incomplete/a.mp3.
    QTest::newRow("climbing remote path")
        << Row(TransferStatus::Queued, "..\\..\\..\\a.mp3") << u"Queued"_s << u"2kb/50%"_s;
    QTest::newRow("climbing with slashes")
        << Row(TransferStatus::Queued, "C:\\x\\../../a.mp3") << u"Queued"_s << u"2kb/50%"_s;
    StoredDownload moved = Row(TransferStatus::Queued);
    moved.serverIndex = 7; // the server is now the list's first
    QTest::newRow("server moved in the list") << moved << u"Queued"_s << u"2kb/50%"_s;
    StoredDownload gone = Row(TransferStatus::Queued);
    gone.host = u"gone.example"_s;
    // A host the client has no server for turns a queued row into an error, while a finished row
    // keeps Completed.
    QTest::newRow("server gone") << gone << u"Error: Server not in the list"_s << u"2kb/50%"_s;
    gone.status = TransferStatus::Completed;
    QTest::newRow("server gone, finished") << gone << u"Completed"_s << u"4kb/100%"_s;
}

void TestDownloadState::restoredStatus()
{
    QFETCH(StoredDownload, saved);
    QFETCH(QString, status);
    QFETCH(QString, progress);
    Restarts restarts;
    // A saved size of 4096 against 2048 bytes on disk gives the 50% above, and 4096 bytes shows as
    // 4kb.
    saved.size = 4096;
    QVERIFY(restarts.save({saved}));
    QVERIFY(QDir(restarts.dir.path()).mkpath(u"Incomplete"_s));
    QVERIFY(WriteFile(restarts.dir.filePath(u"Incomplete/a.mp3"_s), Pattern(2048)));
    std::unique_ptr<TransferClient> t = restarts.start();
    QCOMPARE(t->downloads.Count(), 1);
    QCOMPARE(t->downloadStatus(0), status);
    QCOMPARE(t->downloads.cell(0, TTransferList::ProgressColumn), progress);
    QCOMPARE(t->downloads.cell(0, TTransferList::SizeColumn), u"4kb"_s);
    // Nothing starts before the server is there, whatever the slots say.
    QCOMPARE(t->downloads.activeCount(), 0);
    QVERIFY(t->client.prompts.calls.isEmpty());
    // Only rows that came back queued are checked; they are rebound to the list's first and only
    // server, whatever index was saved.
    if (status == u"Queued"_s)
        QCOMPARE(t->downloads.download(0)->serverIndex(), 0);
}

void TestDownloadState::folderDownloadKeepsItsSubFolder()
{
    // A file of a folder download still goes into its sub-folder after a restart.
    Restarts restarts;
    {
        std::unique_ptr<TransferClient> t = restarts.start();
        // A request with the sub-folder Album, beside a plain download.
        t->downloads.AddDownload(DownloadRequest{0, "ann", "C:\\Album\\a.mp3", 3, "Album"});
        t->downloads.AddDownload(0, "ann", "C:\\b.mp3");
        QVERIFY(t->client.core->transfers().store().flush());
    }
    std::unique_ptr<TransferClient> t = restarts.start();
    QCOMPARE(t->downloads.Count(), 2);
    QCOMPARE(t->downloads.download(0)->subFolder(), QByteArray("Album"));
    QCOMPARE(t->downloads.download(1)->subFolder(), QByteArray());
    // The target lies under the sub-folder in Downloads.
    QVERIFY(t->downloads.download(0)->targetPath().endsWith("/Downloads/Album/a.mp3"));
}

void TestDownloadState::listSurvivesTheCloseInOrder()
{
    Restarts restarts;
    {
        std::unique_ptr<TransferClient> t = restarts.start();
        DownloadStore& store = t->client.core->transfers().store();
        // A 20 ms delay lets QTRY_VERIFY see the timed write happen.
        store.setWriteDelayForTests(20);
        for (const char* name : {"C:\\b.mp3", "C:\\a.mp3", "C:\\c.mp3"})
            t->downloads.AddDownload(0, "ann", name);
        // Written by itself shortly after the changes.
        QTRY_VERIFY(!store.isWriteDue());
        QCOMPARE(DownloadStateFile::read(ReadFile(StatePath(restarts.dir))).rows.size(), 3);
        // Drops a.mp3, so the close must save b.mp3 and c.mp3 in that order.
        t->downloads.Remove(1);
        // The close writes the list before it aborts the transfers: they are kept as they were.
        t->client.core->shutdown();
    }
    const DownloadStateFile::ReadResult saved =
        DownloadStateFile::read(ReadFile(StatePath(restarts.dir)));
    QVERIFY(saved.ok);
    QCOMPARE(saved.rows.size(), 2);
    // Saved as it stood at the close, not as Aborted.
    QCOMPARE(saved.rows[0].status, TransferStatus::GettingInfo);

    std::unique_ptr<TransferClient> t = restarts.start();
    QCOMPARE(t->downloads.Count(), 2);
    QCOMPARE(t->downloads.cell(0, TTransferList::FileColumn), u"b.mp3"_s);
    QCOMPARE(t->downloads.cell(1, TTransferList::FileColumn), u"c.mp3"_s);
    // Restored in-progress rows come back queued.
    QCOMPARE(t->downloadStatus(1), u"Queued"_s);
    // A freed slot does not start them while their server is not connected.
    t->downloads.StartNextDownload();
    QCOMPARE(t->downloads.activeCount(), 0);
    QCOMPARE(t->downloadStatus(0), u"Queued"_s);
}

void TestDownloadState::halfDoneDownloadResumesAfterLogin()
{
    const QByteArray content = Pattern(6000);
    Restarts restarts;
    {
        std::unique_ptr<TransferClient> t = restarts.start();
        QVERIFY(t->login());
        t->downloads.AddDownload(0, "ann", RemoteFile);
        QVERIFY(t->next(MessageType::DownloadRequest));
        FakePeer peer;
        // The reply is the text 6000 followed by only the first 2500 bytes, leaving the download
        // half done.
        QVERIFY(ServeFrom(*t, peer, 0, "6000" + content.left(2500)));
        QVERIFY(t->waitForDownloadStatus(0, u"Downloading..."_s));
        QTRY_COMPARE(QFileInfo(t->incompleteFile("a.mp3")).size(), 2500);
        DownloadStore& store = t->client.core->transfers().store();
        // Saves the list now, before the core is dropped without its close.
        QVERIFY(store.flush());
        // Progress ticks do not rewrite the file.
        QTest::qWait(20);
        t->downloads.progressTick();
        // 2500 of 6000 bytes: 2500 / 1024 shows as 2kb, and 41.67% as 41%.
        QCOMPARE(t->downloads.cell(0, TTransferList::ProgressColumn), u"2kb/41%"_s);
        QVERIFY(!store.isWriteDue());
        // The core goes without its close, as when the program is killed.
    }
    std::unique_ptr<TransferClient> t = restarts.start();
    // The row comes back queued, with the 2500 bytes on disk as its progress.
    QCOMPARE(t->downloadStatus(0), u"Queued"_s);
    QCOMPARE(t->downloads.cell(0, TTransferList::ProgressColumn), u"2kb/41%"_s);
    QVERIFY(t->login());
    const std::optional<Frame> request = t->next(MessageType::DownloadRequest);
    QVERIFY(request);
    // The request to the server is the same as the first; the offset goes only to the peer.
    QCOMPARE(request->payload, "ann " + Quoted(RemoteFile));
    FakePeer peer;
    // The peer now waits for offset 2500 and sends the rest, so the whole file is the 2500 kept
    // bytes plus the new ones.
    QVERIFY(ServeFrom(*t, peer, 2500, "6000" + content.mid(2500)));
    QVERIFY(t->waitForDownloadStatus(0, u"Completed"_s));
    QCOMPARE(ReadFile(t->downloadedFile("a.mp3")), content);
}

// --- Automatic retry ---

void TestDownloadState::schedule_data()
{
    QTest::addColumn<int>("triesDone");
    QTest::addColumn<int>("minutes"); // -1: no more tries
    // Minutes before the next try, indexed by the count of tries done; from 10 tries on there is
    // no delay.
    const QList<int> minutes{1, 2, 5, 10, 30, 30, 30, 30, 30, 30, -1, -1};
    for (int tries = 0; tries < minutes.size(); ++tries)
        QTest::addRow("after %d", tries) << tries << minutes[tries];
}

void TestDownloadState::schedule()
{
    QFETCH(int, triesDone);
    QFETCH(int, minutes);
    const std::optional<std::chrono::minutes> delay = RetrySchedule::delayAfter(triesDone);
    // No delay is written as -1.
    QCOMPARE(delay ? int(delay->count()) : -1, minutes);
}

void TestDownloadState::failures_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("retried");
    QTest::newRow("file not available")
        << Failure::NotAvailable << true << u"Error: File not available"_s << true;
    QTest::newRow("peer unreachable")
        << Failure::Refused << true << u"Error: Connection refused"_s << true;
    QTest::newRow("connection closed") << Failure::ClosedByPeer << true
                                       << u"Error: The remote host closed the connection"_s << true;
    QTest::newRow("peer refuses the file")
        << Failure::NotShared << true << u"Error: FILE NOT SHARED"_s << false;
    QTest::newRow("both firewalled, no data port")
        << Failure::BothFirewalled << true << u"Error: Timed out"_s << false;
    QTest::newRow("user's abort") << Failure::Abort << true << u"Aborted"_s << false;
    QTest::newRow("setting off") << Failure::NotAvailable << false << u"Error: File not available"_s
                                 << false;
}

void TestDownloadState::failures()
{
    QFETCH(Failure, failure);
    QFETCH(bool, enabled);
    QFETCH(QString, status);
    QFETCH(bool, retried);
    // Only the setting differs from RetryOn, so the setting-off row shows that nothing is planned
    // without it.
    ClockedClient c({{u"retry_failed_downloads"_s, enabled ? u"1"_s : u"0"_s}});
    TransferClient& t = c.t;
    QVERIFY(c.startDownload());
    FakePeer peer;
    switch (failure) {
    case Failure::NotAvailable:
        c.notAvailable();
        break;
    case Failure::Refused: {
        // A port that was free a moment ago is closed again, so the peer connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        t.fromServer(MessageType::DownloadAck, Ack("ann", RemoteFile, port));
        break;
    }
    case Failure::ClosedByPeer:
    case Failure::NotShared:
        t.fromServer(MessageType::DownloadAck, Ack("ann", RemoteFile, peer.listen()));
        QVERIFY(peer.waitForConnection());
        peer.write("1");
        // The peer answers the GET either with a refusal text or by closing, and the rows expect
        // different retry outcomes for the two.
        QVERIFY(peer.waitForText("GET"));
        if (failure == Failure::NotShared)
            peer.write("FILE NOT SHARED");
        else
            peer.close();
        break;
    case Failure::BothFirewalled:
        // Port 0, with no data port of the client's own: the firewalled error shows first, then
        // the time-out that this row expects not to be retried.
        t.fromServer(MessageType::DownloadAck, Ack("ann", RemoteFile, 0));
        QVERIFY(t.waitForDownloadStatus(0, u"Error: Both parts are firewalled"_s));
        break;
    case Failure::Abort:
        t.downloads.Abort(0);
        break;
    }
    // The clock's 10:00 plus the one-minute first delay.
    const QString note = u" (retry at 10:01)"_s;
    QVERIFY2(t.waitForDownloadStatus(0, status + (retried ? note : QString())),
             qPrintable(t.downloadStatus(0)));

    // At 59 seconds the try is not yet due; at exactly 60 it is.
    c.clock = c.clock.addSecs(59);
    c.retries.tick();
    QVERIFY(t.noMore(MessageType::DownloadRequest));
    c.clock = c.clock.addSecs(1);
    c.retries.tick();
    // A failure that is not retried stays as it was, even past the planned time.
    if (!retried) {
        QVERIFY(t.noMore(MessageType::DownloadRequest));
        QCOMPARE(t.downloadStatus(0), status);
        return;
    }
    QVERIFY(t.next(MessageType::DownloadRequest));
    QCOMPARE(t.downloadStatus(0), u"Getting info"_s);
    // The retried download takes a slot again.
    QCOMPARE(t.downloads.activeCount(), 1);
}

void TestDownloadState::triesGrowThenStop()
{
    ClockedClient c;
    QVERIFY(c.startDownload());
    TDownload* download = c.t.downloads.download(0);
    // Each failure plans the next try at the schedule's delay for the tries done so far, and the
    // clock jumps exactly to it.
    for (int tries = 0; tries < RetrySchedule::MaxTries; ++tries) {
        c.notAvailable();
        QVERIFY(QTest::qWaitFor([&] { return download->hasPendingRetry(); }));
        const qint64 wait = c.clock.secsTo(download->nextTry());
        // After two tries, for instance, the wait is 5 minutes, which is 300 seconds.
        QCOMPARE(wait, RetrySchedule::delayAfter(tries)->count() * 60);
        c.clock = download->nextTry();
        c.retries.tick();
        QVERIFY(c.t.next(MessageType::DownloadRequest));
    }
    // Past MaxTries the failure is left plain, with nothing planned.
    c.notAvailable();
    QVERIFY(c.t.waitForDownloadStatus(0, u"Error: File not available"_s));
    QCOMPARE(c.retries.pendingCount(), 0);
}

void TestDownloadState::pendingTryAnswersRetryAndAbort()
{
    ClockedClient c;
    TransferClient& t = c.t;
    QVERIFY(c.startDownload());
    const QString planned = u"Error: File not available (retry at 10:01)"_s;
    c.notAvailable();
    QVERIFY(t.waitForDownloadStatus(0, planned));
    // Retry asks at once, without waiting for the planned time.
    t.downloads.Retry(0);
    QCOMPARE(t.downloadStatus(0), u"Getting info"_s);
    QVERIFY(t.next(MessageType::DownloadRequest));
    c.notAvailable();
    QVERIFY(t.waitForDownloadStatus(0, planned));
    // Abort calls the planned try off.
    t.downloads.Abort(0);
    QCOMPARE(t.downloadStatus(0), u"Aborted"_s);
    // An hour on, well past the planned 10:01, still nothing is sent.
    c.clock = c.clock.addSecs(3600);
    c.retries.tick();
    QVERIFY(t.noMore(MessageType::DownloadRequest));
    QCOMPARE(t.downloadStatus(0), u"Aborted"_s);
}

void TestDownloadState::retryAfterRestartWaitsForLogin()
{
    Restarts restarts;
    StoredDownload pending = Row(TransferStatus::Error, RemoteFile, u"Timed out"_s);
    pending.retriesDone = 2;
    // Two tries are done and the next is due at 10:05; the clock below reads 10:06.
    pending.nextTry = QDateTime(QDate(2030, 1, 1), QTime(10, 5));
    QVERIFY(restarts.save({pending}));
    std::unique_ptr<TransferClient> t = restarts.start(TransferClient::RetryOn);
    QDateTime clock(QDate(2030, 1, 1), QTime(10, 6));
    t->environment.setClockForTests([&clock] { return clock; });
    DownloadRetries& retries = t->client.core->transfers().retries();
    QCOMPARE(retries.pendingCount(), 1);
    // Due, but its server is not connected: it waits, queued, for the login.
    retries.tick();
    QCOMPARE(t->downloadStatus(0), u"Queued"_s);
    QVERIFY(t->login());
    QVERIFY(t->next(MessageType::DownloadRequest));
    QCOMPARE(t->downloadStatus(0), u"Getting info"_s);
    // The try made after the login counts, so 2 becomes 3.
    QCOMPARE(t->downloads.download(0)->retriesDone(), 3);
}

QTEST_MAIN(TestDownloadState)
#include "tst_downloadstate.moc"
