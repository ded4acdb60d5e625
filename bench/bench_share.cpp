/*
 * Measures sharing a generated library of 20,000 files. MakeLibrary writes 400 folders of MP3 and
 * text files. One session logs a ShareCore in to a fake server, scans the library and then scans
 * it again. A second session, with a new core and fake server over the same start directory, times
 * the upload after login. Drain makes each figure cover everything sent: it sends a marker frame
 * and waits until that frame is the last one received, and ShareFrameCount then counts the frames
 * of interest.
 */
#include "bench/bench_share.h"

#include "bench/benchapp.h"
#include "bench/stallwatch.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharescanner.h"
#include "sharing/shareuploads.h"
#include "sharing/sharingmodule.h"
#include "tests/sharing/mp3fixtures.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int TopFolders = 20;
constexpr int SubFoldersEach = 19; // 20 + 20 * 19 = 400 folders
constexpr int FilesPerFolder = 50; // half MP3: 400 * 50 = 20,000 files

// The program's connection and sharing modules over one fake server (without the widgets; a
// sorting proxy stands in for the view's).
struct ShareCore {
    // The proxy sorts the catalogue model on its file column by RawValueRole, so each catalogue
    // change is sorted as it would be for a shown view.
    ShareCore(const QString& startDirectory, quint16 port)
    {
        StartDirectory::writeServersDat(startDirectory, StartDirectory::localServerDat(port));
        StartDirectory::writeSettings(startDirectory,
                                      {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
        connection = std::make_unique<ConnectionModule>(ConnectionOptions{startDirectory}, prompts);
        sharing = std::make_unique<SharingModule>(*connection);
        // These pointers reach into the two modules and are valid only while connection and
        // sharing live.
        list = &connection->serverList();
        servers = &connection->servers();
        catalogue = &sharing->catalogue();
        uploads = &sharing->uploads();
        scanner = &sharing->scanner();
        proxy.setSourceModel(&catalogue->model());
        proxy.setSortRole(SharesModel::RawValueRole);
        proxy.sort(SharesModel::FileColumn);
    }
    ~ShareCore()
    {
        // Sharing goes first because it was built from the connection module.
        sharing.reset();
        connection.reset();
    }

    RecordingPrompts prompts;
    std::unique_ptr<ConnectionModule> connection;
    std::unique_ptr<SharingModule> sharing;
    ServerListModel* list = nullptr;
    TServers* servers = nullptr;
    SharedCatalogue* catalogue = nullptr;
    ShareUploads* uploads = nullptr;
    ShareScanner* scanner = nullptr;
    QSortFilterProxyModel proxy;
};

// A small MP3 file: one second of a tone from lame, or a run of hand-made frames (MPEG-1
// Layer III, 32 kbit/s, 32 kHz, mono: 144 bytes each) when lame is missing.
QByteArray SmallMp3(const QString& scratch)
{
    // An empty path means lame is absent. A failed tone, a non-empty result from Encode or an
    // unreadable output also falls through to the hand-made frames.
    const QString lame = Mp3Fixtures::LamePath();
    if (!lame.isEmpty()) {
        const QString wav = QDir(scratch).filePath(u"tone.wav"_s);
        const QString mp3 = QDir(scratch).filePath(u"tone.mp3"_s);
        if (Mp3Fixtures::WriteToneWav(wav, 22050, 1, 22050) &&
            Mp3Fixtures::Encode(lame, wav, mp3, {u"-b"_s, u"32"_s, u"-m"_s, u"m"_s}).isEmpty()) {
            QFile file(mp3);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
    }
    // The fallback is 30 copies of one 144-byte frame, 4,320 bytes, each with four set bytes
    // followed by zeros.
    QByteArray frame(144, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x18);
    frame[3] = char(0xC0);
    return frame.repeated(30);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure; the file closes when it leaves scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 400 folders, two levels deep; each with 25 MP3 files and 25 text files.
bool MakeLibrary(const QString& root, const QByteArray& mp3)
{
    const QByteArray text(600, 't');
    QDir dir(root);
    for (int top = 0; top < TopFolders; ++top) {
        // Names are zero-padded to two digits: top 3 and sub 7 give "Artist 03/Album 07", next to
        // the plain "Artist 03".
        const QString topName = u"Artist %1"_s.arg(top, 2, 10, QLatin1Char('0'));
        QStringList folders{topName};
        for (int sub = 0; sub < SubFoldersEach; ++sub)
            folders.append(topName + u"/Album %1"_s.arg(sub, 2, 10, QLatin1Char('0')));
        for (const QString& folder : std::as_const(folders)) {
            // mkpath also creates the parent folder. The first folder or file that fails ends the
            // whole build with false.
            if (!dir.mkpath(folder))
                return false;
            for (int i = 0; i < FilesPerFolder / 2; ++i) {
                // Both %1 take the same padded number: i = 4 gives "04 - Track title number 04",
                // written once as .mp3 and once as .txt.
                const QString base = dir.filePath(
                    folder + u"/%1 - Track title number %1"_s.arg(i, 2, 10, QLatin1Char('0')));
                if (!WriteFile(base + u".mp3"_s, mp3) || !WriteFile(base + u".txt"_s, text))
                    return false;
            }
        }
    }
    return true;
}

// Counts the frames of the four listed types on one connection, and counts those of type 870 alone
// through batches. batches is reset first and must not be null.
int ShareFrameCount(const FakeServer& fake, int connection, int* batches)
{
    int count = 0;
    *batches = 0;
    for (const Frame& frame : fake.frames(connection)) {
        if (frame.type == 10300 || frame.type == 870 || frame.type == 102 || frame.type == 110)
            ++count;
        if (frame.type == 870)
            ++*batches;
    }
    return count;
}

// Waits until the fake has everything sent so far (a marker frame goes last).
bool Drain(ShareCore& core, FakeServer& fake, StallWatch& watch)
{
    // The marker is queued after every earlier frame, so seeing it last shows all of them arrived.
    // The same watch goes on recording stalls, for up to 120 seconds.
    core.servers->SendToServer(0, 751, {"marker"});
    return watch.runUntil(
        [&] {
            const QList<Frame> frames = fake.frames(0);
            return !frames.isEmpty() && frames.constLast().type == 751;
        },
        120000);
}

bool Login(ShareCore& core, FakeServer& fake)
{
    fake.setAutoReply(2, {Frame{3, "anon@127.0.0.1"}});
    core.servers->connectByUser(0);
    StallWatch watch;
    // Login waits until the server list shows Connected, for up to 10 seconds.
    return watch.runUntil(
        [&] { return core.list->cell(0, ServerListModel::StatusColumn) == u"Connected"_s; }, 10000);
}

} // namespace

void benchShare()
{
    const std::unique_ptr<QGuiApplication> app = EnsureApplication<QGuiApplication>();

    QTemporaryDir scratch;
    QTemporaryDir library;
    const QByteArray mp3 = SmallMp3(scratch.path());
    QElapsedTimer making;
    making.start();
    if (!MakeLibrary(library.path(), mp3)) {
        std::printf("share: cannot write the generated files\n");
        return;
    }
    // (20 + 20 × 19) × 50 = 20,000 files, half of them MP3, in 400 folders.
    const int files = (TopFolders + TopFolders * SubFoldersEach) * FilesPerFolder;
    std::printf("share setup: %d files (%d MP3 of %lld bytes) in %d folders written in %.1f s\n",
                files, files / 2, qint64(mp3.size()), TopFolders * (SubFoldersEach + 1),
                double(making.elapsed()) / 1000.0);

    // The scan, while connected.
    QTemporaryDir start;
    {
        // This scope ends the first core and fake server before the upload session builds new ones
        // over the same start directory.
        FakeServer fake;
        ShareCore core(start.path(), fake.port());
        if (!Login(core, fake)) {
            std::printf("share scan: LOGIN FAILED\n");
            return;
        }
        bool finished = false;
        // The handler is connected before start, so a quick scanFinished is not missed.
        QObject::connect(core.scanner, &ShareScanner::scanFinished, [&] { finished = true; });
        StallWatch watch;
        QElapsedTimer timer;
        timer.start();
        core.scanner->start(
            {{library.path()}, true, {"audio", "video", "image", "text", "application"}});
        const bool done = watch.runUntil([&] { return finished; }, 600000);
        // Timing stops here so the scan figure leaves out the drain that follows.
        const qint64 ns = timer.nsecsElapsed();
        const bool drained = Drain(core, fake, watch);
        int batches = 0;
        // The count runs from the start of the connection, so it includes any of these frames sent
        // before the scan.
        const int frames = ShareFrameCount(fake, 0, &batches);
        std::printf("share scan_20000: %s in %.2f s, %d files listed, %d rows, %d frames sent "
                    "(%d of them 870), all received: %s; longest event-loop stall %.1f ms "
                    "(timer of 10 ms, target < 100 ms)\n",
                    done ? "done" : "NOT DONE", double(ns) / 1e9,
                    int(core.catalogue->list().count()), core.catalogue->model().rowCount(), frames,
                    batches, drained ? "yes" : "NO", double(watch.longestNs) / 1e6);

        // The same folders again: every MP3 file has its row (the rows pass keeps them), and
        // the files without a row are announced again.
        finished = false;
        // A fresh watch keeps the rescan's longest stall apart from the first scan's.
        StallWatch again;
        timer.restart();
        core.scanner->start(
            {{library.path()}, true, {"audio", "video", "image", "text", "application"}});
        const bool doneAgain = again.runUntil([&] { return finished; }, 600000);
        const qint64 againNs = timer.nsecsElapsed();
        Drain(core, fake, again);
        int batchesAgain = 0;
        // The fake keeps every frame of the connection, so the first scan's count is taken off.
        const int framesAgain = ShareFrameCount(fake, 0, &batchesAgain) - frames;
        std::printf("share rescan_20000: %s in %.2f s, %d rows kept, %d frames sent; longest "
                    "event-loop stall %.1f ms\n",
                    doneAgain ? "done" : "NOT DONE", double(againNs) / 1e9,
                    core.catalogue->model().rowCount(), framesAgain, double(again.longestNs) / 1e6);
    }

    // The upload after login of what the scan saved to shared.dat.
    {
        FakeServer fake;
        ShareCore core(start.path(), fake.port());
        bool finished = false;
        // Connected before Login, so an uploadFinished sent while Login is still waiting is not
        // missed.
        QObject::connect(core.uploads, &ShareUploads::uploadFinished, [&] { finished = true; });
        StallWatch watch;
        QElapsedTimer timer;
        // The timer starts before Login, so the upload figure includes connecting.
        timer.start();
        if (!Login(core, fake)) {
            std::printf("share upload: LOGIN FAILED\n");
            return;
        }
        const bool done = watch.runUntil([&] { return finished; }, 600000);
        const qint64 ns = timer.nsecsElapsed();
        const bool drained = Drain(core, fake, watch);
        int batches = 0;
        const int frames = ShareFrameCount(fake, 0, &batches);
        std::printf("share upload_20000: %s in %.2f s (from the connect), %d rows, %d frames sent "
                    "(%d of them 870), all received: %s; longest event-loop stall %.1f ms\n",
                    done ? "done" : "NOT DONE", double(ns) / 1e9,
                    core.catalogue->model().rowCount(), frames, batches, drained ? "yes" : "NO",
                    double(watch.longestNs) / 1e6);
    }
}
