// Sifting what search and browse bring: the filter expressions and the proxy the views show,
// the "already have it" marks, and "Download Folder" from a browse list and from a search
// result, with hostile folder names that must never lead outside the download folder.

#include "protocol/messagetypes.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/folderdownload.h"
#include "sharing/localfileindex.h"
#include "sharing/resultfilter.h"
#include "sharing/resultfilterproxy.h"
#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchquery.h"
#include "sharing/searchresultsmodel.h"
#include "sharing/sharescanner.h"
#include "sharing/sharingmodule.h"
#include "tests/support/fakepeer.h"
#include "tests/transfers/transferfixture.h"
#include "transfers/download.h"
#include "transfers/transfersmodule.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one search result payload: the quoted remote path, a fixed field of zeros, then size and
// bitrate, then fixed fields with the nick among them. The defaults give a 2048-byte, 128 kbit/s
// file from bob.
QByteArray Result(const QByteArray& path, const QByteArray& nick = "bob",
                  const QByteArray& size = "2048", const QByteArray& bitrate = "128")
{
    return '"' + path + "\" 00000000000000000000000000000000 " + size + ' ' + bitrate +
           " 44100 300 " + nick + " 16777343 7";
}

// Builds one browse entry payload: nick, quoted path, a 0 field, the size, then fixed fields that
// put the bitrate at 128.
QByteArray Entry(const QByteArray& nick, const QByteArray& path, const QByteArray& size = "2048")
{
    return nick + " \"" + path + "\" 0 " + size + " 128 44100 5";
}

// Creates any missing parent folders, then writes `size` bytes of 'x'; false if the file cannot be
// opened or the write comes up short, so callers can QVERIFY the setup.
bool WriteSized(const QString& path, qsizetype size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// The client core logged in to a fake server, with its search module at hand.
struct Sifter {
    // Declared before `module` so that it is built first; the initializer below reaches
    // `t.client.core` and would read an unbuilt member if the two swapped places.
    TransferClient t;
    SearchModule& module;
    Sifter()
        : module(t.client.core->search())
    {
    }
    Search& search() const { return module.search(); }
    ResultFilterProxy& shown() const { return module.filteredResults(); }
    // Index 0 matches the first argument that `browsed` passes to BrowseUser, so this is the list
    // that call fills.
    BrowseModel& browseList() const { return *module.browse().view(0); }
    // Starts a search and waits for the results the fake server sends.
    bool results(const QList<QByteArray>& payloads)
    {
        SearchForm form;
        form.searchFor = u"x"_s;
        search().Start(form);
        for (const QByteArray& payload : payloads)
            t.fromServer(MessageType::SearchResult, payload);
        t.fromServer(MessageType::SearchEnd, {});
        // Fails if the search never stops or if any payload did not become a row, so a result the
        // client drops or merges shows up as a count mismatch rather than passing unnoticed.
        return QTest::qWaitFor([this] { return !search().isRunning(); }) &&
               search().results().rowCount() == payloads.size();
    }
    // Browses `nick`, and waits until the list is complete.
    bool browsed(const QByteArray& nick, const QList<QByteArray>& entries)
    {
        module.browse().BrowseUser(0, nick);
        for (const QByteArray& entry : entries)
            t.fromServer(MessageType::BrowseResult, entry);
        t.fromServer(MessageType::BrowseEnd, {});
        // The list counts as complete only once its state reads Finished, which here follows the
        // BrowseEnd frame sent just above.
        return QTest::qWaitFor(
            [this] { return browseList().state() == BrowseModel::State::Finished; });
    }
    // File column of each row the proxy shows, in proxy order, so a comparison checks both the
    // filter and the order.
    QStringList shownFiles() const
    {
        QStringList files;
        for (int row = 0; row < shown().rowCount(); ++row)
            files.append(shown().index(row, SearchResultsModel::FileColumn).data().toString());
        return files;
    }
    // Remote path and sub-folder of every download, in list order.
    QStringList downloads() const
    {
        QStringList rows;
        for (int i = 0; i < t.downloads.Count(); ++i) {
            const TDownload* d = t.downloads.download(i);
            // An empty sub-folder yields a leading '|', as in "|C:\mp3\Album\c.mp3"; fileName
            // holds the full remote path.
            rows.append(QString::fromUtf8(d->subFolder() + '|' + d->fileName()));
        }
        return rows;
    }
};

} // namespace

