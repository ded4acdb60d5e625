// Search and browse through the program's core against fake servers: the request text for
// the form's filters, the pending list with two connections, duplicates, malformed results,
// and the browse list with its panels.

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/serverpage.h"
#include "protocol/server.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/iconcache.h"
#include "sharing/remotefile.h"
#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchquery.h"
#include "sharing/searchresultsmodel.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharingmodule.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"
#include "transfers/downloads.h"
#include "transfers/transfersmodule.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QtTest>

using namespace Qt::StringLiterals;
using Compare = SearchForm::Compare;
using FileType = SearchForm::FileType;

namespace {

// Builds a search-result payload: the quoted path, then the other fields in order, with the nick
// and line speed in their places.
QByteArray Result(const QByteArray& path, const QByteArray& nick = "bob",
                  const QByteArray& size = "2048", const QByteArray& lineSpeed = "7")
{
    // The 3725 here is shown as 62:05 in the length column (62 × 60 + 5 = 3725).
    return '"' + path + "\" 00000000000000000000000000000000 " + size + " 128 44100 3725 " + nick +
           " 16777343 " + lineSpeed;
}

// Two fake servers, both logged in.
struct TwoServers {
    // Server a is index 0 and b is index 1, in the order given to the client.
    FakeServer a;
    FakeServer b;
    std::unique_ptr<Client> client;
    TwoServers()
    {
        client = std::make_unique<Client>(
            QList<ServerSetup>{ServerSetup(a.port()), ServerSetup(b.port())});
    }
    // Stops at the first failed login, so b is not tried if a fails.
    bool login() { return client->connectAndLogin(a, 0) && client->connectAndLogin(b, 1); }
    SearchModule& module() const { return client->core->search(); }
    Search& search() const { return module().search(); }
};

// A form with only the words set; every other filter keeps its default.
SearchForm Words(const QString& words)
{
    SearchForm form;
    form.searchFor = words;
    return form;
}

} // namespace

class TestSearch final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queries_data();
    void queries();
    void remotePaths_data();
    void remotePaths();
    void malformedResults_data();
    void malformedResults();
    void finishedAndStoppedWithTwoServers();
    void foundCountAndColumns();
    void sortedViewMergesLaterBatches_data();
    void sortedViewMergesLaterBatches();
    void duplicatesOnlyForPrivilegedLevels_data();
    void duplicatesOnlyForPrivilegedLevels();
    void downloadGoesToTheTransfers();
    void browsePanelsAndTab();
    void nicknameBytesGoBackAsSent_data();
    void nicknameBytesGoBackAsSent();
    void browseWithoutPageChangesNothing();
    void browsedFilesShowAnIcon();
};

void TestSearch::queries_data()
{
    QTest::addColumn<SearchForm>("form");
    QTest::addColumn<QByteArrayList>("expected");
    // The defaults add nothing beyond the words, and MAX_RESULTS is 0.
    const QByteArray base = "FILENAME CONTAINS \"beatles\" MAX_RESULTS 0";

    QTest::newRow("plain mp3") << Words(u"beatles"_s) << QByteArrayList{base};
    SearchForm empty = Words(u"abc"_s);
    // An emptied maxResults field is sent as 100, not as 0.
    empty.maxResults.clear();
    QTest::newRow("max results emptied")
        << empty << QByteArrayList{"FILENAME CONTAINS \"abc\" MAX_RESULTS 100"};
    SearchForm bitrate = Words(u"beatles"_s);
    bitrate.bitrateCompare = Compare::AtLeast;
    // Bitrate positions count down from the top: 0 gives 320, 5 gives 128, and 8 gives 64.
    bitrate.bitratePosition = 5;
    QTest::newRow("bitrate") << bitrate << QByteArrayList{base + " BITRATE \"AT LEAST\" \"128\""};
    SearchForm top = Words(u"beatles"_s);
    top.bitrateCompare = Compare::EqualTo;
    top.bitratePosition = 0;
    QTest::newRow("bitrate top") << top << QByteArrayList{base + " BITRATE \"EQUAL TO\" \"320\""};
    SearchForm all = Words(u"beatles"_s);
    all.speedCompare = Compare::AtBest;
    all.bitrateCompare = Compare::AtLeast;
    all.bitratePosition = 8;
    all.freqCompare = Compare::EqualTo;
    all.fileType = FileType::Video;
    all.excluding = u"live"_s;
    // The filters always come in this order: line speed, bitrate, frequency, type, then excluded
    // words.
    QTest::newRow("every filter, sample rate as FREQ")
        << all
        << QByteArrayList{base + " LINESPEED \"AT BEST\" 7 BITRATE \"AT LEAST\" \"64\" FREQ "
                                 "\"EQUAL TO\" \"44100\" TYPE VIDEO FILENAME EXCLUDES \"live\""};
    SearchForm any = Words(u"beatles"_s);
    any.fileType = FileType::Any;
    // Any sends one request with no TYPE, then one for each kind.
    QTest::newRow("any: one request per kind") << any
                                               << QByteArrayList{base,
                                                                 base + " TYPE AUDIO",
                                                                 base + " TYPE VIDEO",
                                                                 base + " TYPE IMAGE",
                                                                 base + " TYPE TEXT",
                                                                 base + " TYPE APPLICATION"};
}

