/*
 * Measures how fast search results and browse entries reach a shown tree view. SearchCore builds
 * the connection, sharing and search modules over a start directory that lists one fake server.
 * Bench logs in, shows the model under test, sends a whole batch of encoded frames at once and
 * runs the event loop until a completion test holds. Each run prints rows per second (rows in the
 * view's model over the elapsed time) and the longest event-loop stall. A run counts as complete
 * only when the test held and the row count matches.
 */
#include "bench/bench_search.h"

#include "bench/benchapp.h"
#include "bench/stallwatch.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/servers.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/resultfilterproxy.h"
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
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The connection, sharing and search modules over one fake server.
struct SearchCore {
    // The servers and settings files are written before the modules are built from that directory.
    SearchCore(const QString& startDirectory, quint16 port)
    {
        StartDirectory::writeServersDat(startDirectory, StartDirectory::localServerDat(port));
        StartDirectory::writeSettings(startDirectory,
                                      {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
        connection = std::make_unique<ConnectionModule>(ConnectionOptions{startDirectory}, prompts);
        sharing = std::make_unique<SharingModule>(*connection);
        search = std::make_unique<SearchModule>(*connection, *sharing);
    }
    // Modules go in reverse order of construction, each before the modules it was built from.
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

// i = 523 gives "C:\music\album 23\song 523.mp3" for user223; one frame of type 202 with an empty
// payload follows the last result.
QByteArray SearchResults(int count)
{
    return Frames(201, count,
                  [](int i) {
                      return "\"C:\\music\\album " + QByteArray::number(i % 500) + "\\song " +
                             QByteArray::number(i) + ".mp3\" 0 4000000 128 44100 240 user" +
                             QByteArray::number(i % 300) + " 16777343 7";
                  }) +
           FakeServer::encode(202, {});
}

// Every entry belongs to bob, the user RunBrowse asks for. Entries whose number divides by 7, such
// as 0 and 14, end in .ogg, and the rest in .mp3.
QByteArray BrowseEntries(int count)
{
    return Frames(212, count,
                  [](int i) {
                      return "bob \"C:\\music\\album " + QByteArray::number(i % 500) + "\\track " +
                             QByteArray::number(i) + (i % 7 ? ".mp3" : ".ogg") +
                             "\" 0 4000000 128 44100 240";
                  }) +
           FakeServer::encode(213, {});
}

// The core logged in to a fake server, and a shown tree view of the list under test.
struct Bench {
    QTemporaryDir dir;
    FakeServer fake;
    // Members initialise in declaration order, so dir and fake exist before core reads their path
    // and port.
    SearchCore core{dir.path(), fake.port()};
    QTreeView view;

    bool login()
    {
        fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")}});
        core.connection->servers().connectByUser(0);
        StallWatch login;
        // Login counts once the fake has a connection with at least one frame received on it,
        // within 5 seconds.
        return login.runUntil(
            [&] { return fake.connectionCount() > 0 && fake.frames(0).size() > 0; }, 5000);
    }
    void show(QAbstractItemModel* model)
    {
        view.setUniformRowHeights(true);
        view.setModel(model);
        view.resize(1000, 600);
        view.show();
    }
    // Sends the frames and runs the event loop until `done`, then paints the view once more
    // so that the figure counts the last rows shown, not only held.
    void run(const char* what, const char* unit, const QByteArray& frames, int expectedRows,
             const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        fake.sendRaw(0, frames);
        StallWatch watch;
        const bool finished = watch.runUntil(done, 120000);
        QElapsedTimer paint;
        paint.start();
        view.viewport()->repaint();
        // The final paint counts as one more stall when it is the longest.
        watch.longestNs = qMax(watch.longestNs, paint.nsecsElapsed());
        const int rows = view.model()->rowCount();
        // Dividing by at least 1 ns keeps the rate finite when no time is measured.
        std::printf("search %s: %s/s = %.0f; longest event-loop stall %.1f ms; complete: %s\n",
                    what, unit, rows * 1e9 / double(qMax<qint64>(1, timer.nsecsElapsed())),
                    watch.longestNs / 1e6, finished && rows == expectedRows ? "yes" : "no");
    }
};

// `sortColumn` -1: arrival order.
void RunSearch(const char* what, int count, int sortColumn = -1)
{
    Bench bench;
    if (!bench.login()) {
        std::printf("search %s: LOGIN FAILED\n", what);
        return;
    }
    Search& search = bench.core.search->search();
    // What the program's results view shows: the filter proxy over the results.
    bench.show(&bench.core.search->filteredResults());
    // Sorting is set before any result arrives, so each arrival is placed in sorted order.
    if (sortColumn >= 0)
        bench.view.sortByColumn(sortColumn, Qt::AscendingOrder);
    SearchForm form;
    form.searchFor = u"song"_s;
    search.Start(form);
    bench.run(what, "results", SearchResults(count), count,
              [&] { return !search.isRunning() && search.results().queuedRows() == 0; });
}

void RunBrowse(const char* what, int count)
{
    Bench bench;
    if (!bench.login()) {
        std::printf("search %s: LOGIN FAILED\n", what);
        return;
    }
    // The browse view is opened and shown before the request goes out and the entries are sent.
    BrowseModel* model = bench.core.search->browse().OpenView(0);
    bench.show(&bench.core.search->AttachBrowseFilter(*model));
    bench.core.search->browse().BrowseUser(0, "bob");
    bench.run(what, "files", BrowseEntries(count), count,
              [&] { return model->state() == BrowseModel::State::Finished; });
}

} // namespace

void benchSearch()
{
    const std::unique_ptr<QApplication> app = EnsureApplication<QApplication>();
    RunSearch("10k results", 10'000);
    RunSearch("100k results", 100'000);
    RunSearch("100k results sorted by File", 100'000, SearchResultsModel::FileColumn);
    RunBrowse("browse 50k files", 50'000);
}
