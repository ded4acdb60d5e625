// Transfers and their files: progress figures against an injected clock, disk trouble, files
// and offsets past 2 GiB and 4 GiB (sparse files), and the bounds on memory when a peer reads
// slowly.

#include "protocol/messagetypes.h"
#include "tests/support/fakepeer.h"
#include "tests/transfers/transferfixture.h"
#include "transfers/download.h"
#include "transfers/upload.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Each test builds a TransferClient fixture, drives it with server frames and a FakePeer on the
// data socket, and reads the results back from the transfer list's cells, statuses and outgoing
// frames. The progress tests replace the fixture's clock with a lambda over a local QDateTime, so
// elapsed time moves only when the test advances that variable. The disk tests break the
// incomplete folder or the process's file-size limit before the first data arrives. The large-size
// tests use sparse files, so offsets past 2^31 and 2^32 cost almost no disk space.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;

// Each value is one way of making the download's write fail; diskTrouble sets it up before or
// during the data phase.
enum class DiskTrouble { Full, FileSizeLimit, FolderIsAFile, ReadOnlyFolder };

// The soft limit on the size of files this process writes, for as long as it lives.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG ("File too large") instead of
    // letting the signal's default action end the test process. Only the soft limit is lowered,
    // and the old pair is kept so the destructor can put it back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    // Copying is disabled so the saved limit is restored exactly once.
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_old{};
};

// Turns '/' into '\\', the separator used in wire paths such as "C:\\a.mp3". The copy is needed
// because replace changes the array in place.
QByteArray WireOf(const QByteArray& path)
{
    return QByteArray(path).replace('/', '\\');
}

} // namespace

class TestTransferFiles final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // --- Progress figures ---
    void progressTexts_data();
    void progressTexts();
    void progressWithinOneInstant();
    void progressTickIsRanged();

    // --- Disk trouble and bounds ---
    void diskTrouble_data();
    void diskTrouble();
    void slowReaderBoundsTheUpload();

    // --- Past 2 GiB ---
    void sizeFieldsPastTwoGiB_data();
    void sizeFieldsPastTwoGiB();
    void resumePastTwoGiB_data();
    void resumePastTwoGiB();
    void serveGetPastTwoGiB_data();
    void serveGetPastTwoGiB();
};

void TestTransferFiles::initTestCase()
{
    // The speed's decimal separator is the system's; these tests read the C locale's.
    QLocale::setDefault(QLocale::c());
}

// --- Progress figures ---

void TestTransferFiles::progressTexts_data()
{
    QTest::addColumn<qint64>("onDisk");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("texts"); // Size, Progress, Speed, Elapsed, Remaining
    // 4 MiB is 4096kb. 1 MiB over 10 s is 102.40kb/s. The 3072kb left at that rate take 30 s.
    QTest::newRow("1 MiB of 4 MiB in 10 s")
        << 0LL << 4 * MiB << MiB << 10
        << QStringList{u"4096kb"_s, u"1024kb/25%"_s, u"102.40kb/s"_s, u"00:10"_s, u"00:30"_s};
    // Only this attempt's bytes count for the speed.
    QTest::newRow("resumed at 3 MiB, 512 KiB in 5 s")
        << 3 * MiB << 4 * MiB << 512 * KiB << 5
        << QStringList{u"4096kb"_s, u"3584kb/87%"_s, u"102.40kb/s"_s, u"00:05"_s, u"00:05"_s};
    // Minutes go on past 59 rather than dropping the hours.
    QTest::newRow("over an hour") << 0LL << 4 * MiB << MiB << 3665
                                  << QStringList{u"4096kb"_s, u"1024kb/25%"_s, u"0.28kb/s"_s,
                                                 u"61:05"_s, u"183:15"_s};
    // Size is 4194304 + 2048 = 4196352kb and progress is 4195328kb. The ratio is 99.97%, which
    // shows as 99, so the percentage is cut down rather than rounded up to 100.
    QTest::newRow("past 4 GiB") << 4 * GiB << 4 * GiB + 2 * MiB << MiB << 2
                                << QStringList{u"4196352kb"_s, u"4195328kb/99%"_s, u"512.00kb/s"_s,
                                               u"00:02"_s, u"00:02"_s};
}

