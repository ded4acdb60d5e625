/*
 * Exercises sharing end to end: each test writes files into a temporary folder, optionally a
 * shared.dat list, and drives a ShareClient against one or two FakeServer instances. It then
 * compares the frames the fake servers received with frames rebuilt here by Generic, Unshared,
 * Quoted and ExpectedEntry, and checks the catalogue's list, the shares model's rows and the saved
 * shared.dat. Upload tests cover what goes out after login. Scan tests drive ShareScanner through
 * the dialog's choices, stops and restarts. Shutdown tests hold worker threads at a file with file
 * hooks and semaphores while the main thread closes things; hooks run on the workers, so any call
 * they make into client objects goes through OnMainThread.
 */
#include "tests/sharedfiles/tst_shareflow.h"

#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"
#include "sharing/sharemessages.h"
#include "sharing/sharepath.h"
#include "tests/support/fakeserver.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Timeout in milliseconds for waits on worker signals and semaphores.
constexpr int WaitMs = 20000;

// Adds double quotes with no escaping; names holding a double quote are never shared (see
// namesRoundTrip), so nothing compared here needs escaping.
QByteArray Quoted(const QByteArray& text)
{
    return '"' + text + '"';
}

// The 10300 payload of a file of this size and kind.
Frame Generic(const QByteArray& path, qint64 size, const QByteArray& kind = "text")
{
    // Fields are joined by single spaces: the quoted wire form of the path, the decimal size, the
    // fixed 32-character field, then the kind. For example, Generic(m + "/c.txt", 5) gives the
    // quoted path, then " 5 ", the fixed field and " text".
    return {MessageType::ShareGeneric, Quoted(LocalPathToWire(path)) + ' ' +
                                           QByteArray::number(size) +
                                           " 00000000000000000000000000000000 " + kind};
}

Frame Unshared(const QByteArray& path)
{
    // Unlike Generic, the unshare payload is the bare wire path, without quotes.
    return {MessageType::UnshareFile, LocalPathToWire(path)};
}

// The rows' file names in row order.
QList<QByteArray> RowNames(const ShareClient& client)
{
    // Follows the order of client.rowPaths(), so comparisons against it also check row order.
    QList<QByteArray> out;
    for (const QByteArray& path : client.rowPaths())
        out.append(PathFileName(path));
    return out;
}

// Sorted with SortSharePaths so the result matches the catalogue list's order whatever order the
// names are given in.
QList<QByteArray> Prefixed(const QByteArray& root, const QList<QByteArray>& names)
{
    QList<QByteArray> out;
    for (const QByteArray& name : names)
        out.append(root + '/' + name);
    SortSharePaths(out);
    return out;
}

// Runs `work` on the main thread and waits for it: for hooks, which run on the workers.
void OnMainThread(QObject* context, const std::function<void()>& work)
{
    // With Qt::BlockingQueuedConnection the worker waits until `work` has finished on the
    // context's thread; calling this from that thread itself would deadlock.
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

// Lets workers that wait on the semaphore go on however the test ends.
struct ReleaseAtExit {
    // Held by reference, so the semaphore must outlive this object; each test declares it after
    // the semaphores and the client, so it is destroyed first.
    QSemaphore& semaphore;
    // Far more permits than the workers' hooks acquire in these tests, so no blocked worker is
    // left waiting while the client is torn down.
    ~ReleaseAtExit() { semaphore.release(1000); }
};

} // namespace

void TestShareFlow::initTestCase()
{
    // Builds the MP3 fixtures once for all tests; on failure m_why holds the reason that
    // REQUIRE_MP3 passes to QSKIP.
    m_haveMp3 = m_mp3.make(&m_why);
}

// Wrapped in do/while so the macro acts as one statement, even after an if without braces.
#define REQUIRE_MP3()                                                                              \
    do {                                                                                           \
        if (!m_haveMp3)                                                                            \
            QSKIP(qPrintable(m_why));                                                              \
    } while (false)

// ---------------------------------------------------------------------------------------------
// Upload after login

void TestShareFlow::uploadAfterLogin()
{
    REQUIRE_MP3();
    FilesDir files;
    const QByteArray m = QFile::encodeName(files.path()) + "/M";
    QVERIFY(WriteNative(m + "/a.mp3", m_mp3.cbr()));
    QVERIFY(WriteNative(m + "/b.mp3", m_mp3.vbr()));
    QVERIFY(WriteNative(m + "/c.txt", "hello"));

    FakeServer fake;
    ShareClient client({fake.port()});
    // Entries are CRLF-separated with a trailing CRLF, the form the catalogue also writes back.
    client.writeSharedDat(m + "/a.mp3\r\n" + m + "/b.mp3\r\n" + m + "/c.txt\r\n");
    QVERIFY(client.connectAndWaitForUpload(fake, 0));
    // The status line reports every listed file, the text file included.
    QVERIFY(client.client.serverLines.contains(u"0: Sharing 3 file(s)"_s));

    // The generic file first, then one 870 for the folder with b.mp3 then a.mp3. A variable
    // bitrate file goes out with bitrate 8; the tone lasts 3 seconds.
    const QByteArray batch = Quoted(LocalPathToWire(m)) +
                             ExpectedEntry("b.mp3", m_mp3.vbr().size(), 8, 44100, 3) +
                             ExpectedEntry("a.mp3", m_mp3.cbr().size(), Mp3Files::CbrBitRate,
                                           Mp3Files::CbrSampleRate, m_mp3.cbrDuration());
    // Two frames in all: the text file's generic frame, and one folder frame holding both MP3
    // entries, b.mp3 before a.mp3.
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0),
             (QList<Frame>{Generic(m + "/c.txt", 5), {MessageType::ShareMpegFolder, batch}}));

    // One row per file; the generic file shows 8, 00:00 and 16000.
    SharesModel& model = client.catalogue->model();
    // The generic file's row comes first, then the MP3 rows in the same order as their batch.
    QCOMPARE(RowNames(client), (QList<QByteArray>{"c.txt", "b.mp3", "a.mp3"}));
    // Reads every column of one row as display text.
    const auto cells = [&](int row) {
        QStringList out;
        for (int column = 0; column < SharesModel::ColumnCount; ++column)
            out.append(model.index(row, column).data().toString());
        return out;
    };
    const QString folder = QFile::decodeName(m) + u'/';
    // Size is shown in whole KB, so 5 bytes / 1024 shows 0; the folder column ends with a slash.
    QCOMPARE(cells(0), (QStringList{u"c.txt"_s, u"0"_s, u"8"_s, u"00:00"_s, u"16000"_s, folder}));
    // The CBR file's size column is its byte size divided by 1024, rounded down by integer
    // division.
    QCOMPARE(cells(2), (QStringList{u"a.mp3"_s, QString::number(m_mp3.cbr().size() / 1024),
                                    u"128"_s, u"00:03"_s, u"44100"_s, folder}));
    // The VBR file shows bitrate 8 in the view too, as on the wire.
    QCOMPARE(cells(1).at(SharesModel::BitrateColumn), u"8"_s);
    QCOMPARE(model.statusText(), u"Sharing: 3 file(s), 0.00 GB"_s);

    // The last connection going empties the view with its totals; the list stays.
    client.client.servers->disconnectByUser(0);
    QVERIFY(client.client.waitForNoRecord(0));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.statusText(), u"Sharing: 0 file(s), 0.00 GB"_s);
    // The three entries read from shared.dat are still in the list after the rows go.
    QCOMPARE(client.catalogue->list().count(), 3);
}