void TestSearch::queries()
{
    QFETCH(SearchForm, form);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(BuildSearchQueries(form), expected);
    // Checks the line-speed label lookup at position 3.
    QCOMPARE(LineSpeedLabelAt(3), u"Cable"_s);
}

void TestSearch::remotePaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("file");
    // The path splits after its last backslash, slash or colon, and the folder keeps that
    // separator.
    QTest::newRow("backslash") << QByteArray("C:\\mp3\\a.mp3") << QByteArray("C:\\mp3\\")
                               << QByteArray("a.mp3");
    QTest::newRow("slash last") << QByteArray("C:\\mp3/x/b.mp3") << QByteArray("C:\\mp3/x/")
                                << QByteArray("b.mp3");
    QTest::newRow("colon") << QByteArray("d:a.mp3") << QByteArray("d:") << QByteArray("a.mp3");
    QTest::newRow("no folder") << QByteArray("a.mp3") << QByteArray() << QByteArray("a.mp3");
}

void TestSearch::remotePaths()
{
    QFETCH(QByteArray, path);
    const std::optional<RemoteFile> file =
        ParseBrowseEntry({"bob", path, "0", "2048", "128", "44100", "5"});
    QVERIFY(file);
    QTEST(file->folder().toByteArray(), "folder");
    QTEST(file->file().toByteArray(), "file");
}

void TestSearch::malformedResults_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("size") << Result("a.mp3", "bob", "12x");
    QTest::newRow("negative size") << Result("a.mp3", "bob", "-5");
    QTest::newRow("line speed out of range") << Result("a.mp3", "bob", "2048", "11");
    QTest::newRow("line speed word") << Result("a.mp3", "bob", "2048", "fast");
    QTest::newRow("bitrate") << QByteArray("\"a.mp3\" 0 2048 hi 44100 3 bob 1 7");
    QTest::newRow("duration") << QByteArray("\"a.mp3\" 0 2048 128 44100 3:00 bob 1 7");
    QTest::newRow("missing fields") << QByteArray("\"a.mp3\" 0 2048");
}

void TestSearch::malformedResults()
{
    QFETCH(QByteArray, payload);
    TwoServers s;
    QVERIFY(s.login());
    // Logging is turned on so the dropped result leaves a line to check.
    s.client->debugLog.setEnabled(true);
    s.search().Start(Words(u"a"_s));
    // The bad result comes first, so the good one after it shows a drop does not stop later
    // results.
    s.a.send(0, 201, payload);
    s.a.send(0, 201, Result("good.mp3"));
    s.a.send(0, 202);
    s.b.send(0, 202);
    QTRY_VERIFY(!s.search().isRunning());
    // Only the good row is listed; the bad result adds nothing.
    QCOMPARE(s.search().results().rowCount(), 1);
    QCOMPARE(s.search().results().rowAt(0).file, u"good.mp3"_s);
    QVERIFY(s.client->debugLog.lines(DebugLog::Direction::Incoming)
                .join(u'\n')
                .contains(u"search result dropped"_s));
}

