/*
 * Measures the filter bar over 100,000 search results. A ClientCore is built in a temporary start
 * directory, each row from Row is queued into its search results and flushed, and the core's
 * filter proxy is shown in a tree view. Keystroke sets one filter and times the event processing
 * and repaint that follow. The query is typed one character at a time, erased back to empty, then
 * replaced by minimum bitrate steps, and Report prints the median and slowest key of each run. A
 * last timing sorts through the proxy while a filter is on.
 */
#include "bench/bench_filter.h"

#include "app/clientcore.h"
#include "bench/benchapp.h"
#include "config/configkeys.h"
#include "sharing/resultfilter.h"
#include "sharing/resultfilterproxy.h"
#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchresultsmodel.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowCount = 100'000;

// Fields repeat on different cycles so filters match varied subsets: i = 1000 gives "Song 1000 -
// Artist 23.mp3", user100, bitrate 96 (64 + 32 × 1), size 4,001,000, sizeKb 3,907 and folder Album
// 0. Bitrates run from 64 to 320.
SearchResultRow Row(int i)
{
    SearchResultRow row;
    row.number = i;
    row.file = u"Song %1 - Artist %2.mp3"_s.arg(i).arg(i % 977);
    row.user = u"user%1"_s.arg(i % 300);
    row.bitrate = 64 + 32 * (i % 9);
    row.duration = 240;
    row.size = 4'000'000 + i;
    row.sizeKb = row.size / 1024;
    row.lineSpeed = 7;
    row.serverIndex = 0;
    row.sampleRate = 44100;
    row.folder = u"C:\\Music\\Album %1\\"_s.arg(i % 500);
    row.nickname = row.user.toUtf8();
    row.remotePath = (row.folder + row.file).toUtf8();
    return row;
}

// One keystroke: the filter of the text as it now reads, then what the view does with it.
qint64 Keystroke(ResultFilterProxy& shown, QTreeView& view, const QString& text, int bitrate)
{
    QElapsedTimer timer;
    timer.start();
    shown.setFilter(ResultFilter(text, bitrate));
    // Processing events lets the view handle the proxy's changes, and the direct repaint puts the
    // paint inside the timed span.
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    return timer.nsecsElapsed();
}

void Report(const char* what, QList<qint64> times, int shownRows)
{
    // The copy is sorted, so index size / 2 holds the median and the last element the slowest key.
    std::sort(times.begin(), times.end());
    std::printf("filter %s: ms per keystroke median = %.1f, max = %.1f (%lld keys); rows shown "
                "at the end %d of %d\n",
                what, times.at(times.size() / 2) / 1e6, times.constLast() / 1e6,
                static_cast<long long>(times.size()), shownRows, RowCount);
}

} // namespace

void benchFilter()
{
    const std::unique_ptr<QApplication> app = EnsureApplication<QApplication>();
    QTemporaryDir dir;
    StartDirectory::writeSettings(dir.path(), {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
    RecordingPrompts prompts;
    CoreOptions options;
    options.startDirectory = dir.path();
    ClientCore core(options, prompts);
    SearchResultsModel& results = core.search().search().results();
    for (int i = 0; i < RowCount; ++i)
        results.queueRow(Row(i));
    results.flushRows();
    ResultFilterProxy& shown = core.search().filteredResults();
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&shown);
    view.resize(1000, 600);
    view.show();
    QCoreApplication::processEvents();

    // Typing narrows, erasing widens; "-" words exclude.
    const QString query = u"artist 97 -user2"_s;
    QList<qint64> typing;
    // The 16-character query gives 16 typed keystrokes; erasing then takes 16 more and ends at the
    // empty filter.
    for (int length = 1; length <= query.size(); ++length)
        typing.append(Keystroke(shown, view, query.left(length), 0));
    const int narrowed = shown.rowCount();
    Report("typing \"artist 97 -user2\" over 100k rows", typing, narrowed);
    QList<qint64> erasing;
    for (int length = query.size() - 1; length >= 0; --length)
        erasing.append(Keystroke(shown, view, query.left(length), 0));
    Report("erasing it again", erasing, shown.rowCount());
    QList<qint64> bitrate;
    for (const int minimum : {128, 192, 256, 320, 0})
        bitrate.append(Keystroke(shown, view, QString(), minimum));
    Report("minimum bitrate steps", bitrate, shown.rowCount());

    // Sorting through the proxy while a filter is on: the results sort, the proxy follows.
    shown.setFilter(ResultFilter(u"song 1"_s, 0));
    QElapsedTimer timer;
    timer.start();
    shown.sort(SearchResultsModel::FileColumn, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    std::printf("filter sort by File with \"song 1\" on: ms = %.1f; rows shown %d\n",
                timer.nsecsElapsed() / 1e6, shown.rowCount());
}