void TestShareFlow::uploadGroups_data()
{
    // Files: "folder/name=content" with content cbr, five (5 bytes of MP3 name), empty, text
    // (5 bytes), or missing (listed in shared.dat, not on disk).
    QTest::addColumn<QStringList>("files");
    // Expected frames: "10300 folder/name" or "870 folder: name name ...".
    QTest::addColumn<QStringList>("frames");
    // Number of rows the shares model should end with.
    QTest::addColumn<int>("rows");

    // Announced from the end of the list: d.mp3 in A, then c.mp3 from the sub-folder, which closes
    // A's batch, so a.mp3 needs a second frame for A.
    QTest::newRow("a sub-folder's file splits its parent's group")
        << QStringList{u"A/a.mp3=cbr"_s, u"A/b/c.mp3=cbr"_s, u"A/d.mp3=cbr"_s}
        << QStringList{u"870 A: d.mp3"_s, u"870 A/b: c.mp3"_s, u"870 A: a.mp3"_s} << 3;
    // b.txt goes out before z.txt even though z.txt is written first in shared.dat.
    QTest::newRow("generic files first, in list order")
        << QStringList{u"M/z.txt=text"_s, u"M/a.mp3=cbr"_s, u"M/b.txt=text"_s}
        << QStringList{u"10300 M/b.txt"_s, u"10300 M/z.txt"_s, u"870 M: a.mp3"_s} << 3;
    // Only the first 5 bytes of the CBR fixture are written: no frame and no row for either file.
    QTest::newRow("MP3 files of 5 bytes send no 870")
        << QStringList{u"M/a.mp3=five"_s, u"M/b.mp3=five"_s} << QStringList{} << 0;
    QTest::newRow("a text file of 0 bytes is neither announced nor shown")
        << QStringList{u"M/e.txt=empty"_s, u"M/a.mp3=cbr"_s} << QStringList{u"870 M: a.mp3"_s} << 1;
    // A missing entry gets neither a frame nor a row, and does not break the folder's batch.
    QTest::newRow("missing files are skipped")
        << QStringList{u"M/gone.txt=missing"_s, u"M/gone.mp3=missing"_s, u"M/a.mp3=cbr"_s}
        << QStringList{u"870 M: a.mp3"_s} << 1;
    // The unknown extension gets no frame of any kind here and no row; only a.mp3 is announced.
    QTest::newRow("a file without a kind is not taken for MP3")
        << QStringList{u"M/x.zzqqx=text"_s, u"M/a.mp3=cbr"_s} << QStringList{u"870 M: a.mp3"_s}
        << 1;
}

void TestShareFlow::uploadGroups()
{
    REQUIRE_MP3();
    QFETCH(QStringList, files);
    QFETCH(QStringList, frames);
    QFETCH(int, rows);

    FilesDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QByteArray sharedDat;
    QHash<QByteArray, qint64> sizes;
    // Each entry is "relative path=content"; everything after the first '=' is the content word.
    for (const QString& setup : std::as_const(files)) {
        const QByteArray rel = setup.section(u'=', 0, 0).toUtf8();
        const QString content = setup.section(u'=', 1);
        const QByteArray path = root + '/' + rel;
        QByteArray bytes;
        // Content words not matched below, such as "empty", leave bytes empty, so a 0-byte file is
        // written.
        if (content == u"cbr")
            bytes = m_mp3.cbr();
        else if (content == u"five")
            bytes = m_mp3.cbr().left(5);
        else if (content == u"text")
            bytes = "hello";
        // "missing" writes nothing, but the path is still put in shared.dat and its size is
        // recorded as 0.
        if (content != u"missing")
            QVERIFY(WriteNative(path, bytes));
        sizes.insert(rel, bytes.size());
        sharedDat += path + "\r\n";
    }

    FakeServer fake;
    ShareClient client({fake.port()});
    client.writeSharedDat(sharedDat);
    QVERIFY(client.connectAndWaitForUpload(fake, 0));

    QList<Frame> expected;
    // Rebuilds each expected frame from its short form in the data table.
    for (const QString& frame : std::as_const(frames)) {
        if (frame.startsWith(u"10300 ")) {
            // mid(6) drops the "10300 " prefix, leaving the relative path used as the key into
            // sizes.
            const QByteArray rel = frame.mid(6).toUtf8();
            expected.append(Generic(root + '/' + rel, sizes.value(rel)));
            continue;
        }
        // mid(4) drops "870 "; the folder is what precedes ':'. For example, "870 A/b: c.mp3"
        // gives folder "A/b" and names ["c.mp3"].
        const QByteArray folder = frame.mid(4).section(u':', 0, 0).toUtf8();
        QByteArray batch = Quoted(LocalPathToWire(root + '/' + folder));
        // Every name is given the CBR fixture's values, because only "cbr" files are expected in
        // batches in the data table.
        for (const QString& name : frame.section(u": "_s, 1).split(u' '))
            batch += ExpectedEntry(name.toUtf8(), m_mp3.cbr().size(), Mp3Files::CbrBitRate,
                                   Mp3Files::CbrSampleRate, m_mp3.cbrDuration());
        expected.append({MessageType::ShareMpegFolder, batch});
    }
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0), expected);
    QCOMPARE(client.catalogue->model().rowCount(), rows);
}

