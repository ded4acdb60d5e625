// Transfers between two client cores over loopback, through the routing test server:
//
//   raw copy   a plain loopback socket pair copying the big file to a file (two threads,
//              blocking reads and writes): the ceiling the cores are compared with
//   get        the downloader connects to the uploader's data port (GET)
//   send       the uploader has no data port and pushes to the downloader's (SEND)
//   many       20 simultaneous downloads by GET
//
// The uploading core runs in a child process (tavolin_bench --transfers-peer), so that each
// side's CPU time, memory and event-loop stalls are its own. The downloading core and the
// routing server run in this process; the server only negotiates, the bytes go peer to peer.
//
// Environment:
//   TAVOLIN_BENCH_TRANSFER_MB  size of the big file in MiB (default 1024)
//   TAVOLIN_BENCH_MANY_MB      size of each of the 20 files in MiB (default 50)
//   TAVOLIN_BENCH_DIR          where the files go (default: the current folder); keep it on a
//                              disk, not on tmpfs, so that the figures include the file system
//
// MB below is 2^20 bytes. Stalls are the longest gap between the ticks of a 10 ms timer; the
// stall of an idle event loop is printed first, as the machine's share of them. A side's CPU
// time is its whole process's, from the first request to the last download's completion: for
// the downloader that includes its disk thread and the inspection of finished files.

#include "bench/bench_transfers.h"

#include "app/clientcore.h"
#include "bench/benchapp.h"
#include "bench/stallwatch.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharedfilelist.h"
#include "sharing/sharingmodule.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/routingserver.h"
#include "tests/support/startdirectory.h"
#include "transfers/download.h"
#include "transfers/downloads.h"
#include "transfers/transfersmodule.h"
#include "transfers/uploads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Measures how fast two client cores move files over loopback, and what CPU, memory growth and
// event-loop stalls that costs, against a plain two-thread socket copy; it also holds the
// uploading side that runs in the child process. benchTransfers writes the source files, prints
// the idle loop's noise, runs RawCopy, then three RunPhase calls, each of which starts a
// PeerProcess running runTransfersPeer. The two processes keep a fixed order over the child's
// stdin and stdout: "ready" after the child logs in, "go" answered by "going", then "report"
// answered by a "figures" line and "end". Usage brackets the measured span on both sides, and
// StallWatch drives every wait.
constexpr qint64 MiB = 1024 * 1024;
constexpr int ManyCount = 20;
constexpr int WaitMs = 30 * 60 * 1000;
const QByteArray PeerNick = "seed";
const QByteArray OwnNick = "leech";

// A value that is missing, unparsable, zero or negative gives the fallback, so
// TAVOLIN_BENCH_TRANSFER_MB=0 still means 1024.
int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QString BenchBase()
{
    const QString base = qEnvironmentVariable("TAVOLIN_BENCH_DIR");
    return base.isEmpty() ? QDir::currentPath() : base;
}

// User plus system time of the whole process, all threads together, so the downloader's figure
// includes its disk thread.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Only the calling thread's CPU time; RawCopy reads it as each of its threads ends, to split
// sender from receiver.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 StatusKb(const char* field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon keeps "VmRSS" from matching a longer field name with the same start; the value is
    // the first word after it, the kB unit dropped.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak resident size starts again from the current one.
void ResetPeakRss()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// CPU seconds of each thread of this process, by thread id, with the thread's name.
QMap<QByteArray, QPair<QByteArray, double>> ThreadCpu()
{
    QMap<QByteArray, QPair<QByteArray, double>> threads;
    // The utime and stime fields of a task's stat file count clock ticks, so they are divided by
    // the ticks per second.
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QStringList ids = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile stat(u"/proc/self/task/"_s + id + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        // After the name: state, then fields 4 to 13, then utime and stime.
        const QByteArrayList fields = line.mid(close + 2).split(' ');
        // A stat file without both parentheses, or with fewer than 13 fields after the name, is
        // skipped instead of being read out of range.
        if (open < 0 || close < open || fields.size() < 13)
            continue;
        threads.insert(id.toLatin1(),
                       {line.mid(open + 1, close - open - 1),
                        double(fields[11].toLongLong() + fields[12].toLongLong()) / tick});
    }
    return threads;
}