class TestSift final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filterExpressions_data();
    void filterExpressions();
    void filterNarrowsShownResults();
    void filterOverBrowseList();
    void alreadyHaveMarks_data();
    void alreadyHaveMarks();
    void marksFollowTheDownloadFolder();
    void marksFollowTheSharedList();
    void subFolderNames_data();
    void subFolderNames();
    void folderFromBrowseList();
    void folderIsCapped();
    void folderFromSearchResult();
    void folderWaitEndsWithAnotherBrowse();
    void folderFilesStayInsideTheDownloadFolder_data();
    void folderFilesStayInsideTheDownloadFolder();
};

// Every row shares one file, folder and user, so each case differs only in the filter text, the
// minimum and the row's bitrate.
void TestSift::filterExpressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimumBitrate");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<bool>("accepted");
    const QString file = u"Beatles - Yellow Submarine.mp3"_s;
    const QString folder = u"C:\\Music\\1966\\"_s;
    const QString user = u"ringo"_s;
    // Defaults: no minimum, and a 128 kbit/s row.
    const auto row = [&](const char* name, const QString& text, bool accepted, int minimum = 0,
                         int bitrate = 128) {
        QTest::newRow(name) << text << minimum << file << folder << user << bitrate << accepted;
    };
    row("empty", u""_s, true);
    row("spaces only", u"   "_s, true);
    row("word in file", u"yellow"_s, true);
    row("word in folder", u"1966"_s, true);
    row("word in user", u"ringo"_s, true);
    row("word nowhere", u"stones"_s, false);
    row("words in any order", u"submarine beatles"_s, true);
    row("every word must match", u"beatles stones"_s, false);
    row("letter case ignored", u"YELLOW sUbMaRiNe"_s, true);
    // Words match as substrings, so "arine" finds "Submarine".
    row("part of a word", u"arine"_s, true);
    row("exclusion in file", u"-yellow"_s, false);
    row("exclusion in folder", u"-music"_s, false);
    row("exclusion in user", u"beatles -RINGO"_s, false);
    // "live" occurs in none of file, folder or user, so excluding it removes nothing and "beatles"
    // still matches the file.
    row("exclusion elsewhere", u"beatles -live"_s, true);
    // A dash with no word after it excludes nothing.
    row("lone dash", u"beatles -"_s, true);
    row("minimum met", u""_s, true, 128, 128);
    row("minimum missed", u""_s, false, 192, 128);
    row("minimum and words", u"yellow"_s, true, 96, 320);
    // A row with bitrate 0 fails any minimum above zero: 0 < 32.
    row("no bitrate at all", u""_s, false, 32, 0);
    QTest::newRow("unicode case") << u"ÄRZTE"_s << 0 << u"die ärzte.mp3"_s << folder << user << 128
                                  << true;
}

void TestSift::filterExpressions()
{
    QFETCH(QString, text);
    QFETCH(int, minimumBitrate);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, user);
    QFETCH(int, bitrate);
    const ResultFilter filter(text, minimumBitrate);
    // The filter is checked alone, with no model, through the four fields a row offers it.
    QTEST(filter.accepts({file, folder, user, bitrate}), "accepted");
}