// Sixty long names in one folder, to force the folder's entries over several frames.
void TestShareFlow::uploadBatchSplitting()
{
    REQUIRE_MP3();
    FilesDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/Many";
    QByteArray sharedDat;
    QList<QByteArray> names;
    for (int i = 0; i < 60; ++i) {
        // Each name is "track " + a number from 100 to 159, then 30 'x' characters, then ".mp3".
        const QByteArray name =
            "track " + QByteArray::number(100 + i) + QByteArray(30, 'x') + ".mp3";
        QVERIFY(WriteNative(folder + '/' + name, m_mp3.cbr()));
        sharedDat += folder + '/' + name + "\r\n";
        names.prepend(name); // announced last first
    }
    FakeServer fake;
    ShareClient client({fake.port()});
    client.writeSharedDat(sharedDat);
    QVERIFY(client.connectAndWaitForUpload(fake, 0));

    const QByteArray head = Quoted(LocalPathToWire(folder));
    QList<QByteArray> entries;
    for (const QByteArray& name : std::as_const(names))
        entries.append(ExpectedEntry(name, m_mp3.cbr().size(), Mp3Files::CbrBitRate,
                                     Mp3Files::CbrSampleRate, m_mp3.cbrDuration()));
    // Only the order and packing of entries are checked; the exact split points are not fixed
    // here.
    const QList<Frame> frames = ShareFramesSoFar(fake, client, 0, 0);
    // More than one frame shows the batch was split at all.
    QVERIFY(frames.size() > 1);
    qsizetype next = 0;
    for (const Frame& frame : frames) {
        QCOMPARE(frame.type, quint32(MessageType::ShareMpegFolder));
        // 2044 is the largest payload size this test accepts for one frame.
        QVERIFY(frame.payload.size() <= 2044);
        // Each batch repeats the quoted folder head before its entries.
        QVERIFY(frame.payload.startsWith(head));
        QByteArray rest = frame.payload.mid(head.size());
        // Takes expected entries off the front of the payload in order; anything left means an
        // entry was out of order, duplicated or malformed.
        while (!rest.isEmpty() && next < entries.size() && rest.startsWith(entries.at(next)))
            rest.remove(0, entries.at(next++).size());
        QVERIFY(rest.isEmpty());
        // Each batch but the last went out because the next entry would not fit.
        if (next < entries.size())
            QVERIFY(frame.payload.size() + entries.at(next).size() > 2044);
    }
    // Every entry went out exactly once over all the batches.
    QCOMPARE(next, entries.size());
}

void TestShareFlow::uploadStopsOnDisconnect()
{
    REQUIRE_MP3();
    FilesDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/M";
    QByteArray sharedDat;
    // Six MP3 files f0..f5 and one text file, all in one folder.
    for (int i = 0; i < 6; ++i) {
        const QByteArray path = folder + "/f" + QByteArray::number(i) + ".mp3";
        QVERIFY(WriteNative(path, m_mp3.cbr()));
        sharedDat += path + "\r\n";
    }
    QVERIFY(WriteNative(folder + "/t.txt", "hello"));
    sharedDat += folder + "/t.txt\r\n";

    FakeServer fake;
    ShareClient client({fake.port()});
    client.writeSharedDat(sharedDat);
    // The connection ends while the third MP3 file (f3, counting down from f5) is next.
    QList<QByteArray> inspected;
    // The hook runs on the upload worker for each file it inspects; on f3 it has the main thread
    // drop server 0 and waits for that to finish before returning.
    client.uploads->setFileHookForTests([&](const QByteArray& path) {
        inspected.append(PathFileName(path));
        if (path.endsWith("/f3.mp3")) {
            OnMainThread(client.client.servers, [&] {
                client.client.servers->DisconnectServer(client.client.servers->FindServer(0),
                                                        u"Not connected"_s);
            });
        }
    });
    // Created before login so that an early uploadFinished is not missed.
    QSignalSpy finished(client.uploads, &ShareUploads::uploadFinished);
    QVERIFY(client.client.connectAndLogin(fake, 0));
    // The signal may already have fired before waiting starts, so the count is checked first.
    QVERIFY(finished.count() > 0 || finished.wait(WaitMs));
    QVERIFY(fake.waitForDisconnected(0));

    // The worker stopped before the next file; the half-built batch never went out (and what
    // was not yet written when the connection ended is dropped with it).
    QCOMPARE(inspected, (QList<QByteArray>{"t.txt", "f5.mp3", "f4.mp3", "f3.mp3"}));
    // f5, f4 and f3 were gathered into a batch that was never sent, so no folder frame reached the
    // server.
    for (const Frame& frame : fake.frames(0))
        QVERIFY(frame.type != quint32(MessageType::ShareMpegFolder));
    QVERIFY(!client.uploads->isUploading(0));
}

