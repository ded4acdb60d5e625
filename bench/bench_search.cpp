#include "bench/bench_search.h"

#include "bench/stallwatch.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/servers.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchresultsmodel.h"
#include "sharing/sharingmodule.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The connection, sharing and search modules over one fake server.
struct SearchCore {
    SearchCore(const QString& startDirectory, quint16 port)
    {
        StartDirectory::writeServersDat(
            startDirectory, "[Protocols]\nOpennap=1\n\n[net]\nprotocol=Opennap\nbookmark=0\n"
                            "127.0.0.1=" +
                                QByteArray::number(port) + " \"\" \"\"\n\n");
        StartDirectory::writeSettings(startDirectory,
                                      {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
        connection = std::make_unique<ConnectionModule>(ConnectionOptions{startDirectory}, prompts);
        sharing = std::make_unique<SharingModule>(*connection);
        search = std::make_unique<SearchModule>(*connection, *sharing);
    }
    ~SearchCore()
    {
        search.reset();
        sharing.reset();
        connection.reset();
    }
    RecordingPrompts prompts;
    std::unique_ptr<ConnectionModule> connection;
    std::unique_ptr<SharingModule> sharing;
    std::unique_ptr<SearchModule> search;
};

QByteArray Frames(quint16 type, int count, const std::function<QByteArray(int)>& payload)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += FakeServer::encode(type, payload(i));
    return bytes;
}

void Report(const char* what, int rows, qint64 ns, const StallWatch& watch, bool complete)
{
    std::printf("search %s: rows/s = %.0f; longest event-loop stall %.1f ms; complete: %s\n", what,
                rows * 1e9 / double(qMax<qint64>(1, ns)), watch.longestNs / 1e6,
                complete ? "yes" : "no");
}

void RunSearch(int count)
{
    QTemporaryDir dir;
    FakeServer fake;
    SearchCore core(dir.path(), fake.port());
    fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")}});
    core.connection->servers().connectByUser(0);
    StallWatch login;
    login.runUntil([&] { return fake.connectionCount() > 0 && fake.frames(0).size() > 0; }, 5000);
    Search& search = core.search->search();
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&search.results());
    view.resize(1000, 600);
    view.show();

    SearchForm form;
    form.searchFor = u"song"_s;
    search.Start(form);
    const QByteArray bytes = Frames(201, count,
                                    [](int i) {
                                        return "\"C:\\music\\album " + QByteArray::number(i % 500) +
                                               "\\song " + QByteArray::number(i) +
                                               ".mp3\" 0 4000000 128 44100 240 user" +
                                               QByteArray::number(i % 300) + " 16777343 7";
                                    }) +
                             FakeServer::encode(202, {});
    QElapsedTimer timer;
    timer.start();
    fake.sendRaw(0, bytes);
    StallWatch watch;
    const bool done = watch.runUntil([&] { return !search.isRunning(); }, 120000);
    Report(count == 10000 ? "10k results" : "100k results", search.results().rowCount(),
           timer.nsecsElapsed(), watch, done && search.results().rowCount() == count);
}

void RunBrowse(int count)
{
    QTemporaryDir dir;
    FakeServer fake;
    SearchCore core(dir.path(), fake.port());
    fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")}});
    core.connection->servers().connectByUser(0);
    StallWatch login;
    login.runUntil([&] { return fake.connectionCount() > 0 && fake.frames(0).size() > 0; }, 5000);
    BrowseModel* model = core.search->browse().OpenView(0);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(model);
    view.resize(1000, 600);
    view.show();
    core.search->browse().BrowseUser(0, "bob");
    const QByteArray bytes = Frames(212, count,
                                    [](int i) {
                                        return "bob \"C:\\music\\album " +
                                               QByteArray::number(i % 500) + "\\track " +
                                               QByteArray::number(i) + (i % 7 ? ".mp3" : ".ogg") +
                                               "\" 0 4000000 128 44100 240";
                                    }) +
                             FakeServer::encode(213, {});
    QElapsedTimer timer;
    timer.start();
    fake.sendRaw(0, bytes);
    StallWatch watch;
    const bool done =
        watch.runUntil([&] { return model->state() == BrowseModel::State::Finished; }, 120000);
    Report("browse 50k files", model->rowCount(), timer.nsecsElapsed(), watch,
           done && model->rowCount() == count);
}

} // namespace

void benchSearch()
{
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tavolin_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    RunSearch(10000);
    RunSearch(100000);
    RunBrowse(50000);
}