void TestSearch::finishedAndStoppedWithTwoServers()
{
    TwoServers s;
    QVERIFY(s.login());
    Search& search = s.search();
    search.Toggle(Words(u"abc"_s));
    QCOMPARE(search.buttonCaption(), u"Stop"_s);
    // Both logged-in servers are pending until each one sends its end.
    QCOMPARE(search.pending(), (QList<int>{0, 1}));
    QCOMPARE(s.a.waitForFrame(200)->payload, QByteArray("FILENAME CONTAINS \"abc\" MAX_RESULTS 0"));
    QVERIFY(s.b.waitForFrame(200));

    s.a.send(0, 202);
    // The end from one server removes only that server, and the button still says Stop.
    QTRY_COMPARE(search.pending(), QList<int>{1});
    QCOMPARE(search.buttonCaption(), u"Stop"_s);
    s.b.send(0, 202);
    QTRY_COMPARE(search.buttonCaption(), u"Search"_s);
    QCOMPARE(search.memoLines().last(), u"Searching finished."_s);

    // Stopped: a late result adds nothing, and a late end changes nothing.
    search.Toggle(Words(u"abc"_s));
    search.Toggle(Words(u"abc"_s));
    QCOMPARE(search.memoLines().last(), u"Search stopped."_s);
    s.a.send(0, 201, Result("late.mp3"));
    s.a.send(0, 202);
    // Waits until the fake has sent both frames, then gives the client a moment to read them.
    QVERIFY(s.a.waitForSent(0));
    QTest::qWait(50);
    QCOMPARE(search.results().rowCount(), 0);
    QCOMPARE(search.memoLines().last(), u"Search stopped."_s);
}

void TestSearch::foundCountAndColumns()
{
    TwoServers s;
    QVERIFY(s.login());
    // The tester checks the model's signals and indexes while rows arrive.
    QAbstractItemModelTester tester(&s.search().results());
    SearchForm form = Words(u"x"_s);
    form.excluding = u"y"_s;
    s.search().Start(form);
    QCOMPARE(s.search().memoLines().mid(0, 2),
             (QStringList{u"Searching for \"x\" excluding \"y\"..."_s, u"Found: 0 file(s)"_s}));
    s.b.send(0, 201, Result("C:\\mp3\\b.mp3", "Zed", "3000"));
    s.b.send(0, 201, Result("a.mp3", "amy", "100000"));
    s.b.send(0, 201, Result("C:\\mp3\\c.mp3", "bob", "999"));
    QTRY_COMPARE(s.search().memoLines().last(), u"Found: 3 file(s)"_s);
    const SearchResultsModel& model = s.search().results();
    // Size 3000 is shown as 2 (whole kilobytes, 3000 / 1024 truncated), and 3725 s is shown as
    // 62:05.
    const QStringList first{u"0"_s,     u"b.mp3"_s, u"Zed"_s,   u"128"_s, u"62:05"_s,    u"2"_s,
                            u"Cable"_s, u"1"_s,     u"44100"_s, u""_s,    u"C:\\mp3\\"_s};
    for (int column = 0; column < SearchResultsModel::ColumnCount; ++column)
        QCOMPARE(model.index(0, column).data().toString(), first[column]);
    // A path with no folder leaves the folder column empty.
    QCOMPARE(model.index(1, SearchResultsModel::FolderColumn).data().toString(), QString());

    // Numbers sort as numbers, text without case.
    s.search().results().sort(SearchResultsModel::SizeColumn);
    // 100000 bytes shows as 97 and sorts last in ascending order, as a number rather than as text.
    QCOMPARE(model.index(2, SearchResultsModel::SizeColumn).data().toString(), u"97"_s);
    s.search().results().sort(SearchResultsModel::UserColumn, Qt::DescendingOrder);
    // Descending order without case puts Zed first and amy last.
    QCOMPARE(model.index(0, SearchResultsModel::UserColumn).data().toString(), u"Zed"_s);
    QCOMPARE(model.index(2, SearchResultsModel::UserColumn).data().toString(), u"amy"_s);
}