void TestTransferFiles::progressTexts()
{
    QFETCH(qint64, onDisk);
    QFETCH(qint64, size);
    QFETCH(qint64, received);
    QFETCH(int, seconds);
    QFETCH(QStringList, texts);
    TransferClient t;
    // The lambda captures now by reference, so every addSecs below moves the clock the list reads.
    QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    t.environment.setClockForTests([&now] { return now; });
    TDownload* download = t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    download->beginDataPhase(size, onDisk);
    // Relies on Size, Progress, Speed, Elapsed and Remaining being consecutive values of
    // TTransferList::Column, matching the order of the texts column.
    const auto row = [&] {
        QStringList cells;
        for (int column = TTransferList::SizeColumn; column <= TTransferList::RemainingColumn;
             ++column)
            cells.append(t.downloads.cell(0, TTransferList::Column(column)));
        return cells;
    };
    // Nothing received yet: the texts stay as they were.
    now = now.addSecs(1);
    t.downloads.progressTick();
    // Even for the resumed row, progress reads 0kb/0% and elapsed 00:00 while no bytes have come
    // in this attempt.
    QCOMPARE(row(), (QStringList{texts[0], u"0kb/0%"_s, u"-"_s, u"00:00"_s, u"-"_s}));

    download->addProgress(received);
    // One second has already passed, so the total elapsed time is exactly the row's seconds.
    now = now.addSecs(seconds - 1);
    t.downloads.progressTick();
    QCOMPARE(row(), texts);

    // A failed attempt shows no speed and no remaining time.
    download->setResult(u"Connection closed by peer"_s);
    download->Finish();
    QCOMPARE(t.downloads.cell(0, TTransferList::SpeedColumn), u"-"_s);
    QCOMPARE(t.downloads.cell(0, TTransferList::RemainingColumn), u"-"_s);
}

void TestTransferFiles::progressWithinOneInstant()
{
    // A small file on a fast link can finish before the clock moves: its row still shows the
    // bytes it holds, with no made-up rate.
    TransferClient t;
    // The clock is never advanced, so the whole transfer takes zero seconds.
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    t.environment.setClockForTests([&now] { return now; });
    TDownload* download = t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    download->beginDataPhase(5000, 0);
    download->addProgress(5000);
    download->setResult(u"Completed"_s);
    download->Finish();
    // 5000 bytes is 4.88 KiB, shown as 4kb: whole kilobytes, cut down.
    QCOMPARE(t.downloads.cell(0, TTransferList::ProgressColumn), u"4kb/100%"_s);
    QCOMPARE(t.downloads.cell(0, TTransferList::SpeedColumn), u"-"_s);
}

void TestTransferFiles::progressTickIsRanged()
{
    TransferClient t;
    // The tester checks each signal the list emits against Qt's model rules while the test runs.
    QAbstractItemModelTester tester(&t.downloads);
    QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    t.environment.setClockForTests([&now] { return now; });
    for (const char* nick : {"ann", "bob", "cid", "dan"})
        t.downloads.AddDownload(0, nick, "C:\\a.mp3");
    // Rows 1 and 2 run; 0 and 3 wait.
    t.downloads.download(1)->beginDataPhase(1000, 0);
    t.downloads.download(2)->beginDataPhase(1000, 0);
    t.downloads.download(1)->addProgress(100);
    t.downloads.download(2)->addProgress(200);
    now = now.addSecs(1);
    QSignalSpy changed(&t.downloads, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&t.downloads, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&t.downloads, &QAbstractItemModel::layoutChanged);
    t.downloads.progressTick();
    // One dataChanged must cover only the running rows 1 to 2 and the columns Progress to
    // Remaining. It leaves out waiting rows and the Size column, and it sends no reset or layout
    // signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), t.downloads.index(1, TTransferList::ProgressColumn));
    QCOMPARE(changed[0][1].toModelIndex(), t.downloads.index(2, TTransferList::RemainingColumn));
    // A second in which nothing moved changes no text and sends nothing.
    t.downloads.progressTick();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(layout.count(), 0);
}