void TestSift::filterNarrowsShownResults()
{
    Sifter s;
    QVERIFY(s.t.login());
    QAbstractItemModelTester tester(&s.shown());
    // Row c is in a "live" folder at 320 kbit/s, and row d is ann's at 64 kbit/s; these are the
    // two details the filters below turn on.
    QVERIFY(s.results({Result("C:\\mp3\\a live.mp3"), Result("C:\\mp3\\b.mp3", "ann"),
                       Result("C:\\live\\c.mp3", "bob", "2048", "320"),
                       Result("C:\\mp3\\d.mp3", "ann", "4096", "64")}));
    // Matches the user column regardless of case: ann owns b and d.
    s.shown().setFilter(ResultFilter(u"ANN"_s, 0));
    QCOMPARE(s.shownFiles(), (QStringList{u"b.mp3"_s, u"d.mp3"_s}));
    // "-live" removes a (its file name) and c (its folder); the minimum of 100 removes d (64 <
    // 100). Only b is left.
    s.shown().setFilter(ResultFilter(u"-live"_s, 100));
    QCOMPARE(s.shownFiles(), QStringList{u"b.mp3"_s});

    // A header click sorts the results themselves; the shown rows follow their order.
    s.shown().setFilter(ResultFilter(u"mp3"_s, 0));
    // Sorting on the proxy is passed on to the results model; the next line checks that the
    // model's sort column changed.
    s.shown().sort(SearchResultsModel::FileColumn, Qt::DescendingOrder);
    QCOMPARE(s.search().results().sortColumn(), int(SearchResultsModel::FileColumn));
    QCOMPARE(s.shownFiles(), (QStringList{u"d.mp3"_s, u"c.mp3"_s, u"b.mp3"_s, u"a live.mp3"_s}));

    // Rows that arrive later are filtered as they come, in the results' order.
    s.shown().setFilter(ResultFilter(u"ann"_s, 0));
    SearchForm form;
    form.searchFor = u"x"_s;
    // A new search replaces the old rows: three rows arrive and the count reaches exactly 3, not
    // 7.
    s.search().Start(form);
    s.t.fromServer(MessageType::SearchResult, Result("C:\\mp3\\e.mp3", "ann"));
    s.t.fromServer(MessageType::SearchResult, Result("C:\\mp3\\f.mp3", "carl"));
    s.t.fromServer(MessageType::SearchResult, Result("C:\\mp3\\g.mp3", "ann"));
    QTRY_COMPARE(s.search().results().rowCount(), 3);
    // Only ann's e and g pass, and they show as g then e because the descending File sort still
    // holds for the new rows.
    QCOMPARE(s.shownFiles(), (QStringList{u"g.mp3"_s, u"e.mp3"_s}));

    // A shown row downloads the results row it shows.
    s.module.DownloadResult(s.shown().sourceRow(1));
    const std::optional<Frame> request = s.t.next(MessageType::DownloadRequest);
    QVERIFY(request);
    QVERIFY(request->payload.contains("e.mp3"));
    // A proxy row past the end maps to -1 rather than to some source row.
    QCOMPARE(s.shown().sourceRow(5), -1);
}

void TestSift::filterOverBrowseList()
{
    Sifter s;
    QVERIFY(s.t.login());
    // The browse list gets its filter proxy from BrowseFilterOf; the next line checks that a
    // second call returns the same object.
    ResultFilterProxy& shown = BrowseFilterOf(s.browseList());
    QCOMPARE(&BrowseFilterOf(s.browseList()), &shown); // one per list
    // One file under rock and one under jazz, so the "jazz" filter matches on the folder alone.
    QVERIFY(s.browsed("bob", {Entry("bob", "C:\\rock\\a.mp3"), Entry("bob", "C:\\jazz\\b.mp3")}));
    shown.setFilter(ResultFilter(u"jazz"_s, 0));
    QCOMPARE(shown.rowCount(), 1);
    // Every row is the browsed user's.
    shown.setFilter(ResultFilter(u"bob"_s, 0));
    QCOMPARE(shown.rowCount(), 2);
    // Since bob owns every row, excluding him empties the view.
    shown.setFilter(ResultFilter(u"-bob"_s, 0));
    QCOMPARE(shown.rowCount(), 0);
}

void TestSift::alreadyHaveMarks_data()
{
    // "downloads" and "downloads/..." put the file in the download directory or a folder below it;
    // "shared" puts it under the client's music folder.
    QTest::addColumn<QString>("place"); // shared, downloads, sub-folder of the downloads
    QTest::addColumn<QString>("localName");
    QTest::addColumn<int>("localSize");
    QTest::addColumn<QByteArray>("remoteName");
    QTest::addColumn<int>("remoteSize");
    QTest::addColumn<bool>("marked");
    QTest::newRow("shared, same") << u"shared"_s << u"a.mp3"_s << 3000 << QByteArray("a.mp3")
                                  << 3000 << true;
    // The same file found through the download folder rather than the shared list.
    QTest::newRow("downloaded, same")
        << u"downloads"_s << u"a.mp3"_s << 3000 << QByteArray("a.mp3") << 3000 << true;
    QTest::newRow("in a folder download")
        << u"downloads/Album"_s << u"a.mp3"_s << 3000 << QByteArray("a.mp3") << 3000 << true;
    // A size one byte off is enough to drop the mark.
    QTest::newRow("size differs") << u"shared"_s << u"a.mp3"_s << 3000 << QByteArray("a.mp3")
                                  << 3001 << false;
    QTest::newRow("name differs") << u"downloads"_s << u"a.mp3"_s << 3000 << QByteArray("b.mp3")
                                  << 3000 << false;
    // Case is ignored: the same file comes as "Song.MP3" from one peer, "song.mp3" from another.
    QTest::newRow("name differs by case")
        << u"shared"_s << u"Song.MP3"_s << 3000 << QByteArray("song.mp3") << 3000 << true;
    QTest::newRow("accented name") << u"downloads"_s << u"Ça ira.mp3"_s << 10
                                   << QByteArray("\xc3\xa7"
                                                 "a ira.mp3")
                                   << 10 << true;
}