void TestShareFlow::uploadToTwoServers()
{
    REQUIRE_MP3();
    FilesDir dir;
    const QByteArray m = QFile::encodeName(dir.path()) + "/M";
    QVERIFY(WriteNative(m + "/a.mp3", m_mp3.cbr()));
    QVERIFY(WriteNative(m + "/t.txt", "hello"));
    FakeServer one;
    FakeServer two;
    ShareClient client({one.port(), two.port()});
    client.writeSharedDat(m + "/a.mp3\r\n" + m + "/t.txt\r\n");
    QVERIFY(client.connectAndWaitForUpload(one, 0));
    QVERIFY(client.connectAndWaitForUpload(two, 1));

    // Both servers must get exactly the same frames.
    const QList<Frame> expected{
        Generic(m + "/t.txt", 5),
        {MessageType::ShareMpegFolder,
         Quoted(LocalPathToWire(m)) +
             ExpectedEntry("a.mp3", m_mp3.cbr().size(), 128, 44100, m_mp3.cbrDuration())}};
    QCOMPARE(ShareFramesSoFar(one, client, 0, 0), expected);
    // Index 1 names the second server's connection.
    QCOMPARE(ShareFramesSoFar(two, client, 1, 0), expected);
    // Each file shows once, however many servers it was announced to.
    QCOMPARE(RowNames(client), (QList<QByteArray>{"t.txt", "a.mp3"}));
}

void TestShareFlow::shutdownWhileWorking_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("scan");
    QTest::newRow("upload after login") << true << false;
    QTest::newRow("folder scan") << false << true;
    QTest::newRow("upload and scan side by side") << true << true;
}

// The program closes while the workers are busy, and its event loop then runs what was queued
// meanwhile: the workers' ends must find nothing of theirs freed (the sanitizer build reports
// it otherwise), and nothing of the stopped work goes out any more.
void TestShareFlow::shutdownWhileWorking()
{
    QFETCH(bool, upload);
    QFETCH(bool, scan);
    FilesDir dir;
    QByteArray sharedDat;
    // Fifty 1-byte text files, so each worker has work left when it is held.
    for (int i = 0; i < 50; ++i) {
        const QByteArray path = dir.native() + "/f" + QByteArray::number(i) + ".txt";
        QVERIFY(WriteNative(path, "x"));
        sharedDat += path + "\r\n";
    }
    FakeServer fake;
    ShareClient client({fake.port()});
    // With upload false shared.dat is empty, so there is nothing to upload after login.
    client.writeSharedDat(upload ? sharedDat : QByteArray());
    // Each worker waits at its first file until the program closes.
    QSemaphore reached;
    QSemaphore goOn;
    const ReleaseAtExit release{goOn};
    // Each call makes a hook with its own counter, so the upload and scan workers each block once,
    // at their first file; the shared_ptr keeps that counter alive in every copy of the hook.
    const auto waitAtFirstFile = [&reached, &goOn] {
        return [&reached, &goOn, calls = std::make_shared<std::atomic_int>(0)](const QByteArray&) {
            // fetch_add returns the old value, so only the first call sees 0.
            if (calls->fetch_add(1) == 0) {
                reached.release();
                goOn.acquire();
            }
        };
    };
    client.uploads->setFileHookForTests(waitAtFirstFile());
    client.scanner->setFileHookForTests(waitAtFirstFile());
    QSignalSpy uploadEnds(client.uploads, &ShareUploads::uploadFinished);
    QSignalSpy scanEnds(client.scanner, &ShareScanner::scanFinished);

    QVERIFY(client.client.connectAndLogin(fake, 0));
    if (scan)
        client.scanner->start({{dir.path()}, true, ShareClient::AllKinds()});
    // One permit per worker that should be running: 0, 1 or 2 in all.
    QVERIFY(reached.tryAcquire(int(upload) + int(scan), WaitMs));
    QCOMPARE(client.uploads->isUploading(0), upload);
    QCOMPARE(client.scanner->isScanning(), scan);
    // Lets the held workers go on before the close, so the close has to handle workers that are
    // still running.
    goOn.release(1000);

    // The sharing part of the program's close, in its order.
    client.scanner->shutdown();
    client.uploads->stopAll();
    QCOMPARE(scanEnds.count(), int(scan));
    QVERIFY(!client.uploads->isUploading(0));

    // Delivers what the workers queued meanwhile, then runs deferred deletes, as the program's
    // event loop would after the close.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Frames seen after the close; a second round of events must add none.
    const qsizetype atClose = ShareFramesSoFar(fake, client, 0, 0).size();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0).size(), atClose);
    // A stopped upload never reports that it finished.
    QVERIFY(uploadEnds.isEmpty());
    QCOMPARE(scanEnds.count(), int(scan));
    QVERIFY(!client.scanner->isScanning());
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);
}

