/*
 * Measures the connection module against local fake servers. pushFrames logs in to one fake
 * server, then times a single burst of frames through the dispatcher to a counting handler.
 * connectMany logs in to many fake servers at once and records the longest pause of the event loop
 * while it does. Core writes the start directory each run needs and exposes the module's server
 * list, servers and dispatcher.
 */
#include "bench/bench_connections.h"

#include "bench/benchapp.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/messagedispatcher.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

long peakMemoryKiB()
{
    // ru_maxrss is the peak resident size since the process started, in KiB on Linux, so a later
    // run reports at least the peak of an earlier one.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The connection module as the program builds it, without chat, sharing or widgets.
struct Core {
    explicit Core(const QList<quint16>& ports)
    {
        QByteArray dat = "[Protocols]\nOpennap=1\n\n";
        for (int i = 0; i < int(ports.size()); ++i) {
            dat += "[net" + QByteArray::number(i) +
                   "]\nprotocol=Opennap\nbookmark=0\n127.0.0.1=" + QByteArray::number(ports[i]) +
                   " \"\" \"\"\n\n";
        }
        StartDirectory::writeServersDat(dir.path(), dat);
        StartDirectory::writeSettings(dir.path(),
                                      {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
        module = std::make_unique<ConnectionModule>(ConnectionOptions{dir.path()}, prompts);
        list = &module->serverList();
        servers = &module->servers();
        dispatcher = &module->dispatcher();
    }
    ~Core() { module.reset(); }

    bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        // Polls until done: each pass handles events, waiting up to 10 ms for new ones, and gives
        // up after timeoutMs. done is checked before the time, so a condition that is already true
        // returns at once.
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        return true;
    }

    QTemporaryDir dir;
    RecordingPrompts prompts;
    std::unique_ptr<ConnectionModule> module;
    ServerListModel* list = nullptr;
    TServers* servers = nullptr;
    MessageDispatcher* dispatcher = nullptr;
};

// Sends `count` small 404 notices (counted, shown nowhere) through one logged-in connection
// and returns the nanoseconds from the first byte written to the last frame handled.
qint64 pushFrames(int count)
{
    FakeServer fake;
    fake.setAutoReply(2, {Frame{3, "anon@127.0.0.1"}});
    Core core({fake.port()});
    core.servers->connectByUser(0);
    // Login is judged by the status cell of row 0 reading Connected, waited for up to 10 seconds.
    if (!core.waitUntil(
            [&] { return core.list->cell(0, ServerListModel::StatusColumn) == u"Connected"_s; },
            10000)) {
        std::printf("connections push %d: LOGIN FAILED\n", count);
        return -1;
    }

    int handled = 0;
    QEventLoop done;
    // The handler only counts, and it quits the local loop at the count-th frame, so the measured
    // time covers reading and dispatch and nothing more.
    core.dispatcher->registerHandler(404, MessageShape::whole(), [&](int, const MessageInput&) {
        if (++handled == count)
            done.quit();
    });
    // The burst is built before the timer starts, so encoding is not measured; reserving the space
    // avoids regrowth across a million copies.
    QByteArray burst;
    const QByteArray one = FakeServer::encode(404, "notice text");
    burst.reserve(one.size() * count);
    for (int i = 0; i < count; ++i)
        burst += one;

    QElapsedTimer timer;
    timer.start();
    fake.sendRaw(0, burst);
    // A ten-minute guard ends the loop if frames go missing; the short count is then reported as a
    // wrong result.
    QTimer::singleShot(600000, &done, &QEventLoop::quit);
    done.exec();
    const qint64 ns = timer.nsecsElapsed();
    if (handled != count)
        std::printf("connections push %d: WRONG RESULT (%d frames)\n", count, handled);
    std::printf("connections push_%d: %d frames in %.1f ms = %.0f frames/s, peak memory %ld KiB\n",
                count, handled, double(ns) / 1e6, handled * 1e9 / double(ns), peakMemoryKiB());
    return ns;
}

void connectMany(int count)
{
    std::vector<std::unique_ptr<FakeServer>> fakes;
    QList<quint16> ports;
    QList<Frame> answer{Frame{3, "anon@127.0.0.1"}, Frame{214, "1000 200000 800"}};
    for (int i = 0; i < 20; ++i)
        answer.append(Frame{621, "Welcome to this server, line " + QByteArray::number(i)});
    for (int i = 0; i < count; ++i) {
        fakes.push_back(std::make_unique<FakeServer>());
        fakes.back()->setAutoReply(2, answer);
        ports.append(fakes.back()->port());
    }
    Core core(ports);

    // The 10 ms timer measures the gap since its previous tick; a gap far above 10 ms means
    // something held the event loop for that long.
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        longestGapNs = qMax(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    watch.start();
    sinceTick.start();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        core.servers->connectByUser(i);
    // Time spent in the connect calls themselves, kept apart from the wait of up to 60 seconds for
    // every row to read Connected.
    const qint64 connectCallNs = timer.nsecsElapsed();
    const bool all = core.waitUntil(
        [&] {
            for (int i = 0; i < count; ++i) {
                if (core.list->cell(i, ServerListModel::StatusColumn) != u"Connected"_s)
                    return false;
            }
            return true;
        },
        60000);
    const qint64 ns = timer.nsecsElapsed();
    watch.stop();
    std::printf("connections connect_%d: %s in %.1f ms (connect calls %.1f ms); longest "
                "event-loop gap %.1f ms (timer of 10 ms)\n",
                count, all ? "all connected" : "NOT ALL CONNECTED", double(ns) / 1e6,
                double(connectCallNs) / 1e6, double(longestGapNs) / 1e6);
}

} // namespace

void benchConnections()
{
    const std::unique_ptr<QCoreApplication> app = EnsureApplication<QCoreApplication>();

    const qint64 small = pushFrames(100'000);
    const qint64 large = pushFrames(1'000'000);
    // The ratio is printed only when both runs logged in and returned a time.
    if (small > 0 && large > 0)
        std::printf("connections push_ratio: 1,000,000 / 100,000 frames took %.2f times as long "
                    "(linear: 10, limit 12)\n",
                    double(large) / double(small));
    connectMany(50);
}