void TestSearch::sortedViewMergesLaterBatches_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected"); // of the column, top to bottom
    // B.mp3 and b.mp3 tie when case is ignored, and B.mp3 stays first because it arrived first.
    QTest::newRow("file, ties in arrival order")
        << int(SearchResultsModel::FileColumn) << Qt::AscendingOrder
        << QStringList{u"a.mp3"_s, u"B.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"D.mp3"_s};
    // Ties keep arrival order in descending order as well.
    QTest::newRow("file descending")
        << int(SearchResultsModel::FileColumn) << Qt::DescendingOrder
        << QStringList{u"D.mp3"_s, u"c.mp3"_s, u"B.mp3"_s, u"b.mp3"_s, u"a.mp3"_s};
    // Sizes in kilobytes are 2048 → 2, 10240 → 10, 102400 → 100, 1024 → 1 and 9216 → 9, sorted as
    // numbers.
    QTest::newRow("size as numbers") << int(SearchResultsModel::SizeColumn) << Qt::AscendingOrder
                                     << QStringList{u"1"_s, u"2"_s, u"9"_s, u"10"_s, u"100"_s};
}

// Sorting before the results arrive: each batch goes in at its place, the selected row stays
// selected where it moved to, and ties keep their arrival order.
void TestSearch::sortedViewMergesLaterBatches()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    TwoServers s;
    QVERIFY(s.login());
    SearchResultsModel& model = s.search().results();
    QAbstractItemModelTester tester(&model);
    s.search().Start(Words(u"a"_s));
    // The sort is set before any rows exist, so later rows have to be merged into place.
    model.sort(column, order);
    s.a.send(0, 201, Result("c.mp3", "bob", "2048"));
    s.a.send(0, 201, Result("B.mp3", "bob", "10240"));
    QTRY_COMPARE(model.rowCount(), 2);
    // A persistent index follows its row when later rows move it.
    const QPersistentModelIndex selected = model.index(0, SearchResultsModel::FileColumn);
    const QString selectedFile = selected.data().toString();
    s.a.send(0, 201, Result("D.mp3", "bob", "102400"));
    s.a.send(0, 201, Result("a.mp3", "bob", "1024"));
    s.a.send(0, 201, Result("b.mp3", "bob", "9216"));
    QTRY_COMPARE(model.rowCount(), 5);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row, column).data().toString());
    QTEST(shown, "expected");
    QCOMPARE(selected.data().toString(), selectedFile);
}

void TestSearch::duplicatesOnlyForPrivilegedLevels_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("rows");
    // At User level all three rows stay; at the other levels the repeated a.mp3 is dropped while
    // A.mp3 stays, so rows is rowCount minus one.
    QTest::newRow("user") << u"User"_s << 2;
    QTest::newRow("moderator") << u"Moderator"_s << 1;
    // The level name is matched without regard to case.
    QTest::newRow("admin any case") << u"aDMIN"_s << 1;
    QTest::newRow("elite") << u"Elite"_s << 1;
}

void TestSearch::duplicatesOnlyForPrivilegedLevels()
{
    QFETCH(QString, level);
    TwoServers s;
    QVERIFY(s.login());
    s.client->servers->FindServer(0)->setUserLevel(level);
    s.search().Start(Words(u"a"_s));
    s.a.send(0, 201, Result("a.mp3"));
    s.a.send(0, 201, Result("a.mp3"));
    s.a.send(0, 201, Result("A.mp3")); // letter case counts
    s.a.send(0, 202);
    s.b.send(0, 202);
    QTRY_VERIFY(!s.search().isRunning());
    QTEST(s.search().results().rowCount() - 1, "rows");
}