// The whole core's close (every module's steps, the disconnect included) while an upload after
// login holds at its first file; then the event loop runs, and the core goes.
void TestShareFlow::coreShutdownWhileUploading()
{
    FilesDir dir;
    QByteArray sharedDat;
    for (int i = 0; i < 20; ++i) {
        const QByteArray path = dir.native() + "/f" + QByteArray::number(i) + ".txt";
        QVERIFY(WriteNative(path, "x"));
        sharedDat += path + "\r\n";
    }
    FakeServer fake;
    ShareClient client({fake.port()});
    client.writeSharedDat(sharedDat);
    QSemaphore reached;
    QSemaphore goOn;
    const ReleaseAtExit release{goOn};
    // Unlike the hook above, this one blocks on every file; the 1000 permits from goOn let the
    // remaining files through.
    client.uploads->setFileHookForTests([&reached, &goOn](const QByteArray&) {
        reached.release();
        goOn.acquire();
    });
    QSignalSpy uploadEnds(client.uploads, &ShareUploads::uploadFinished);
    QVERIFY(client.client.connectAndLogin(fake, 0));
    // Holds until the upload worker is at its first file.
    QVERIFY(reached.tryAcquire(1, WaitMs));

    goOn.release(1000);
    // Released just before the core's shutdown, so the worker goes on while the core closes.
    client.client.core->shutdown();
    QVERIFY(client.client.core->isShutDown());
    QVERIFY(!client.uploads->isUploading(0));
    // The core's close removed every server.
    QCOMPARE(client.client.servers->ServerCount(), 0);
    // Runs the event loop briefly so the worker's queued results are delivered before deferred
    // deletes.
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(uploadEnds.isEmpty());
    QVERIFY(fake.waitForDisconnected(0));
}

// ---------------------------------------------------------------------------------------------
// Folder scan

void TestShareFlow::scanAnnouncesAndLists()
{
    REQUIRE_MP3();
    FilesDir dir;
    const QByteArray f = QFile::encodeName(dir.path()) + "/F";
    QVERIFY(WriteNative(f + "/a.txt", "aaa"));
    QVERIFY(WriteNative(f + "/b.txt", "bbbbbb"));
    QVERIFY(WriteNative(f + "/c.mp3", m_mp3.cbr()));
    FakeServer fake;
    ShareClient client({fake.port()});
    // No shared.dat, so the upload after login sends nothing before the scan.
    QVERIFY(client.connectAndWaitForUpload(fake, 0));

    QSignalSpy captions(client.scanner, &ShareScanner::buttonCaptionChanged);
    QVERIFY(client.scan({QFile::decodeName(f)}));
    // Two caption changes, the first to "Stop", then back when the scan ends.
    QCOMPARE(captions.count(), 2);
    QCOMPARE(captions.at(0).at(0).toString(), u"Stop"_s);
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);

    const Frame mp3Batch{MessageType::ShareMpegFolder,
                         Quoted(LocalPathToWire(f)) + ExpectedEntry("c.mp3", m_mp3.cbr().size(),
                                                                    128, 44100,
                                                                    m_mp3.cbrDuration())};
    // Text files go first in list order, then the folder's MP3 batch.
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0),
             (QList<Frame>{Generic(f + "/a.txt", 3), Generic(f + "/b.txt", 6), mp3Batch}));
    const QList<QByteArray> all = Prefixed(f, {"a.txt", "b.txt", "c.mp3"});
    QCOMPARE(client.catalogue->list().entries(), all);
    // After a scan only the MP3 file gets a row; the text files are listed but have no row.
    QCOMPARE(RowNames(client), QList<QByteArray>{"c.mp3"});
    // shared.dat holds the sorted list, CRLF after each entry.
    QCOMPARE(client.sharedDat(), all.join("\r\n") + "\r\n");

    // Re-scan after c.mp3 went: its row goes with a 102; a.txt and b.txt have no row, so they
    // are announced again, and stay listed.
    QVERIFY(QFile::remove(QFile::decodeName(f + "/c.mp3")));
    const qsizetype before = ShareFramesSoFar(fake, client, 0, 0).size();
    QVERIFY(client.scan({QFile::decodeName(f)}));
    // The unshare for c.mp3's row comes first, then the generic frames for the text files again,
    // since they have no rows.
    QCOMPARE(
        ShareFramesSoFar(fake, client, 0, 0).mid(before),
        (QList<Frame>{Unshared(f + "/c.mp3"), Generic(f + "/a.txt", 3), Generic(f + "/b.txt", 6)}));
    QCOMPARE(client.catalogue->list().entries(), Prefixed(f, {"a.txt", "b.txt"}));
    QCOMPARE(client.catalogue->model().rowCount(), 0);
    QCOMPARE(client.sharedDat(), Prefixed(f, {"a.txt", "b.txt"}).join("\r\n") + "\r\n");
}

void TestShareFlow::scanFindingNothing_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected: 110, everything emptied, shared.dat removed") << true;
    QTest::newRow("not connected: nothing changes, shared.dat written again") << false;
}

void TestShareFlow::scanFindingNothing()
{
    QFETCH(bool, connected);
    FilesDir dir;
    const QByteArray t = QFile::encodeName(dir.path()) + "/t.txt";
    QVERIFY(WriteNative(t, "hello"));
    FakeServer fake;
    ShareClient client({fake.port()});
    // The list as saved, to compare with shared.dat after a scan that is not connected.
    const QByteArray saved = t + "\r\n";
    client.writeSharedDat(saved);
    if (connected) {
        QVERIFY(client.connectAndWaitForUpload(fake, 0));
        QCOMPARE(client.catalogue->model().rowCount(), 1);
    }
    // Every folder removed in the dialog, then OK.
    QVERIFY(client.scan({}));
    if (connected) {
        // The generic frame is from the upload after login; the scan adds an UnshareAll with an
        // empty payload.
        QCOMPARE(ShareFramesSoFar(fake, client, 0, 0),
                 (QList<Frame>{Generic(t, 5), {MessageType::UnshareAll, {}}}));
        QCOMPARE(client.catalogue->model().rowCount(), 0);
        QCOMPARE(client.catalogue->model().statusText(), u"Sharing: 0 file(s), 0 GB"_s);
        QVERIFY(client.catalogue->list().isEmpty());
        // With nothing left to share, shared.dat is removed rather than written empty.
        QVERIFY(!client.sharedDatExists());
    } else {
        // Without a connection the list and shared.dat are as they were before the scan.
        QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{t});
        QCOMPARE(client.sharedDat(), saved);
    }
}