// --- Disk trouble and bounds ---

void TestTransferFiles::diskTrouble_data()
{
    QTest::addColumn<DiskTrouble>("trouble");
    QTest::addColumn<QString>("status");
    // A link from the incomplete file to /dev/full makes every write fail with ENOSPC.
    QTest::newRow("disk full") << DiskTrouble::Full << u"Error: No space left on device"_s;
    QTest::newRow("file size limit") << DiskTrouble::FileSizeLimit << u"Error: File too large"_s;
    QTest::newRow("Incomplete is a file")
        << DiskTrouble::FolderIsAFile << u"Error: Not a directory"_s;
    // Permissions bind everyone but the super-user.
    if (geteuid() != 0)
        QTest::newRow("Incomplete read-only")
            << DiskTrouble::ReadOnlyFolder << u"Error: Permission denied"_s;
}

void TestTransferFiles::diskTrouble()
{
    // The download ends with the reason, keeps what reached the disk and gives its slot to
    // the next queued download.
    QFETCH(DiskTrouble, trouble);
    QFETCH(QString, status);
    constexpr qint64 Limit = 4096;
    const QByteArray content = Pattern(20000);
    // With one download slot, bob stays queued until ann's download fails.
    TransferClient t({{u"max_downloads"_s, u"1"_s}});
    QVERIFY(t.login());
    const QString incomplete = t.environment.incompleteDirectory();
    switch (trouble) {
    case DiskTrouble::Full:
        // QFile::link makes a symbolic link at the incomplete file's path.
        QVERIFY(QFile::link(u"/dev/full"_s, t.incompleteFile("a.mp3")));
        break;
    case DiskTrouble::FolderIsAFile:
        QVERIFY(QDir(incomplete).removeRecursively());
        // A regular file where the folder should be makes creating a.mp3 fail with ENOTDIR.
        QVERIFY(WriteFile(incomplete, "not a folder"));
        break;
    case DiskTrouble::ReadOnlyFolder:
        // Without owner write permission, creating a file in the folder fails with EACCES.
        QVERIFY(QFile::setPermissions(incomplete, QFile::ReadOwner | QFile::ExeOwner));
        break;
    case DiskTrouble::FileSizeLimit:
        break;
    }
    FakePeer peer;
    const quint16 port = peer.listen();
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    t.downloads.AddDownload(0, "bob", "C:\\b.mp3");
    t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.mp3", port));
    QVERIFY(peer.waitForConnection());
    peer.write("1");
    std::unique_ptr<FileSizeLimit> limit;
    // Only these two cases can open the file, so they need data before a write fails. The others
    // fail when creating the file, without any data.
    if (trouble == DiskTrouble::Full || trouble == DiskTrouble::FileSizeLimit) {
        // The client's request ends with the quoted path and offset 0. The limit is set only now
        // so the connection setup does not run into it.
        QVERIFY(peer.waitForText("\" 0"));
        if (trouble == DiskTrouble::FileSizeLimit)
            limit = std::make_unique<FileSizeLimit>(Limit);
        peer.write("20000" + content);
    }
    QVERIFY(t.waitForDownloadStatus(0, status));
    // Restores the old file-size limit before the checks below, which can write files.
    limit.reset();
    // Once ann ends, the freed slot goes to bob, so one download is active again.
    QCOMPARE(t.downloadStatus(1), u"Getting info"_s);
    QCOMPARE(t.downloads.activeCount(), 1);
    QVERIFY(peer.waitForClosed());
    if (trouble == DiskTrouble::FileSizeLimit)
        QCOMPARE(ReadFile(t.incompleteFile("a.mp3")), content.left(Limit));
    if (trouble == DiskTrouble::ReadOnlyFolder)
        QFile::setPermissions(incomplete, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestTransferFiles::slowReaderBoundsTheUpload()
{
    // A peer that asks for 256 MiB and reads nothing: what the upload takes from the file is
    // what the socket's buffers and our write queue hold, not the file.
    constexpr qint64 FileSize = 256 * MiB;
    TransferClient t;
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    const QByteArray path = t.shareFile("big.bin", {});
    // The file is sparse apart from an "x" at offset 0, so 256 MiB costs almost no disk space.
    QVERIFY(WriteSparseFile(QFile::decodeName(path), FileSize, 0, "x"));
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(WireOf(path)) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Waiting for incoming connection..."_s));
    QTcpSocket reader;
    // With its buffer capped at 1 KiB, the reader stops draining the kernel once it holds 1 KiB.
    // The kernel buffers then fill, and the upload's own writes back up.
    reader.setReadBufferSize(1024);
    reader.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(reader.waitForConnected(5000));
    reader.write("GETbob " + Quoted(WireOf(path)) + " 0");
    QVERIFY(t.waitForUploadStatus(0, u"Uploading..."_s));
    // Wait until the upload stops taking more.
    qint64 before = -1;
    // Samples the position every 100 ms for up to 5 s and stops when two samples in a row match.
    for (int i = 0; i < 50 && t.uploads.Get(0)->position() != before; ++i) {
        before = t.uploads.Get(0)->position();
        QTest::qWait(100);
    }
    // The bound is an eighth of the file. The failure message prints the position reached.
    QVERIFY2(t.uploads.Get(0)->position() < 32 * MiB,
             QByteArray::number(t.uploads.Get(0)->position()).constData());
    // A stalled reader is not treated as an error; the upload stays open.
    QCOMPARE(t.uploadStatus(0), u"Uploading..."_s);
}

// --- Past 2 GiB ---

void TestTransferFiles::sizeFieldsPastTwoGiB_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<QString>("shown");
    // 5000000/1024 is 4882.8, shown as 4882kb.
    QTest::newRow("5000000") << QByteArray("5000000") << u"4882kb"_s;
    QTest::newRow("3 GiB") << QByteArray("3221225472") << u"3145728kb"_s;
    // 5 GiB + 1 needs more than 32 bits to parse. The extra byte is dropped by the division,
    // giving 5242880kb.
    QTest::newRow("past 4 GiB") << QByteArray("5368709121") << u"5242880kb"_s;
}

void TestTransferFiles::sizeFieldsPastTwoGiB()
{
    QFETCH(QByteArray, size);
    QFETCH(QString, shown);
    TransferClient t;
    QVERIFY(t.login());
    t.downloads.AddDownload(0, "ann", "C:\\a.mp3");
    QCOMPARE(t.next(MessageType::DownloadRequest)->payload, QByteArray("ann \"C:\\a.mp3\""));
    t.fromServer(MessageType::RemoteQueueLimit, "ann \"C:\\a.mp3\" " + size + " 3");
    QVERIFY(t.waitForDownloadStatus(0, u"Remotely queued"_s));
    QCOMPARE(t.downloads.cell(0, TTransferList::SizeColumn), shown);
}

void TestTransferFiles::resumePastTwoGiB_data()
{
    QTest::addColumn<bool>("push");
    QTest::addColumn<qint64>("onDisk");
    // 2147483653 and 4294967301 lie just past the signed and unsigned 32-bit limits, and each
    // offset is tried in both connection directions.
    QTest::newRow("GET past 2^31") << false << (1LL << 31) + 5;
    QTest::newRow("GET past 2^32") << false << (1LL << 32) + 5;
    QTest::newRow("SEND past 2^31") << true << (1LL << 31) + 5;
    QTest::newRow("SEND past 2^32") << true << (1LL << 32) + 5;
}

void TestTransferFiles::resumePastTwoGiB()
{
    // A sparse partial file ending in "start" gets its last 10 bytes; the offset and the size
    // travel as 64-bit numbers, and the finished file is announced with its whole size.
    QFETCH(bool, push);
    QFETCH(qint64, onDisk);
    const qint64 size = onDisk + 10;
    TransferClient t;
    QVERIFY(t.login());
    // The partial file is onDisk bytes long, with "start" in its last five.
    QVERIFY(WriteSparseFile(t.incompleteFile("a.bin"), onDisk, onDisk - 5, "start"));
    FakePeer peer;
    t.downloads.AddDownload(0, "ann", "C:\\a.bin");
    // In push mode the peer connects to the client's data port and offers the file with SEND. The
    // client must answer with exactly "1" and its on-disk offset.
    if (push) {
        const quint16 port = t.listenOnDataPort();
        t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.bin", 0));
        QVERIFY(t.waitForDownloadStatus(0, u"Waiting for incoming connection..."_s));
        QVERIFY(peer.connectTo(port));
        peer.write("SENDann \"C:\\a.bin\" " + QByteArray::number(size));
        QVERIFY(peer.waitForText(QByteArray::number(onDisk)));
        QCOMPARE(peer.received(), "1" + QByteArray::number(onDisk));
        peer.write("abcdefghij");
    } else {
        // In GET mode the client connects to the peer. After the peer's "1", the client's request
        // must end with the quoted path and the offset. The peer then sends the full size followed
        // by the 10 remaining bytes.
        const quint16 port = peer.listen();
        t.fromServer(MessageType::DownloadAck, Ack("ann", "C:\\a.bin", port));
        QVERIFY(peer.waitForConnection());
        peer.write("1");
        QVERIFY(peer.waitForText("\" " + QByteArray::number(onDisk)));
        QVERIFY(peer.received().endsWith("\" " + QByteArray::number(onDisk)));
        peer.write(QByteArray::number(size) + "abcdefghij");
    }
    QVERIFY(t.waitForDownloadStatus(0, u"Completed"_s));
    QFile file(t.downloadedFile("a.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), size);
    QVERIFY(file.seek(onDisk - 5));
    // Reading from five bytes before the old end checks that the new bytes were appended right
    // after the existing ones, with no gap or overlap.
    QCOMPARE(file.readAll(), QByteArray("startabcdefghij"));
    const std::optional<Frame> share = t.next(MessageType::ShareFile);
    QVERIFY(share);
    // The announcement has to carry the full 64-bit size as a decimal field.
    QVERIFY(share->payload.contains(" 00000000000000000000000000000000 " +
                                    QByteArray::number(size) + " "));
}

void TestTransferFiles::serveGetPastTwoGiB_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("3 GiB from past 2^31") << 3 * GiB << (1LL << 31) + 1000;
    QTest::newRow("5 GiB from past 2^32") << 5 * GiB << (1LL << 32) + 1000;
}

void TestTransferFiles::serveGetPastTwoGiB()
{
    QFETCH(qint64, size);
    QFETCH(qint64, offset);
    TransferClient t;
    QVERIFY(t.login());
    const quint16 port = t.listenOnDataPort();
    const QByteArray path = t.shareFile("big.bin", {});
    // "MARK" is written at the requested offset, so the first data byte served shows where the
    // upload started reading.
    QVERIFY(WriteSparseFile(QFile::decodeName(path), size, offset, "MARK"));
    t.fromServer(MessageType::UploadRequest, "bob " + Quoted(WireOf(path)) + " 3");
    QVERIFY(t.waitForUploadStatus(0, u"Waiting for incoming connection..."_s));
    FakePeer peer;
    QVERIFY(peer.connectTo(port));
    peer.write("GETbob " + Quoted(WireOf(path)) + " " + QByteArray::number(offset));
    // The reply is "1", the full file size in decimal, then the file's bytes from the offset. That
    // the first four are "MARK" proves the seek went past 2^31 or 2^32.
    const QByteArray expected = "1" + QByteArray::number(size) + "MARK";
    QVERIFY(peer.waitForBytes(expected.size()));
    QCOMPARE(peer.received().left(expected.size()), expected);
    QCOMPARE(t.uploadStatus(0), u"Uploading..."_s);
    QCOMPARE(t.uploads.Get(0)->startOffset(), offset);
    // The size column is whole kilobytes: 3 GiB gives 3145728kb and 5 GiB gives 5242880kb.
    QCOMPARE(t.uploads.cell(0, TTransferList::SizeColumn), QString::number(size / KiB) + u"kb"_s);
    // Drops the connection without a normal close, ending the transfer mid-stream.
    peer.abort();
}

// Generates main(), which sets up the Qt application object and runs every private slot of the
// class as a test.
QTEST_MAIN(TestTransferFiles)
#include "tst_transferfiles.moc"