void TestSift::alreadyHaveMarks()
{
    QFETCH(QString, place);
    QFETCH(QString, localName);
    QFETCH(int, localSize);
    QFETCH(QByteArray, remoteName);
    QFETCH(int, remoteSize);
    QFETCH(bool, marked);
    Sifter s;
    LocalFileIndex& index = s.module.localFiles();
    const QString downloads = s.t.client.core->transfers().downloadDirectory();
    // The part after "downloads" is appended to the download directory: "downloads/Album" gives
    // "<downloads>/Album", and plain "downloads" gives the directory itself.
    const QString folder = place == u"shared"_s ? s.t.client.dir.filePath(u"music"_s)
                                                : downloads + place.mid(u"downloads"_s.size());
    const QString local = folder + u'/' + localName;
    QVERIFY(WriteSized(local, localSize));
    // A shared file is indexed by its exact path in the file system's encoding, while a downloaded
    // file is found by indexing the whole download folder.
    if (place == u"shared"_s)
        index.setSharedPaths({QFile::encodeName(local)});
    else
        index.setDownloadFolder(downloads);
    // Waits until the index has finished with the new path or folder, so the mark below is checked
    // once and without retrying.
    index.waitForWork();

    QVERIFY(s.t.login());
    QVERIFY(s.results({Result("C:\\x\\" + remoteName, "bob", QByteArray::number(remoteSize))}));
    const QModelIndex cell = s.shown().index(0, SearchResultsModel::FileColumn);
    // AlreadyHaveRole holds the matching local path, or an empty string when nothing local
    // matches.
    QCOMPARE(cell.data(ResultFilterProxy::AlreadyHaveRole).toString(), marked ? local : QString());
    // The File cell shows an icon only when marked.
    QCOMPARE(cell.data(Qt::DecorationRole).value<QIcon>().isNull(), !marked);
    // The tooltip is AlreadyHaveText of the local path when marked, and empty when not.
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(),
             marked ? ResultFilterProxy::AlreadyHaveText(local) : QString());
    // Only the File column carries the mark.
    QVERIFY(!s.shown().index(0, SearchResultsModel::UserColumn).data(Qt::DecorationRole).isValid());
}

void TestSift::marksFollowTheDownloadFolder()
{
    // A file that lands in the download folder (as a finished download does) is marked soon
    // after, and unmarked when it goes; the views hear of it through one dataChanged.
    Sifter s;
    QVERIFY(s.t.login());
    QVERIFY(s.results({Result("C:\\x\\new.mp3", "bob", "500")}));
    // Set up before the file is written, so it catches the dataChanged the proxy sends when the
    // mark appears.
    QSignalSpy changed(&s.shown(), &QAbstractItemModel::dataChanged);
    const QModelIndex cell = s.shown().index(0, SearchResultsModel::FileColumn);
    const QString file =
        s.t.client.core->transfers().downloadDirectory() + u"/Some Album/new.mp3"_s;
    // The file lands in a sub-folder of the download folder with the result's exact size, 500
    // bytes, so the index must watch below the top level.
    QVERIFY(WriteSized(file, 500));
    // Retried, because the index picks up the new file on its own schedule and not within this
    // call.
    QTRY_COMPARE(cell.data(ResultFilterProxy::AlreadyHaveRole).toString(), file);
    QVERIFY(!changed.isEmpty());
    QVERIFY(QFile::remove(file));
    // Removing the file clears the mark again, also with a delay.
    QTRY_VERIFY(cell.data(ResultFilterProxy::AlreadyHaveRole).toString().isEmpty());
}