void TestShareFlow::scanChoices_data()
{
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QByteArrayList>("kinds");
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::addColumn<QList<QByteArray>>("rows");

    // All kinds the dialog can offer.
    const QByteArrayList all = ShareClient::AllKinds();
    // album.mp3 is a folder: found by its name, listed, never announced.
    QTest::newRow("every kind, sub-folders")
        << true << all << QList<QByteArray>{"album.mp3",    "pic.png", "sub/deep.mp3",
                                            "sub/deep.txt", "top.mp3", "top.txt"}
        << QList<QByteArray>{"top.mp3", "deep.mp3"};
    QTest::newRow("no sub-folders: a folder with a wanted name is still listed")
        << false << all << QList<QByteArray>{"album.mp3", "pic.png", "top.mp3", "top.txt"}
        << QList<QByteArray>{"top.mp3"};
    // The album.mp3 folder is still listed under audio only, by its name alone.
    QTest::newRow("audio only") << true << QByteArrayList{"audio"}
                                << QList<QByteArray>{"album.mp3", "sub/deep.mp3", "top.mp3"}
                                << QList<QByteArray>{"top.mp3", "deep.mp3"};
    // pic.png is listed but gets no row.
    QTest::newRow("image only") << true << QByteArrayList{"image"} << QList<QByteArray>{"pic.png"}
                                << QList<QByteArray>{};
    QTest::newRow("no kind chosen")
        << true << QByteArrayList{} << QList<QByteArray>{} << QList<QByteArray>{};
}

void TestShareFlow::scanChoices()
{
    REQUIRE_MP3();
    QFETCH(bool, subfolders);
    QFETCH(QByteArrayList, kinds);
    QFETCH(QList<QByteArray>, listed);
    QFETCH(QList<QByteArray>, rows);

    FilesDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(WriteNative(root + "/top.txt", "t"));
    QVERIFY(WriteNative(root + "/top.mp3", m_mp3.cbr()));
    QVERIFY(WriteNative(root + "/pic.png", "png"));
    QVERIFY(WriteNative(root + "/sub/deep.txt", "d"));
    QVERIFY(WriteNative(root + "/sub/deep.mp3", m_mp3.cbr()));
    // Hidden entries, none of which any case expects to be listed.
    QVERIFY(WriteNative(root + "/.hidden.txt", "h"));
    QVERIFY(WriteNative(root + "/.hidden.mp3", m_mp3.cbr()));
    QVERIFY(WriteNative(root + "/.dot/in.txt", "i"));
    // A folder named like an MP3 file.
    QVERIFY(QDir().mkpath(dir.filePath(u"album.mp3"_s)));

    // No servers at all: the scan lists and saves without any connection.
    ShareClient client({});
    QVERIFY(client.scan({dir.path()}, subfolders, kinds));
    QCOMPARE(client.catalogue->list().entries(), Prefixed(root, listed));
    QCOMPARE(RowNames(client), rows);
}

void TestShareFlow::stopDuringWalk()
{
    FilesDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    for (int i = 0; i < 20; ++i)
        QVERIFY(WriteNative(root + "/f" + QByteArray::number(i) + ".txt", "x"));
    // old.txt is never created on disk; it only stands in shared.dat.
    const QByteArray old = QFile::encodeName(dir.path()) + "/old.txt";
    FakeServer fake;
    ShareClient client({fake.port()});
    client.writeSharedDat(old + "\r\n");
    QVERIFY(client.client.connectAndLogin(fake, 0));

    // "Stop" is pressed while the walk looks at its second entry.
    int entries = 0;
    // The hook blocks the walk until stop() has run on the main thread, so the walk sees no third
    // entry.
    client.scanner->setFileHookForTests([&](const QByteArray&) {
        if (++entries == 2)
            OnMainThread(client.scanner, [&] { client.scanner->stop(); });
    });
    QSignalSpy captions(client.scanner, &ShareScanner::buttonCaptionChanged);
    QVERIFY(client.scan({dir.path()}));
    QCOMPARE(entries, 2);
    // Only two changes: "Stop", then the caption goes back as soon as stop() runs.
    QCOMPARE(captions.count(), 2); // "Stop", then back at the press
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);
    // Nothing found was announced or listed; shared.dat was written with the list as it was.
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0), QList<Frame>{});
    QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{old});
    // The list is saved as it was before the stopped scan.
    QCOMPARE(client.sharedDat(), old + "\r\n");
}

void TestShareFlow::scanConfirmedWhileStoppedScanEnds()
{
    FilesDir dir;
    const QByteArray a = dir.native() + "/A";
    const QByteArray b = dir.native() + "/B";
    QVERIFY(WriteNative(a + "/a.txt", "a"));
    QVERIFY(WriteNative(b + "/b.txt", "b"));
    ShareClient client({});
    // The first scan's walk waits at its first entry until the test lets it go on.
    QSemaphore reached;
    QSemaphore goOn;
    // One counter for the whole test, so only the first scan's first entry blocks; every later
    // call passes.
    std::atomic_int calls{0};
    client.scanner->setFileHookForTests([&](const QByteArray&) {
        if (calls.fetch_add(1) == 0) {
            reached.release();
            goOn.acquire();
        }
    });
    // Declared after client, so it is destroyed first and frees a held worker before the client
    // goes.
    const ReleaseAtExit release{goOn};

    QSignalSpy finished(client.scanner, &ShareScanner::scanFinished);
    client.scanner->start({{QFile::decodeName(a)}, true, ShareClient::AllKinds()});
    QVERIFY(reached.tryAcquire(1, 5000));
    // Stopped while the walk is held; the caption goes back at once, before the walk ends.
    client.scanner->stop();
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);
    // Confirmed again before the stopped scan has ended: it runs right after that one.
    client.scanner->start({{QFile::decodeName(b)}, true, ShareClient::AllKinds()});
    QCOMPARE(client.scanner->buttonCaption(), u"Stop"_s);
    goOn.release(1000);
    // Both scans report their end.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, WaitMs);
    // Only the second scan's folder is listed: the stopped first scan left nothing behind.
    QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{b + "/b.txt"});
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);
    QVERIFY(!client.scanner->isScanning());
}