void TestSearch::downloadGoesToTheTransfers()
{
    // The program wires the results to the transfers' download list: the request goes to the
    // server that found the file.
    TwoServers s;
    QVERIFY(s.login());
    s.search().Start(Words(u"a"_s));
    s.a.send(0, 201, Result("a.mp3"));
    QTRY_COMPARE(s.search().results().rowCount(), 1);
    // The download request goes to server a, which found the file.
    s.module().DownloadResult(0);
    QCOMPARE(s.client->core->transfers().downloads().rowCount(), 1);
    const std::optional<Frame> request = s.a.waitForFrame(203);
    QVERIFY(request);
    QVERIFY(request->payload.contains("a.mp3"));
    // A successful download leaves no message in the stretch panel.
    QVERIFY(s.client->panels->text(StatusPanels::StretchPanel).isEmpty());
}

void TestSearch::browsePanelsAndTab()
{
    TwoServers s;
    QVERIFY(s.login());
    Browse& browse = s.module().browse();
    // Each server's browse list exists before any browse is asked for.
    BrowseModel* model = browse.view(0);
    QVERIFY(model);
    QAbstractItemModelTester tester(model);
    ServerPage* page = s.client->core->chat().pages().page(0);
    QVERIFY(page);
    QCOMPARE(page->browseList(), model);

    s.client->core->chat().pages().RequestBrowse(0, "bob");
    // The request's payload is just the nick.
    QCOMPARE(s.a.waitForFrame(211)->payload, QByteArray("bob"));
    QCOMPARE(model->panelText(0), u"Browsing: bob"_s);
    // The page does not change until the first entry arrives.
    QCOMPARE(page->currentIndex(), int(ServerPage::ServerMessagesPage));

    s.a.send(0, 212, "bob \"C:\\mp3\\a.mp3\" 0 2048 128 44100 3725");
    QTRY_COMPARE(model->rowCount(), 1);
    // The first entry switches the page to the browse list.
    QCOMPARE(page->currentIndex(), int(ServerPage::HotlistPage));
    page->setCurrentIndex(ServerPage::ServerMessagesPage);
    // Entries are counted whatever nick they carry.
    s.a.send(0, 212, "carl \"C:\\mp3\\b.mp3\" 0 3000 128 44100 5"); // another nick still counts
    // An entry with a bad size is dropped.
    s.a.send(0, 212, "bob \"bad.mp3\" 0 x 128 44100 5");
    QTRY_COMPARE(model->rowCount(), 2);
    // Once the user has switched away, later entries leave the page alone.
    QCOMPARE(page->currentIndex(), int(ServerPage::ServerMessagesPage));
    QCOMPARE(model->panelText(1), u"2 files"_s);
    // 2048 + 3000 = 5048 bytes, shown as 4 kB (5048 / 1024 truncated).
    QCOMPARE(model->panelText(2), u"4 kB"_s);
    QCOMPARE(model->panelText(3), u"Browsing..."_s);
    QCOMPARE(model->index(0, BrowseModel::LengthColumn).data().toString(), u"62:05"_s);
    QCOMPARE(model->index(1, BrowseModel::SizeColumn).data().toString(), u"2"_s);

    s.a.send(0, 213);
    QTRY_COMPARE(model->panelText(3), u"Browse finished."_s);
    // After the end, the total is shown in megabytes, which truncates to 0.
    QCOMPARE(model->panelText(2), u"0 MB"_s);

    // A user who shares nothing.
    browse.BrowseUser(0, "nobody");
    // A new browse clears the previous rows at once.
    QCOMPARE(model->rowCount(), 0);
    s.a.send(0, 213);
    QTRY_COMPARE(model->panelText(3), u"Browse finished."_s);
    QCOMPARE(model->panelText(1), u"0 files"_s);
    QCOMPARE(model->panelText(2), u"0 MB"_s);
}

void TestSearch::nicknameBytesGoBackAsSent_data()
{
    QTest::addColumn<bool>("fromResultMenu");
    QTest::newRow("result menu") << true;
    QTest::newRow("chat pages") << false;
}

