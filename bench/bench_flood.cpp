#include "bench/bench_flood.h"

#include "app/clientcore.h"
#include "bench/benchapp.h"
#include "bench/stallwatch.h"
#include "chat/chatlinemodel.h"
#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"
#include "ui/clientform.h"
#include "ui/startoptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray EndMark = "end-of-flood";

// The program as main() builds it, logged in to one fake server, its window shown.
struct FloodedClient {
    FloodedClient(quint16 port, bool debug)
    {
        StartDirectory::writeServersDat(dir.path(), StartDirectory::localServerDat(port));
        StartDirectory::writeSettings(dir.path(),
                                      {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
        CoreOptions options;
        options.startDirectory = dir.path();
        options.debug = debug;
        core = std::make_unique<ClientCore>(options, prompts);
        StartOptions start;
        start.debug = debug;
        form = std::make_unique<TClientForm>(*core, start);
        form->resize(1000, 700);
        form->show();
    }
    ~FloodedClient()
    {
        form.reset();
        core.reset();
    }

    bool login(FakeServer& fake)
    {
        fake.setAutoReply(2, {Frame{3, "anon@127.0.0.1"}});
        core->connection().servers().connectByUser(0);
        StallWatch wait;
        return wait.runUntil(
            [this] {
                return core->connection().serverList().cell(0, ServerListModel::StatusColumn) ==
                           u"Connected"_s &&
                       core->chat().pages().page(0);
            },
            5000);
    }

    // The flood is over when its last frame, a notice, shows on the server's page.
    bool drained() const
    {
        const ServerPage* page = core->chat().pages().page(0);
        if (!page)
            return false;
        const ChatLineModel& lines = page->serverMessages();
        return lines.rowCount() > 0 &&
               lines.parts(lines.rowCount() - 1).text.contains(QLatin1StringView(EndMark));
    }

    QTemporaryDir dir;
    RecordingPrompts prompts;
    std::unique_ptr<ClientCore> core;
    std::unique_ptr<TClientForm> form;
};

// The high-water mark of resident memory starts again from what is resident now.
void resetPeakMemory()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// CPU time of the whole process, all threads: on a loaded machine the drain's wall-clock time
// says more about the other processes than about this one.
qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// VmHWM in MiB, or -1.
double peakMemoryMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QByteArray Frames(quint16 type, int count, const std::function<QByteArray(int)>& payload)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += FakeServer::encode(type, payload(i));
    return bytes + FakeServer::encode(404, EndMark);
}

void RunFlood(const char* what, const QByteArray& bytes, bool debug = false)
{
    // TAVOLIN_FLOOD=text runs only the floods whose name holds the text (for profiling).
    const QByteArray only = qgetenv("TAVOLIN_FLOOD");
    if (!only.isEmpty() && !QByteArray(what).contains(only))
        return;
    FakeServer fake;
    FloodedClient client(fake.port(), debug);
    if (!client.login(fake)) {
        std::printf("flood %s: no login\n", what);
        return;
    }
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = processCpuNs();
    fake.sendRaw(0, bytes);
    StallWatch watch;
    const bool done = watch.runUntil([&] { return client.drained(); }, 600000);
    const qint64 ns = timer.nsecsElapsed();
    // What the loop still owes the window after the last frame (layouts, paints) counts too.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    const qint64 settledNs = timer.nsecsElapsed();
    const qint64 cpuNs = processCpuNs() - cpuBefore;
    std::printf("flood %s: drained in %.0f ms (settled %.0f ms, CPU %.0f ms); longest "
                "event-loop stall %.1f ms; peak RSS %.0f MiB; complete: %s\n",
                what, ns / 1e6, settledNs / 1e6, cpuNs / 1e6, watch.longestNs / 1e6,
                peakMemoryMiB(), done ? "yes" : "no");
    std::fflush(stdout);
}

QByteArray Joins(int count)
{
    return Frames(405, count, [](int i) { return "#chan" + QByteArray::number(i); });
}

} // namespace

void benchFlood()
{
    const std::unique_ptr<QApplication> app = EnsureApplication<QApplication>();
    RunFlood("5000 x 405 join", Joins(5000));
    RunFlood("5000 x 205 from distinct nicks",
             Frames(205, 5000, [](int i) { return "nick" + QByteArray::number(i) + " hello"; }));
    const QByteArray notices =
        Frames(404, 200000, [](int i) { return "notice number " + QByteArray::number(i); });
    RunFlood("200000 x 404 notice", notices);
    RunFlood("200000 x 404 notice, /debug", notices, true);
    // Below the page cap every join makes a page: 100 and 300 show what a page costs.
    for (int count : {100, 300, 500, 1000, 2000})
        RunFlood(QByteArray(QByteArray::number(count) + " x 405 join").constData(), Joins(count));
}