void TestShareFlow::shutdownDuringScan()
{
    FilesDir dir;
    for (int i = 0; i < 50; ++i)
        QVERIFY(WriteNative(dir.native() + "/f" + QByteArray::number(i) + ".txt", "x"));
    // old is one of the files on disk, so the test checks that the stopped scan's finds were not
    // saved.
    const QByteArray old = dir.native() + "/f0.txt";
    ShareClient client({});
    client.writeSharedDat(old + "\r\n");
    QSignalSpy finished(client.scanner, &ShareScanner::scanFinished);
    client.scanner->start({{dir.path()}, true, ShareClient::AllKinds()});
    // The program closes at once: the scan stops, saves the list as it was, and is over when
    // shutdown() returns.
    client.scanner->shutdown();
    // Exactly one scanFinished by the time shutdown() returns.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!client.scanner->isScanning());
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);
    QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{old});
    QCOMPARE(client.sharedDat(), old + "\r\n");
}

void TestShareFlow::scanSkipsWhatCannotBeRead()
{
    REQUIRE_MP3();
    FilesDir dir;
    const QByteArray f = QFile::encodeName(dir.path()) + "/F";
    QVERIFY(WriteNative(f + "/good.txt", "good"));
    QVERIFY(WriteNative(f + "/good.mp3", m_mp3.cbr()));
    QVERIFY(WriteNative(f + "/gone.txt", "gone"));
    QVERIFY(WriteNative(f + "/gone.mp3", m_mp3.cbr()));
    // Named like shared files, but reading them would block or never end.
    QCOMPARE(mkfifo((f + "/fifo.txt").constData(), 0600), 0);
    QCOMPARE(mkfifo((f + "/fifo.mp3").constData(), 0600), 0);
    // A dangling link, and links to the parent (loop) and to the folder itself (self), which the
    // walk must not follow into endless recursion.
    QCOMPARE(symlink("/nonexistent/target", (f + "/dangling.txt").constData()), 0);
    QCOMPARE(symlink("..", (f + "/loop").constData()), 0);
    // 5 GB of nothing named like an MP3 file (a sparse file: no disk space used).
    constexpr qint64 sparseSize = 5'000'000'000;
    QVERIFY(WriteNative(f + "/sparse.mp3", {}));
    // truncate grows the empty file to sparseSize without writing data.
    QCOMPARE(truncate((f + "/sparse.mp3").constData(), sparseSize), 0);
    QCOMPARE(symlink(".", (f + "/self").constData()), 0);

    FakeServer fake;
    ShareClient client({fake.port()});
    QVERIFY(client.client.connectAndLogin(fake, 0));
    // gone.* vanish between the walk and their reading: the second time the hook sees them
    // (the first is the walk's entry).
    QHash<QByteArray, int> seen;
    // The walk's entry is the first call for a path; on the second, the file is unlinked just
    // before it would be read.
    client.scanner->setFileHookForTests([&](const QByteArray& path) {
        if (PathFileName(path).startsWith("gone.") && ++seen[path] == 2)
            unlink(path.constData());
    });
    QVERIFY(client.scan({QFile::decodeName(f)}));

    // Only what could be read is announced. An MP3 file that could not be read is listed but
    // not announced, as a file whose inspection found nothing; the huge empty one is announced
    // with its size and no audio found in it.
    QCOMPARE(
        ShareFramesSoFar(fake, client, 0, 0),
        (QList<Frame>{
            Generic(f + "/good.txt", 4),
            {MessageType::ShareMpegFolder,
             Quoted(LocalPathToWire(f)) + ExpectedEntry("sparse.mp3", sparseSize, 8, 0, 0) +
                 ExpectedEntry("good.mp3", m_mp3.cbr().size(), 128, 44100, m_mp3.cbrDuration())}}));
    // fifo.mp3 and gone.mp3 are listed though not announced; the links and the text files that
    // could not be read are not.
    QCOMPARE(client.catalogue->list().entries(),
             Prefixed(f, {"fifo.mp3", "gone.mp3", "good.mp3", "good.txt", "sparse.mp3"}));
    // Rows only for announced MP3 files, sparse.mp3 before good.mp3.
    QCOMPARE(RowNames(client), (QList<QByteArray>{"sparse.mp3", "good.mp3"}));
}

void TestShareFlow::failedSaveWarns()
{
    FilesDir dir;
    const QByteArray t = QFile::encodeName(dir.path()) + "/t.txt";
    QVERIFY(WriteNative(t, "hello"));
    ShareClient client({});
    // A folder where shared.dat should be: it cannot be replaced by a file.
    QVERIFY(QDir().mkpath(client.sharedDatPath()));
    QVERIFY(client.scan({dir.path()}));
    // Exactly one warning, naming the path that could not be written.
    QCOMPARE(client.client.prompts.texts(RecordingPrompts::Kind::Warning),
             QStringList{u"Cannot save shared files list to "_s + client.sharedDatPath()});
    // The list in memory is kept for later scans and for the peers' requests.
    QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{t});
    QCOMPARE(client.scanner->buttonCaption(), u"Shared Folders"_s);
}

// ---------------------------------------------------------------------------------------------
// Names, Unshare, opening a file