// What one side used between "go" and the end.
struct Usage {
    // Resetting the peak first makes VmHWM at stop the highest RSS seen since this call, not since
    // the process began.
    void start()
    {
        ResetPeakRss();
        rssKb = StatusKb("VmRSS");
        cpu = CpuSeconds();
        threadsAtStart = ThreadCpu();
    }
    void stop()
    {
        cpu = CpuSeconds() - cpu;
        // Peak minus the RSS at start, clamped at zero and turned from kB into MB: 200000 kB at
        // start and a 265536 kB peak give 64 MB.
        growthMb = double(std::max<qint64>(0, StatusKb("VmHWM") - rssKb)) / 1024.0;
        const auto threads = ThreadCpu();
        // The sum is keyed by thread name, so threads that share a name add up; a thread born
        // after start finds no entry and counts from zero, and one that ended before stop is left
        // out.
        for (auto it = threads.begin(); it != threads.end(); ++it)
            byThread[it->first] += it->second - threadsAtStart.value(it.key()).second;
    }
    // "name: seconds" for each thread name that used any.
    QByteArray threadText() const
    {
        QByteArrayList parts;
        for (auto it = byThread.begin(); it != byThread.end(); ++it) {
            if (it.value() > 0)
                parts.append(it.key() + ' ' + QByteArray::number(it.value(), 'f', 2) + " s");
        }
        return parts.join(", ");
    }
    qint64 rssKb = 0;
    double cpu = 0;
    double growthMb = 0;
    QMap<QByteArray, QPair<QByteArray, double>> threadsAtStart;
    QMap<QByteArray, double> byThread;
};

bool WriteSource(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One MiB block is filled once and rewritten to the file until `bytes` are out; the last write
    // is cut short when `bytes` is not a whole number of MiB.
    QByteArray block(MiB, Qt::Uninitialized);
    for (qint64 i = 0; i < MiB; ++i)
        block[i] = char((i * 131 + i / 4093) & 0xff);
    for (qint64 done = 0; done < bytes; done += MiB) {
        // The block's index goes into its first byte, so the third block (done = 2 MiB) starts
        // with 2.
        block[0] = char(done / MiB); // no two blocks alike
        if (file.write(block.constData(), std::min(MiB, bytes - done)) < 0)
            return false;
    }
    return true;
}

// The file's path turned to local 8-bit bytes with slashes swapped for backslashes, as a download
// request carries it: "/tmp/a.bin" becomes "\tmp\a.bin".
QByteArray WirePath(const QString& path)
{
    return QFile::encodeName(path).replace('/', '\\');
}

std::unique_ptr<ClientCore> MakeCore(const QString& dir, quint16 serverPort, const QByteArray& nick,
                                     const Settings& settings, UserPrompts& prompts)
{
    // The start folder is written before the core is built, giving it a single server entry, row
    // 0, pointing at the routing server under `nick`.
    StartDirectory::writeServersDat(dir, StartDirectory::localServerDat(serverPort, nick, "pw"));
    StartDirectory::writeSettings(dir, settings);
    CoreOptions options;
    options.startDirectory = dir;
    return std::make_unique<ClientCore>(options, prompts);
}

bool ConnectCore(ClientCore& core, StallWatch& watch)
{
    // Returns false when row 0's status is not "Connected" within 10 s.
    core.connection().servers().connectByUser(0);
    return watch.runUntil(
        [&] {
            return core.connection().serverList().cell(0, ServerListModel::StatusColumn) ==
                   u"Connected"_s;
        },
        10000);
}

// --- Raw copy ---

struct RawFigures {
    bool ok = false;
    double seconds = 0;
    double senderCpu = 0;
    double receiverCpu = 0;
};

RawFigures RawCopy(const QString& source, const QString& target)
{
    RawFigures figures;
    // The zeroed address leaves port 0, so the kernel picks a free port; getsockname then writes
    // it back into `address`, which the sender connects to.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return figures;
    }
    constexpr size_t Block = 256 * 1024;
    bool sent = false;
    bool received = false;
    QElapsedTimer timer;
    // The clock starts before either thread is created, so thread start-up falls inside the
    // measured seconds.
    timer.start();
    std::thread sender([&] {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        QFile file(source);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            QByteArray buffer(Block, Qt::Uninitialized);
            qint64 got = 0;
            // `sent` becomes true only once both the connection and the file are open, and a
            // failed send clears it, which also ends the read loop.
            sent = true;
            while (sent && (got = file.read(buffer.data(), Block)) > 0) {
                for (qint64 at = 0; at < got;) {
                    // send can take fewer bytes than offered, so the inner loop walks `at` forward
                    // until the whole read chunk is out.
                    const ssize_t n = ::send(socket, buffer.constData() + at, size_t(got - at), 0);
                    if (n <= 0) {
                        sent = false;
                        break;
                    }
                    at += n;
                }
            }
        }
        ::close(socket);
        figures.senderCpu = ThreadCpuSeconds();
    });
    std::thread receiver([&] {
        const int socket = ::accept(listener, nullptr, nullptr);
        QFile file(target);
        if (socket >= 0 && file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            QByteArray buffer(Block, Qt::Uninitialized);
            ssize_t n = 0;
            received = true;
            // Reads until the sender closes (0) or an error (negative); a short file write marks
            // the copy failed.
            while ((n = ::recv(socket, buffer.data(), Block, 0)) > 0) {
                if (file.write(buffer.constData(), n) != n) {
                    received = false;
                    break;
                }
            }
        }
        ::close(socket);
        figures.receiverCpu = ThreadCpuSeconds();
    });
    // Both threads are joined before `sent`, `received` and the CPU figures are read, and join
    // orders their writes before these reads.
    sender.join();
    receiver.join();
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(listener);
    // Matching sizes are checked besides the flags, so a copy that stopped early fails even if no
    // call reported an error.
    figures.ok = sent && received && QFileInfo(target).size() == QFileInfo(source).size();
    return figures;
}