void TestSift::marksFollowTheSharedList()
{
    // A folder scan shares a file: once the scan ends, results of that file are marked.
    Sifter s;
    QVERIFY(s.t.login());
    QVERIFY(s.results({Result("C:\\x\\Shared Song.mp3", "bob", "700")}));
    // A lower-case name against the result's "Shared Song.mp3": the mark must still match, since
    // case is ignored.
    const QString file = s.t.client.dir.filePath(u"music/shared song.mp3"_s);
    QVERIFY(WriteSized(file, 700));
    ShareScanner& scanner = s.t.client.core->sharing().scanner();
    QSignalSpy finished(&scanner, &ShareScanner::scanFinished);
    // Scans the music folder that holds the new file; the scan must end before the shared list,
    // and so the mark, can change.
    scanner.start({{s.t.client.dir.filePath(u"music"_s)}, true, {"audio"}});
    QVERIFY(finished.wait(5000));
    const QModelIndex cell = s.shown().index(0, SearchResultsModel::FileColumn);
    QTRY_COMPARE(cell.data(ResultFilterProxy::AlreadyHaveRole).toString(), file);
}

// Each row pairs a remote folder and a nick with the sub-folder name expected from
// DownloadSubFolderName.
void TestSift::subFolderNames_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("nick");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("album") << QByteArray("C:\\Music\\Album\\") << QByteArray("bob")
                           << QByteArray("Album");
    // The last path component is taken whichever separator the path uses.
    QTest::newRow("slashes") << QByteArray("/home/x/Album/") << QByteArray("bob")
                             << QByteArray("Album");
    QTest::newRow("no trailing separator")
        << QByteArray("Music\\Album") << QByteArray("bob") << QByteArray("Album");
    // A name that would climb out, or no name at all, falls back to the nick.
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray("bob") << QByteArray("bob");
    QTest::newRow("climbing") << QByteArray("C:\\..\\..\\") << QByteArray("bob")
                              << QByteArray("bob");
    // A slash inside the name still splits it, so only "b" remains.
    QTest::newRow("slash inside") << QByteArray("a/b") << QByteArray("bob") << QByteArray("b");
    QTest::newRow("empty") << QByteArray() << QByteArray("bob") << QByteArray("bob");
    QTest::newRow("backslash") << QByteArray("\\") << QByteArray("bob") << QByteArray("bob");
    QTest::newRow("drive root") << QByteArray("C:\\") << QByteArray("bob") << QByteArray("bob");
    // The NUL is dropped first, which leaves "..", and that is refused in favour of the nick.
    QTest::newRow("NUL makes no dot dot")
        << QByteArray(".\0.\\", 4) << QByteArray("bob") << QByteArray("bob");
    // Dropping the NUL joins the two halves into "Album".
    QTest::newRow("NUL inside") << QByteArray("Al\0bum\\", 7) << QByteArray("bob")
                                << QByteArray("Album");
    // Newline and tab each become '_'.
    QTest::newRow("control bytes")
        << QByteArray("A\nB\tC\\") << QByteArray("bob") << QByteArray("A_B_C");
    // 5000 bytes are cut to MaxSubFolderBytes.
    QTest::newRow("very long") << QByteArray(5000, 'a') << QByteArray("bob")
                               << QByteArray(FolderDownload::MaxSubFolderBytes, 'a');
    // 119 ASCII bytes then a two-byte character: the cut falls inside it and backs off.
    QTest::newRow("long, cut on a character")
        << QByteArray(FolderDownload::MaxSubFolderBytes - 1, 'a') + "\xc3\xa9zzz"
        << QByteArray("bob") << QByteArray(FolderDownload::MaxSubFolderBytes - 1, 'a');
    // When neither folder nor nick can be used, the fixed name "Folder" is the result.
    QTest::newRow("hostile nick too")
        << QByteArray("..") << QByteArray("../..") << QByteArray("Folder");
    // An empty folder falls back to the nick, and the nick is itself reduced to its last
    // component, "eve".
    QTest::newRow("nick with slash") << QByteArray("") << QByteArray("x/eve") << QByteArray("eve");
}

void TestSift::subFolderNames()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, nick);
    QTEST(DownloadSubFolderName(folder, nick), "name");
}