// A nick that is not UTF-8 ("b\xf6b", Latin-1) is shown decoded, but the browse request and
// the download from the browse list carry the bytes the server sent, not a re-encoding.
void TestSearch::nicknameBytesGoBackAsSent()
{
    QFETCH(bool, fromResultMenu);
    // The literal is split so that "b" is not read as part of the \xf6 hex escape.
    const QByteArray nick("b\xf6"
                          "b");
    TwoServers s;
    QVERIFY(s.login());
    if (fromResultMenu) {
        s.search().Start(Words(u"a"_s));
        s.a.send(0, 201, Result("C:\\mp3\\a.mp3", nick));
        QTRY_COMPARE(s.search().results().rowCount(), 1);
        QCOMPARE(s.search().results().index(0, SearchResultsModel::UserColumn).data(),
                 QVariant(u"b\u00f6b"_s));
        s.module().BrowseResultUser(0);
    } else {
        s.client->core->chat().pages().RequestBrowse(0, nick);
    }
    // The browse request carries the original bytes, not a re-encoding of the decoded text.
    QCOMPARE(s.a.waitForFrame(211)->payload, nick);

    BrowseModel* model = s.module().browse().view(0);
    s.a.send(0, 212, nick + " \"C:\\mp3\\b.mp3\" 0 2048 128 44100 5");
    s.a.send(0, 213);
    QTRY_COMPARE(model->rowCount(), 1);
    model->DownloadRow(0);
    const std::optional<Frame> request = s.a.waitForFrame(203);
    QVERIFY(request);
    // The download from the browse list carries the same nick bytes and the quoted path.
    QCOMPARE(request->payload, nick + " \"C:\\mp3\\b.mp3\"");
}

void TestSearch::browseWithoutPageChangesNothing()
{
    TwoServers s;
    QVERIFY(s.login());
    // Closes server 1's browse list so that its entries have nowhere to go.
    s.module().browse().CloseView(1);
    s.client->debugLog.setEnabled(true);
    s.b.send(0, 212, "bob \"a.mp3\" 0 2048 128 44100 5");
    s.b.send(0, 213);
    // Entries with no list are dropped and logged.
    QTRY_VERIFY(s.client->debugLog.lines(DebugLog::Direction::Incoming)
                    .join(u'\n')
                    .contains(u"no browse list"_s));
    // An arriving entry does not bring the closed list back.
    QVERIFY(!s.module().browse().view(1));
}

// A browsed name exists only on the peer's disk: where the desktop has no icon for it as a
// file, the row shows the plain file icon rather than none.
void TestSearch::browsedFilesShowAnIcon()
{
    // Gives a red pixmap for the plain file type and none for any file info, so a non-null icon
    // shows the type fallback was used.
    struct PlainFileIcons final : QAbstractFileIconProvider {
        QIcon icon(IconType) const override
        {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        }
        QIcon icon(const QFileInfo&) const override { return {}; }
    } provider;
    TwoServers s;
    QVERIFY(s.login());
    IconCache& icons = s.client->core->sharing().catalogue().icons();
    // Set before browsing so the row's icon is looked up through this provider.
    icons.setProvider(&provider);
    BrowseModel* model = s.module().browse().view(0);
    s.module().browse().BrowseUser(0, "bob");
    s.a.send(0, 212, "bob \"C:\\mp3\\a.nosuchkind\" 0 2048 128 44100 5");
    QTRY_COMPARE(model->rowCount(), 1);
    const QIcon shown =
        model->index(0, BrowseModel::FileColumn).data(Qt::DecorationRole).value<QIcon>();
    // Reset before the check so a failing QVERIFY does not leave the cache holding this local
    // provider.
    icons.setProvider(nullptr);
    QVERIFY(!shown.isNull());
}

int main(int argc, char** argv)
{
    // A GUI application is needed because the test draws a QPixmap.
    QGuiApplication app(argc, argv);
    TestSearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_search.moc"