// --- The uploading peer, in a child process ---

struct PeerFigures {
    bool ok = false;
    double cpu = 0;
    double growthMb = 0;
    double stallMs = 0;
};

class PeerProcess {
public:
    // Runs this same program with --transfers-peer, the routing server's port, the data port to
    // use (0 for none) and the files to share; its stdout collects in m_output and its stderr goes
    // straight to ours.
    PeerProcess(quint16 serverPort, int dataPort, const QStringList& files)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        QStringList{u"--transfers-peer"_s, QString::number(serverPort),
                                    QString::number(dataPort)} +
                            files);
    }
    ~PeerProcess()
    {
        // Closing the child's stdin makes its read return 0, which ends its wait; a child still
        // running after 10 s is killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    bool waitFor(const QByteArray& line, StallWatch& watch)
    {
        // Searches all output so far, so a line that came before the call is found at once; gives
        // up after 60 s.
        return watch.runUntil([&] { return m_output.contains(line); }, 60000);
    }
    bool go(StallWatch& watch)
    {
        m_process.write("go\n");
        return waitFor("going\n", watch);
    }
    PeerFigures report()
    {
        PeerFigures figures;
        m_process.write("report\n");
        // A fresh watch, so the stall of waiting for the report stays out of the phase's figures.
        StallWatch watch;
        if (!waitFor("end\n", watch))
            return figures;
        // The child writes "figures <cpu> <growth MB> <stall ms>"; ok only when all three numbers
        // parse.
        const QByteArray line = m_output.mid(m_output.indexOf("figures "));
        figures.ok = std::sscanf(line.constData(), "figures %lf %lf %lf", &figures.cpu,
                                 &figures.growthMb, &figures.stallMs) == 3;
        return figures;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// --- One download phase ---

struct PhaseFigures {
    bool ok = false;
    QString failure;
    double seconds = 0;
    double stallMs = 0;
    Usage usage;
    PeerFigures peer;
};

PhaseFigures RunPhase(RoutingServer& server, const QStringList& files, bool push)
{
    PhaseFigures figures;
    // The port is derived from the process id to keep runs on one machine apart: pid 123456 gives
    // 23456, and in a send phase the downloader listens on 23956.
    const int basePort = 20000 + int(QCoreApplication::applicationPid() % 20000);
    // A GET phase gives the peer a data port and the downloader none; a push phase swaps them, so
    // the transfer must go the SEND way.
    PeerProcess peer(server.port(), push ? 0 : basePort, files);
    StallWatch setup;
    if (!peer.waitFor("ready\n", setup)) {
        figures.failure = u"the uploading peer did not log in"_s;
        return figures;
    }
    QTemporaryDir start(BenchBase() + u"/tavolin-leech-XXXXXX"_s);
    RecordingPrompts prompts;
    std::unique_ptr<ClientCore> core = MakeCore(
        start.path(), server.port(), OwnNick,
        {{ConfigKey::DefaultDataport.toString(), QString::number(push ? basePort + 500 : 0)},
         {ConfigKey::MaxDownloads.toString(), QString::number(files.size())}},
        prompts);
    if (!ConnectCore(*core, setup) || !peer.go(setup)) {
        figures.failure = u"the downloading core did not log in"_s;
        return figures;
    }
    TDownloads& downloads = core->transfers().downloads();
    // Measuring starts after both logins and the peer's "going", so setup is not counted on either
    // side.
    figures.usage.start();
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files)
        downloads.AddDownload(0, PeerNick, WirePath(file));
    // A download counts as ended when it completed or failed; with no downloads at all this is
    // true at once.
    const auto ended = [&] {
        for (int i = 0; i < downloads.Count(); ++i) {
            const TransferStatus status = downloads.Get(i)->status();
            if (status != TransferStatus::Completed && status != TransferStatus::Error)
                return false;
        }
        return true;
    };
    StallWatch watch;
    const bool done = watch.runUntil(ended, WaitMs);
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    // Usage stops before the report round trip, which is left out of the downloader's CPU and
    // memory.
    figures.usage.stop();
    figures.stallMs = double(watch.longestNs) / 1e6;
    figures.peer = peer.report();
    // Each download that did not complete overwrites the failure text, so the last one's status
    // remains; a timeout then replaces it.
    for (int i = 0; i < downloads.Count(); ++i) {
        if (downloads.Get(i)->status() != TransferStatus::Completed)
            figures.failure = downloads.Get(i)->statusText();
    }
    if (!done)
        figures.failure = u"not done in time"_s;
    figures.ok = figures.failure.isEmpty() && figures.peer.ok;
    core->shutdown();
    return figures;
}

double Rate(qint64 bytes, double seconds)
{
    // MiB per second: 1024 MiB in 2 s gives 512.
    return seconds > 0 ? double(bytes) / double(MiB) / seconds : 0.0;
}

double PerGb(double cpu, qint64 bytes)
{
    // CPU seconds scaled to one GiB moved: 3 s for 512 MiB gives 6 s/GB.
    return bytes > 0 ? cpu * double(1024 * MiB) / double(bytes) : 0.0;
}

void PrintPhase(const char* name, const PhaseFigures& f, qint64 bytes, double rawRate)
{
    // A phase with no failure text that is still not ok is one whose peer sent no parsable
    // figures.
    if (!f.ok) {
        std::printf("transfers %s: FAILED (%s)\n", name,
                    qPrintable(f.failure.isEmpty() ? u"no figures from the peer"_s : f.failure));
        return;
    }
    const double rate = Rate(bytes, f.seconds);
    std::printf("transfers %s: %.0f MB in %.2f s = %.0f MB/s (%.0f%% of the raw copy; target "
                ">= 50%%)\n",
                name, double(bytes) / double(MiB), f.seconds, rate,
                rawRate > 0 ? 100.0 * rate / rawRate : 0.0);
    std::printf("transfers %s: longest event-loop stall downloader %.1f ms, uploader %.1f ms "
                "(target < 50 ms)\n",
                name, f.stallMs, f.peer.stallMs);
    std::printf("transfers %s: peak RSS growth downloader %.1f MB, uploader %.1f MB (target < "
                "64 MB)\n",
                name, f.usage.growthMb, f.peer.growthMb);
    std::printf("transfers %s: CPU downloader %.2f s/GB, uploader %.2f s/GB; the downloader's "
                "threads: %s\n",
                name, PerGb(f.usage.cpu, bytes), PerGb(f.peer.cpu, bytes),
                f.usage.threadText().constData());
}

// What the machine does to an idle event loop: the stalls above include it.
void PrintMachineNoise()
{
    QFile loadAverage(u"/proc/loadavg"_s);
    // The first three fields of /proc/loadavg, or "?" when it cannot be read.
    const QByteArray load = loadAverage.open(QIODevice::ReadOnly)
                                ? loadAverage.readAll().split(' ').mid(0, 3).join(' ')
                                : QByteArray("?");
    StallWatch idle;
    QElapsedTimer timer;
    timer.start();
    // The idle watch runs for 2 s; the 5 s limit is never the one that ends it.
    idle.runUntil([&] { return timer.elapsed() >= 2000; }, 5000);
    std::printf("transfers machine: load average %s; longest stall of an idle event loop over "
                "2 s: %.1f ms\n",
                load.constData(), double(idle.longestNs) / 1e6);
}

} // namespace