void TestShareFlow::namesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("shared");

    QTest::newRow("spaces") << QByteArray("with  two spaces.mp3") << true;
    QTest::newRow("single quote") << QByteArray("it's here.txt") << true;
    // Valid UTF-8 bytes in the name.
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x99\xab.mp3") << true;
    // Bytes that are not valid UTF-8, which must travel and be saved unchanged.
    QTest::newRow("not UTF-8 (Latin-1 bytes)") << QByteArray("\xe9t\xe9 \xff.txt") << true;
    QTest::newRow("not UTF-8, MP3") << QByteArray("\xff\xfe bytes.mp3") << true;
    QTest::newRow("double quote: cannot travel, not shared")
        << QByteArray("say \"hi\".txt") << false;
    QTest::newRow("backslash: the wire's separator, not shared") << QByteArray("a\\b.mp3") << false;
}

void TestShareFlow::namesRoundTrip()
{
    REQUIRE_MP3();
    QFETCH(QByteArray, name);
    QFETCH(bool, shared);
    // Whether the name is MP3 decides both the fixture written and the frame expected.
    const bool mp3 = IsMpegAudioPath(name);

    FilesDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/Music";
    const QByteArray path = folder + '/' + name;
    QVERIFY(WriteNative(path, mp3 ? m_mp3.cbr() : QByteArray("hello")));
    const Frame announced =
        mp3 ? Frame{MessageType::ShareMpegFolder,
                    Quoted(LocalPathToWire(folder)) +
                        ExpectedEntry(name, m_mp3.cbr().size(), 128, 44100, m_mp3.cbrDuration())}
            : Generic(path, 5);

    // Scan: announced byte for byte and saved byte for byte.
    QByteArray sharedDat;
    {
        FakeServer fake;
        ShareClient client({fake.port()});
        QVERIFY(client.client.connectAndLogin(fake, 0));
        QVERIFY(client.scan({QFile::decodeName(folder)}));
        // A scan that finds nothing tells the server so.
        const QList<Frame> expected =
            shared ? QList<Frame>{announced} : QList<Frame>{{MessageType::UnshareAll, {}}};
        QCOMPARE(ShareFramesSoFar(fake, client, 0, 0), expected);
        sharedDat = client.sharedDat();
        // The unshared name leaves shared.dat empty.
        QCOMPARE(sharedDat, shared ? path + "\r\n" : QByteArray());
    }
    if (!shared)
        return;

    // Restart with that shared.dat: the upload after login announces the same bytes.
    FakeServer fake;
    ShareClient client({fake.port()});
    client.writeSharedDat(sharedDat);
    // The list is read from shared.dat before any connection.
    QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{path});
    QVERIFY(client.connectAndWaitForUpload(fake, 0));
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0), QList<Frame>{announced});
    QCOMPARE(client.rowPaths(), QList<QByteArray>{path});
    // The file column shows the name through WireToDisplay.
    QCOMPARE(client.catalogue->model().index(0, SharesModel::FileColumn).data().toString(),
             WireToDisplay(name));

    // Unshare: the same bytes again.
    client.catalogue->Unshare({0});
    QCOMPARE(ShareFramesSoFar(fake, client, 0, 0), (QList<Frame>{announced, Unshared(path)}));
    QVERIFY(client.catalogue->list().isEmpty());
}

void TestShareFlow::unshare_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("no connection: only rows and list entries go") << 0;
    QTest::newRow("one connection") << 1;
    QTest::newRow("two connections") << 2;
}

void TestShareFlow::unshare()
{
    REQUIRE_MP3();
    QFETCH(int, connections);
    FilesDir dir;
    const QByteArray m = QFile::encodeName(dir.path()) + "/M";
    // Four CBR files in one folder.
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        QVERIFY(WriteNative(m + '/' + name, m_mp3.cbr()));

    FakeServer one;
    FakeServer two;
    ShareClient client({one.port(), two.port()});
    // Scanned before any connection, so the list is in place before each login's upload.
    QVERIFY(client.scan({QFile::decodeName(m)}));
    // Rows run from the end of the sorted list.
    QCOMPARE(RowNames(client), (QList<QByteArray>{"d.mp3", "c.mp3", "b.mp3", "a.mp3"}));
    QList<FakeServer*> fakes{&one, &two};
    // Keeps only the servers this case connects to.
    fakes.resize(connections);
    QList<qsizetype> before;
    for (int i = 0; i < connections; ++i) {
        QVERIFY(client.connectAndWaitForUpload(*fakes[i], i));
        // Frames so far, so only what Unshare adds is compared below.
        before.append(ShareFramesSoFar(*fakes[i], client, i, 0).size());
    }

    // Three rows selected, in the order a, d, c.
    client.catalogue->Unshare({3, 0, 1});
    const QList<Frame> expected{Unshared(m + "/a.mp3"), Unshared(m + "/d.mp3"),
                                Unshared(m + "/c.mp3")};
    for (int i = 0; i < connections; ++i)
        QCOMPARE(ShareFramesSoFar(*fakes[i], client, i, 0).mid(before[i]), expected);
    QCOMPARE(RowNames(client), QList<QByteArray>{"b.mp3"});
    QCOMPARE(client.catalogue->list().entries(), QList<QByteArray>{m + "/b.mp3"});
    // shared.dat changes at the end of the next scan only.
    QCOMPARE(client.sharedDat(),
             Prefixed(m, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}).join("\r\n") + "\r\n");
}

void TestShareFlow::openFile()
{
    ShareClient client({});
    // A row made from a path with a high byte, a space, '#' and '%'.
    client.catalogue->model().addRows(
        {ShareRow::fromPath("/music/\xff b#1%.mp3", 4096, 128, 1, 44100)}, true);
    client.catalogue->openFile(0);
    // A row index past the end opens nothing and asks nothing.
    client.catalogue->openFile(5); // no such row: nothing
    // Each of those characters is percent-escaped in the file URL handed to the desktop prompt.
    QCOMPARE(client.client.prompts.texts(RecordingPrompts::Kind::OpenWithDesktop),
             QStringList{u"file:///music/%FF%20b%231%25.mp3"_s});
}