void TestSift::folderFromBrowseList()
{
    Sifter s;
    QVERIFY(s.t.login());
    QVERIFY(s.browsed(
        "bob", {Entry("bob", "C:\\mp3\\Album\\b.mp3"), Entry("bob", "C:\\mp3\\Other\\x.mp3"),
                Entry("bob", "C:\\mp3\\Album\\a.mp3"), Entry("bob", "C:\\mp3\\Album\\deep\\y.mp3"),
                Entry("bob", "C:\\mp3\\Album\\a.mp3"), // listed twice
                Entry("bob", "C:\\mp3\\Album\\c.mp3")}));
    // c.mp3 is in the download list already.
    s.module.Download({0, "bob", "C:\\mp3\\Album\\c.mp3", 2048});
    // AttachBrowseFilter gives the proxy that DownloadFolder is called on.
    ResultFilterProxy& shown = s.module.AttachBrowseFilter(s.browseList());
    shown.setFilter(ResultFilter(u"b.mp3"_s, 0)); // the view shows b.mp3 alone
    QCOMPARE(shown.rowCount(), 1);
    // Proxy row 0 is b.mp3, so the folder is C:\mp3\Album\. Only its direct files a and b are
    // added (the duplicate a once, c skipped as queued). deep\y.mp3 and Other\x.mp3 are left out,
    // and a comes before b although the list gives b first.
    shown.DownloadFolder(0);
    QCOMPARE(s.downloads(),
             (QStringList{u"|C:\\mp3\\Album\\c.mp3"_s, u"Album|C:\\mp3\\Album\\a.mp3"_s,
                          u"Album|C:\\mp3\\Album\\b.mp3"_s}));
    // Asking again queues nothing more.
    shown.DownloadFolder(0);
    QCOMPARE(s.t.downloads.Count(), 3);
}

void TestSift::folderIsCapped()
{
    // A peer's folder of many thousand files queues no more than the cap.
    Sifter s;
    QVERIFY(s.t.login());
    QList<QByteArray> entries;
    // The loop runs to MaxFiles inclusive, giving MaxFiles + 1 files in one folder, one more than
    // the cap.
    for (int i = 0; i <= FolderDownload::MaxFiles; ++i)
        entries.append(Entry("bob", "C:\\big\\" + QByteArray::number(i) + ".mp3"));
    QVERIFY(s.browsed("bob", entries));
    QCOMPARE(s.browseList().rowCount(), int(FolderDownload::MaxFiles) + 1);
    // Returns how many files were queued: exactly MaxFiles, and the extra one is dropped.
    QCOMPARE(s.module.folders().DownloadBrowsedFolder(0, 0), int(FolderDownload::MaxFiles));
    QCOMPARE(s.t.downloads.Count(), int(FolderDownload::MaxFiles));
}

void TestSift::folderFromSearchResult()
{
    Sifter s;
    QVERIFY(s.t.login());
    QVERIFY(s.results({Result("C:\\mp3\\Album\\b.mp3"), Result("C:\\mp3\\Live\\z.mp3")}));
    // A search result carries no folder listing, so the client first asks the server to browse the
    // result's user, bob.
    s.module.DownloadResultFolder(0);
    QCOMPARE(s.t.next(MessageType::Browse)->payload, QByteArray("bob"));
    // A second folder of the same user waits for the same browse.
    s.module.DownloadResultFolder(1);
    // Both folders wait on the one browse already sent, and the next line checks that no second
    // Browse frame follows.
    QCOMPARE(s.module.folders().waitingFolders(0), 2);
    QVERIFY(s.t.noMore(MessageType::Browse));
    QCOMPARE(s.t.downloads.Count(), 0);
    // Two Album files, one Live file and one from Else, which neither waiting folder covers.
    for (const char* path : {"C:\\mp3\\Album\\a.mp3", "C:\\mp3\\Album\\b.mp3",
                             "C:\\mp3\\Live\\z.mp3", "C:\\mp3\\Else\\q.mp3"})
        s.t.fromServer(MessageType::BrowseResult, Entry("bob", path));
    // Gives any queuing done too early time to show before the count is checked.
    QTest::qWait(50);
    QCOMPARE(s.t.downloads.Count(), 0); // not before the list is complete
    s.t.fromServer(MessageType::BrowseEnd, {});
    // Once BrowseEnd arrives, a and b from Album and z from Live are queued with their folder
    // names; Else\q.mp3 is not.
    QTRY_COMPARE(s.t.downloads.Count(), 3);
    QCOMPARE(s.downloads(),
             (QStringList{u"Album|C:\\mp3\\Album\\a.mp3"_s, u"Album|C:\\mp3\\Album\\b.mp3"_s,
                          u"Live|C:\\mp3\\Live\\z.mp3"_s}));
    // Waiting folders are consumed once the list has served them.
    QCOMPARE(s.module.folders().waitingFolders(0), 0);
}