void benchTransfers()
{
    const std::unique_ptr<QGuiApplication> app = EnsureApplication<QGuiApplication>();
    // int times qint64 is computed in 64 bits, so large sizes do not overflow.
    const qint64 bigBytes = EnvInt("TAVOLIN_BENCH_TRANSFER_MB", 1024) * MiB;
    const qint64 manyBytes = EnvInt("TAVOLIN_BENCH_MANY_MB", 50) * MiB;
    // Everything written under `work`, the copies included, goes when `work` goes out of scope.
    QTemporaryDir work(BenchBase() + u"/tavolin-bench-XXXXXX"_s);
    if (!work.isValid()) {
        std::printf("transfers: cannot make a folder under %s\n", qPrintable(BenchBase()));
        return;
    }
    const QString big = work.filePath(u"big.bin"_s);
    if (!WriteSource(big, bigBytes)) {
        std::printf("transfers: cannot write %s (disk full?)\n", qPrintable(big));
        return;
    }
    // The source was just written, so its pages are still cached and the phases read it from
    // memory, not from the disk.
    std::printf("transfers: files under %s (source in the page cache)\n", qPrintable(work.path()));
    PrintMachineNoise();

    const QString rawTarget = work.filePath(u"raw-copy.bin"_s);
    const RawFigures raw = RawCopy(big, rawTarget);
    // The copy is removed at once to keep the disk's use down for the phases that follow.
    QFile::remove(rawTarget);
    const double rawRate = raw.ok ? Rate(bigBytes, raw.seconds) : 0.0;
    std::printf("transfers raw_copy: %s%.0f MB in %.2f s = %.0f MB/s; CPU sender %.2f s/GB, "
                "receiver %.2f s/GB\n",
                raw.ok ? "" : "FAILED ", double(bigBytes) / double(MiB), raw.seconds, rawRate,
                PerGb(raw.senderCpu, bigBytes), PerGb(raw.receiverCpu, bigBytes));

    RoutingServer server;
    if (!server.listen()) {
        std::printf("transfers: the routing server cannot listen\n");
        return;
    }
    // GET runs before SEND, both on the same big file, which is removed before the many files are
    // written so that both sets never sit on the disk together.
    PrintPhase("get", RunPhase(server, {big}, false), bigBytes, rawRate);
    PrintPhase("send", RunPhase(server, {big}, true), bigBytes, rawRate);
    QFile::remove(big);

    QStringList many;
    for (int i = 0; i < ManyCount; ++i) {
        // Zero-padded names, many-00.bin to many-19.bin.
        many.append(work.filePath(u"many-%1.bin"_s.arg(i, 2, 10, QLatin1Char('0'))));
        if (!WriteSource(many.last(), manyBytes)) {
            std::printf("transfers: cannot write %s (disk full?)\n", qPrintable(many.last()));
            return;
        }
    }
    // The downloaded copies go with the downloader's start folder.
    PrintPhase("many_20", RunPhase(server, many, false), manyBytes * ManyCount, rawRate);
}