void TestSift::folderWaitEndsWithAnotherBrowse()
{
    Sifter s;
    QVERIFY(s.t.login());
    QVERIFY(s.results({Result("C:\\mp3\\Album\\b.mp3")}));
    s.module.DownloadResultFolder(0);
    QCOMPARE(s.module.folders().waitingFolders(0), 1);
    // The user browses someone else before bob's list came: bob's folder is dropped.
    QVERIFY(s.browsed("carl", {Entry("carl", "C:\\mp3\\Album\\b.mp3")}));
    // The finished list is carl's, not bob's, so the waiting folder is dropped and nothing is
    // queued from it.
    QCOMPARE(s.module.folders().waitingFolders(0), 0);
    QCOMPARE(s.t.downloads.Count(), 0);
}

void TestSift::folderFilesStayInsideTheDownloadFolder_data()
{
    // The sub-folder as a request may carry it, whoever made it: the download makes it plain
    // again when it is used.
    QTest::addColumn<QByteArray>("subFolder");
    // Path below the download directory where the finished file must appear.
    QTest::addColumn<QString>("landsAt");
    QTest::newRow("plain") << QByteArray("Album") << u"Album/a.mp3"_s;
    QTest::newRow("none") << QByteArray() << u"a.mp3"_s;
    QTest::newRow("dot dot") << QByteArray("..") << u"a.mp3"_s;
    // Climbing parts are dropped and the rest is kept, so "../../evil" becomes "evil".
    QTest::newRow("climbing") << QByteArray("../../evil") << u"evil/a.mp3"_s;
    // A leading slash is dropped, so "/tmp" becomes a sub-folder named tmp.
    QTest::newRow("absolute") << QByteArray("/tmp") << u"tmp/a.mp3"_s;
    QTest::newRow("backslashes") << QByteArray("..\\..\\x") << u"x/a.mp3"_s;
    // Dropping the NUL leaves "..", which is discarded, so the file goes to the top of the
    // download folder.
    QTest::newRow("NUL") << QByteArray(".\0.", 3) << u"a.mp3"_s;
}

void TestSift::folderFilesStayInsideTheDownloadFolder()
{
    QFETCH(QByteArray, subFolder);
    QFETCH(QString, landsAt);
    TransferClient t;
    QVERIFY(t.login());
    FakePeer peer;
    const quint16 port = peer.listen();
    const QByteArray remote = "C:\\mp3\\a.mp3";
    // The sub-folder is set straight on the request, bypassing DownloadSubFolderName, so the
    // cleaning under test is the one done when the file is written.
    t.downloads.AddDownload(DownloadRequest{0, "ann", remote, 3, subFolder});
    // The server's acknowledgement sends the client to the fake peer's port.
    t.fromServer(MessageType::DownloadAck, Ack("ann", remote, port));
    QVERIFY(peer.waitForConnection());
    // The peer speaks first, then waits for the client's GET before it sends the three bytes the
    // file must end up holding.
    peer.write("1");
    QVERIFY(peer.waitForText("GET"));
    peer.write("3abc");
    QVERIFY(t.waitForDownloadStatus(0, u"Completed"_s));
    const QString downloads = t.environment.downloadDirectory();
    // The file must hold exactly "abc" at the expected path.
    QCOMPARE(ReadFile(downloads + u'/' + landsAt), QByteArray("abc"));
    // Nothing was written beside the download folder.
    const QDir parent = QFileInfo(downloads).dir();
    // The download folder's siblings, where an escaping path would have written.
    const QStringList entries = parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(!entries.contains(u"a.mp3"_s) && !entries.contains(u"evil"_s),
             qPrintable(entries.join(u' ')));
}

int main(int argc, char** argv)
{
    // A QGuiApplication because the marks are checked through QIcon values.
    QGuiApplication app(argc, argv);
    TestSift test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sift.moc"