int runTransfersPeer(int argc, char** argv)
{
    // Set before the application is built, as EnsureApplication does in the bench process.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Expects the program, --transfers-peer, the server port and the data port; any further
    // arguments are the files to share.
    if (args.size() < 4)
        return 2;
    const quint16 serverPort = quint16(args[2].toUInt());
    const QString dataPort = args[3];
    const QStringList files = args.mid(4);
    QTemporaryDir start(BenchBase() + u"/tavolin-seed-XXXXXX"_s);
    RecordingPrompts prompts;
    std::unique_ptr<ClientCore> core =
        MakeCore(start.path(), serverPort, PeerNick,
                 {{ConfigKey::DefaultDataport.toString(), dataPort},
                  {ConfigKey::MaxUploads.toString(), QString::number(files.size())}},
                 prompts);
    for (const QString& file : files)
        core->sharing().catalogue().list().add(QFile::encodeName(file));
    StallWatch setup;
    // A failed login returns before "ready", so the bench gives up after its 60 s wait.
    if (!ConnectCore(*core, setup))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    Usage usage;
    StallWatch watch;
    bool reportAsked = false;
    QByteArray commands;
    // Commands arrive on stdin in chunks of any size, so they collect in `commands` until a full
    // line is there.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input or a read error ends the wait like "report", and the notifier is switched
        // off so it does not fire again on the closed stream.
        if (n <= 0) {
            reportAsked = true; // the bench went away
            input.setEnabled(false);
            return;
        }
        commands.append(buffer, n);
        if (commands.contains("go\n")) {
            commands.replace("go\n", "");
            usage.start();
            // Clears the maximum reached during login, so the printed stall covers only the span
            // after "go".
            watch.longestNs = 0;
            std::printf("going\n");
            std::fflush(stdout);
        }
        if (commands.contains("report\n"))
            reportAsked = true;
    });
    watch.runUntil([&] { return reportAsked; }, WaitMs);
    usage.stop();
    // The order and formats match the sscanf in PeerProcess::report, and "end" goes out last so
    // the bench only parses once the numbers are complete.
    std::printf("figures %.4f %.2f %.2f\nend\n", usage.cpu, usage.growthMb,
                double(watch.longestNs) / 1e6);
    std::fflush(stdout);
    core->shutdown();
    return 0;
}
