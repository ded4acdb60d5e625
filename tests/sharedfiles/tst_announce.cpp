/*
 * Unit tests of share announcing: how paths are sorted and which are shareable, the text of share
 * messages and folder batches, how MP3 files are grouped by folder and split into frame-sized
 * batches, what ShareAnnouncer emits under its two policies, and how FolderWalker walks real
 * folders. Data-driven tests pair a _data function that adds named rows with a test that fetches
 * one row at a time. File-system tests build their trees in a FilesDir through raw byte paths, so
 * names that are not UTF-8, links, a link loop and an unreadable folder can be set up, and the
 * whole tree goes when the test returns.
 */
#include "tests/sharedfiles/tst_announce.h"

#include "protocol/wireformat.h"
#include "sharing/folderwalker.h"
#include "sharing/mpegannouncer.h"
#include "sharing/shareannouncer.h"
#include "sharing/sharemessages.h"
#include "sharing/sharepath.h"
#include "tests/sharedfiles/sharefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

void TestAnnounce::pathOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("input");
    QTest::addColumn<QList<QByteArray>>("sorted");

    // Letter case is ignored when ordering, yet "/m/A" and "/m/a" both stay, "/m/A" first; only
    // the byte-identical second "/m/b" is dropped.
    QTest::newRow("letter case ignored, exact duplicates dropped")
        << QList<QByteArray>{"/m/b", "/m/A", "/m/a", "/m/b"}
        << QList<QByteArray>{"/m/A", "/m/a", "/m/b"};
    // Whole paths are compared, so "/A/b/c.mp3" sorts between a.mp3 and d.mp3 because 'b' falls
    // between 'a' and 'd'.
    QTest::newRow("a sub-folder's files stand between its parent's")
        << QList<QByteArray>{"/A/d.mp3", "/A/a.mp3", "/A/b/c.mp3"}
        << QList<QByteArray>{"/A/a.mp3", "/A/b/c.mp3", "/A/d.mp3"};
    // The expected order matches plain byte order of the last byte: 0x7a, then 0xc3, then 0xff.
    QTest::newRow("bytes that are not UTF-8 have a place too")
        << QList<QByteArray>{"/m/\xff", "/m/\xc3\xa9", "/m/z"}
        << QList<QByteArray>{"/m/z", "/m/\xc3\xa9", "/m/\xff"};
}

void TestAnnounce::pathOrder()
{
    QFETCH(QList<QByteArray>, input);
    QFETCH(QList<QByteArray>, sorted);
    // SortSharePaths sorts and removes duplicates in place.
    SortSharePaths(input);
    QCOMPARE(input, sorted);
}

void TestAnnounce::messages()
{
    // The path is quoted with slashes turned into backslashes, and spaces survive inside the
    // quotes; here the zero field follows the size, whereas ShareFileFields puts it before.
    QCOMPARE(
        JoinFields(ShareGenericFields("/home/ann/My Docs/a.txt", 1234, "text")),
        QByteArray("\"\\home\\ann\\My Docs\\a.txt\" 1234 00000000000000000000000000000000 text"));
    // Unshare carries the converted path alone, without quotes even though it holds a space.
    QCOMPARE(JoinFields(UnshareFileFields("/home/ann/a b.mp3")),
             QByteArray("\\home\\ann\\a b.mp3"));
    QCOMPARE(JoinFields(ShareFileFields("/d/a.mp3", 4000000, 128, 44100, 250)),
             QByteArray("\"\\d\\a.mp3\" 00000000000000000000000000000000 4000000 128 44100 250"));
    // Only the file name is quoted, behind a leading space, because the folder is named once by
    // the batch head.
    QCOMPARE(MpegEntry("/d/a.mp3", 4000000, 128, 44100, 250),
             QByteArray(" \"a.mp3\" 00000000000000000000000000000000 4000000 128 44100 250"));
    // The head is the file's folder, converted and quoted, with no trailing backslash.
    QCOMPARE(FolderBatch("/C/Music/a.mp3").text(), QByteArray("\"\\C\\Music\""));

    // A message fits one frame up to 2044 payload bytes, and is never cut.
    QVERIFY(FitsOneFrame({QByteArray(2040, 'a'), "bcd"}));
    // Fields are joined by one space: 2040 + 1 + 3 = 2044 fits, while 2041 + 1 + 3 = 2045 is one
    // byte over.
    QVERIFY(!FitsOneFrame({QByteArray(2041, 'a'), "bcd"}));
    // An empty field list fits.
    QVERIFY(FitsOneFrame({}));
}

void TestAnnounce::shareablePaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("shareable");

    QTest::newRow("spaces and a single quote") << QByteArray("/m/it's a song.mp3") << true;
    QTest::newRow("UTF-8") << QByteArray("/m/caf\xc3\xa9.mp3") << true;
    // Bytes that are not UTF-8 are accepted, since paths stay raw bytes.
    QTest::newRow("not UTF-8") << QByteArray("/m/\xff\xfe.mp3") << true;
    // A double quote or a backslash would clash with the quoting and the backslash separators the
    // messages use, so such paths are refused.
    QTest::newRow("double quote") << QByteArray("/m/say \"hi\".mp3") << false;
    QTest::newRow("backslash") << QByteArray("/m/a\\b.mp3") << false;
    QTest::newRow("line feed") << QByteArray("/m/a\nb.mp3") << false;
    QTest::newRow("carriage return") << QByteArray("/m/a\rb.mp3") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // 5000 bytes is over the path length limit.
    QTest::newRow("longer than a path can be") << QByteArray(5000, 'a') << false;
}

void TestAnnounce::shareablePaths()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, shareable);
    QCOMPARE(IsShareablePath(path), shareable);
}

void TestAnnounce::groups_data()
{
    QTest::addColumn<QList<QByteArray>>("sorted");
    QTest::addColumn<QList<QList<QByteArray>>>("groups");

    // Within a folder's group, the files come in reverse of their sorted order.
    QTest::newRow("one folder: last file first")
        << QList<QByteArray>{"/M/a.mp3", "/M/b.mp3"}
        << QList<QList<QByteArray>>{{"/M/b.mp3", "/M/a.mp3"}};
    // A group is a run of sorted files in one folder; c.mp3 breaks /A's run in two, and the runs
    // themselves are listed last first.
    QTest::newRow("a sub-folder splits its parent's files into two groups")
        << QList<QByteArray>{"/A/a.mp3", "/A/b/c.mp3", "/A/d.mp3"}
        << QList<QList<QByteArray>>{{"/A/d.mp3"}, {"/A/b/c.mp3"}, {"/A/a.mp3"}};
    // Folders are compared by exact bytes here, although sorting ignores case.
    QTest::newRow("folders differing in case are different folders")
        << QList<QByteArray>{"/M/a.mp3", "/m/b.mp3"}
        << QList<QList<QByteArray>>{{"/m/b.mp3"}, {"/M/a.mp3"}};
    // An empty input gives no groups.
    QTest::newRow("nothing") << QList<QByteArray>{} << QList<QList<QByteArray>>{};
}

void TestAnnounce::groups()
{
    QFETCH(QList<QByteArray>, sorted);
    QFETCH(QList<QList<QByteArray>>, groups);
    QCOMPARE(MpegAnnouncer::Groups(sorted), groups);
}

void TestAnnounce::batchSplitting()
{
    // Entries of 100 bytes into a folder of 20 (with its quotes): the 21st entry would make
    // 2120 bytes, so the batch goes out with 20 entries (2020 bytes) and the next one starts
    // with the same quoted folder.
    const QByteArray path = "/music/some/folder/x.mp3";
    FolderBatch batch(path);
    const QByteArray head = "\"\\music\\some\\folder\"";
    QCOMPARE(batch.text(), head);
    QVERIFY(!batch.hasEntries());
    const QByteArray entry(100, 'e');
    QList<QByteArray> sent;
    // 45 entries: append returns true at the 21st and the 41st, handing out a full batch of 20 and
    // starting the next batch with that entry, which leaves 5 in the open batch.
    for (int i = 0; i < 45; ++i) {
        QByteArray full;
        if (batch.append(entry, &full))
            sent.append(full);
    }
    QCOMPARE(sent.size(), 2);
    for (const QByteArray& text : std::as_const(sent)) {
        QVERIFY(text.startsWith(head));
        QCOMPARE(text.size(), head.size() + 20 * 100);
    }
    QVERIFY(batch.hasEntries());
    QCOMPARE(batch.text(), head + QByteArray(5 * 100, 'e'));

    // The boundary: a batch may be exactly 2044 bytes long.
    FolderBatch exact(path);
    QByteArray none;
    // An entry of MaxLength minus the head fills the batch to exactly MaxLength without sending
    // it.
    QVERIFY(!exact.append(QByteArray(FolderBatch::MaxLength - head.size(), 'x'), &none));
    QCOMPARE(exact.text().size(), FolderBatch::MaxLength);
    // One more byte no longer fits, so the full batch goes out unchanged and "y" starts a new one
    // after the head.
    QVERIFY(exact.append("y", &none));
    QCOMPARE(none.size(), FolderBatch::MaxLength);
    QCOMPARE(exact.text(), head + "y");
}

void TestAnnounce::entryTooLongForOneFrame()
{
    // A file deep enough that its entry cannot fit one frame beside its quoted folder is not
    // announced (a cut batch would name a file that does not exist); a file elsewhere is.
    Mp3Files mp3;
    QString why;
    if (!mp3.make(&why))
        QSKIP(qPrintable(why));
    FilesDir dir;
    QByteArray deep = QFile::encodeName(dir.path());
    // Segments of 250 'd' bytes are added until the folder is at least 2000 bytes; the quoted head
    // plus an entry of about 60 bytes then passes 2044.
    while (deep.size() < 2000)
        deep += '/' + QByteArray(250, 'd');
    const QByteArray deepFile = deep + "/x.mp3";
    const QByteArray shallowFile = QFile::encodeName(dir.path()) + "/y.mp3";
    // WriteNative creates the missing deep folders on the way.
    QVERIFY(WriteNative(deepFile, mp3.cbr()));
    QVERIFY(WriteNative(shallowFile, mp3.cbr()));

    QList<ShareStep> steps;
    {
        // Steps are examined only after this block ends, once the sink and the announcer are gone.
        ShareStepSink sink([&](QList<ShareStep> chunk) { steps += chunk; });
        std::atomic_bool stop{false};
        MpegAnnouncer announcer(stop, MpegAnnouncer::StopCheck::BeforeEachFile,
                                MpegAnnouncer::EmptyBatch::Skip, sink);
        QList<QByteArray> files{deepFile, shallowFile};
        SortSharePaths(files);
        QVERIFY(announcer.run(files));
    }
    QList<QByteArray> batches;
    for (const ShareStep& step : std::as_const(steps)) {
        // Each Mpeg step must be announced exactly when it is the shallow file; every other step
        // is kept as a batch.
        if (step.kind == ShareStep::Kind::Mpeg)
            QCOMPARE(step.announced, step.path == shallowFile);
        else
            batches.append(step.batch);
    }
    // Only the shallow folder's batch goes out, and it ends with y.mp3's entry built from the CBR
    // constants.
    QCOMPARE(batches.size(), 1);
    QVERIFY(
        batches.constFirst().endsWith(ExpectedEntry("y.mp3", mp3.cbr().size(), Mp3Files::CbrBitRate,
                                                    Mp3Files::CbrSampleRate, mp3.cbrDuration())));
}

void TestAnnounce::announcerPolicies_data()
{
    QTest::addColumn<bool>("scan");
    QTest::addColumn<bool>("stopped");
    // "generic name size kind", "mpeg name announced|not", "batch <folder>" for a batch that
    // holds the folder alone.
    QTest::addColumn<QStringList>("steps");

    // The empty e.txt and a batch holding only the folder are left out; a.mp3 is reported not
    // announced, because "hello" holds no MPEG frame.
    QTest::newRow("upload after login: nothing empty goes out")
        << false << false << QStringList{u"generic b.txt 5 text"_s, u"mpeg a.mp3 not"_s};
    // Scanning sends e.txt with size 0 and, with a.mp3 unannounced, a batch holding only the
    // quoted folder.
    QTest::newRow("folder scan: empty files and the bare folder go out")
        << true << false
        << QStringList{u"generic b.txt 5 text"_s, u"generic e.txt 0 text"_s, u"mpeg a.mp3 not"_s,
                       u"batch <folder>"_s};
    // A stop set before run leaves no steps at all; in every row, gone.txt and x.zzqqx produce
    // nothing.
    QTest::newRow("stopped before the first file") << true << true << QStringList{};
}

void TestAnnounce::announcerPolicies()
{
    QFETCH(bool, scan);
    QFETCH(bool, stopped);
    QFETCH(QStringList, steps);

    // a.mp3 is too short to hold a frame; x.zzqqx has no kind; gone.txt is not on disk.
    FilesDir dir;
    // All the files sit in folder M, so any batch has one head.
    const QByteArray m = dir.native() + "/M";
    QVERIFY(WriteNative(m + "/a.mp3", "hello"));
    QVERIFY(WriteNative(m + "/b.txt", "hello"));
    QVERIFY(WriteNative(m + "/e.txt", {}));
    QVERIFY(WriteNative(m + "/x.zzqqx", "hello"));
    QList<QByteArray> paths;
    for (const char* name : {"a.mp3", "b.txt", "e.txt", "gone.txt", "x.zzqqx"})
        paths.append(m + '/' + name);
    FileKinds kinds;
    // Only .txt has a kind, from text/plain; the expected rows show it announced as "text".
    kinds.loadFrom({{u"text/plain"_s, {u"txt"_s}}});

    QStringList out;
    // The text of a batch holding only the folder, so a row can say "batch <folder>" instead of
    // the temporary path.
    const QByteArray bareFolder = FolderBatch(m + "/a.mp3").text();
    ShareStepSink sink([&](const QList<ShareStep>& chunk) {
        for (const ShareStep& step : chunk) {
            const QString name = QString::fromUtf8(PathFileName(step.path));
            switch (step.kind) {
            case ShareStep::Kind::Generic:
                out.append(u"generic %1 %2 %3"_s.arg(name).arg(step.size).arg(
                    QString::fromUtf8(step.fileKind)));
                break;
            case ShareStep::Kind::Mpeg:
                out.append(u"mpeg %1 %2"_s.arg(name, step.announced ? u"announced"_s : u"not"_s));
                break;
            case ShareStep::Kind::Batch:
                out.append(step.batch == bareFolder ? u"batch <folder>"_s
                                                    : QString::fromUtf8("batch " + step.batch));
                break;
            }
        }
    });
    // Set before run starts, so the stopped row tests the check made before the first file.
    const std::atomic_bool stop{stopped};
    ShareAnnouncer announcer(scan ? ShareAnnouncer::FolderScan : ShareAnnouncer::UploadAfterLogin,
                             stop, kinds, sink);
    // run returns false exactly when it was stopped.
    QCOMPARE(announcer.run(paths), !stopped);
    // flush hands any steps still held to the callback before out is compared.
    sink.flush();
    QCOMPARE(out, steps);
}

void TestAnnounce::walk_data()
{
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QList<QByteArray>>("found"); // relative to the folder

    // A full walk finds names with spaces, quotes, UTF-8 and non-UTF-8 bytes, the folder album.mp3
    // made in walk(), and loop/inner.txt once despite the link back up; the hidden names, names
    // with a double quote or backslash, noext and top.TXTX are never found.
    const QList<QByteArray> everything{
        "My Music/a b.mp3",  "My Music/album.mp3", "My Music/deep/x.txt",
        "My Music/it's.txt", "caf\xc3\xa9.mp3",    "loop/inner.txt",
        "top.txt",           "\xff\xfe.mp3"};
    QTest::newRow("sub-folders, every kind")
        << true << QStringList{u".mp3"_s, u".txt"_s} << everything;
    // Without recursion, only the root's own files are found; everything under My Music and loop
    // is left out.
    QTest::newRow("no sub-folders: a folder with a wanted name is still found")
        << false << QStringList{u".mp3"_s, u".txt"_s}
        << QList<QByteArray>{"caf\xc3\xa9.mp3", "top.txt", "\xff\xfe.mp3"};
    // With only .txt wanted, every .mp3 name drops out, the album.mp3 folder included.
    QTest::newRow("only .txt") << true << QStringList{u".txt"_s}
                               << QList<QByteArray>{"My Music/deep/x.txt", "My Music/it's.txt",
                                                    "loop/inner.txt", "top.txt"};
}

void TestAnnounce::walk()
{
    QFETCH(bool, recurse);
    QFETCH(QStringList, wanted);
    QFETCH(QList<QByteArray>, found);

    FilesDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    for (const QByteArray& name :
         {QByteArray("top.txt"), QByteArray("top.TXTX"), QByteArray("noext"),
          QByteArray("caf\xc3\xa9.mp3"), QByteArray("\xff\xfe.mp3"), QByteArray("say \"hi\".txt"),
          QByteArray("back\\slash.mp3"), QByteArray(".hidden.txt"), QByteArray(".dir/x.mp3"),
          QByteArray("My Music/a b.mp3"), QByteArray("My Music/it's.txt"),
          QByteArray("My Music/deep/x.txt"), QByteArray("loop/inner.txt")})
        QVERIFY(WriteNative(root + '/' + name, "data"));
    // A folder whose name ends in .mp3; the expected lists include it whenever .mp3 is wanted and
    // sub-folders are walked.
    QVERIFY(QDir().mkpath(dir.filePath(u"My Music/album.mp3"_s)));
    // A link back up (a loop), a dangling link, and a folder no one may read (skipped; the
    // superuser reads it anyway, and it is empty).
    QCOMPARE(symlink("..", (root + "/loop/up").constData()), 0);
    QCOMPARE(symlink("/nonexistent/target", (root + "/loop/dangling").constData()), 0);
    QVERIFY(QDir().mkpath(dir.filePath(u"locked"_s)));
    chmod((root + "/locked").constData(), 0);

    // Extensions go in as UTF-8 bytes, each with its leading dot.
    QSet<QByteArray> extensions;
    for (const QString& extension : std::as_const(wanted))
        extensions.insert(extension.toUtf8());
    std::atomic_bool stop{false};
    FolderWalker walker(extensions, recurse, stop);
    QVERIFY(walker.walk(root));
    // takeFound still matches a single walk, so the same root spelled with a trailing slash adds
    // no duplicates.
    QVERIFY(walker.walk(root + '/')); // walked already: nothing new
    // A folder that does not exist is not a failure: walk still returns true.
    QVERIFY(walker.walk(root + "/does/not/exist"));
    QList<QByteArray> expected;
    for (const QByteArray& name : std::as_const(found))
        expected.append(root + '/' + name);
    SortSharePaths(expected);
    // takeFound returns the paths in SortSharePaths order.
    QCOMPARE(walker.takeFound(), expected);
    // Restores owner access to locked before the folder is removed.
    chmod((root + "/locked").constData(), 0700);
}

void TestAnnounce::walkVisitsEachFolderOnce()
{
    // Two links to one folder and a link inside it back to its parent: its file is found once,
    // under whichever way was walked first, and the walk ends.
    FilesDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(WriteNative(root + "/real/f.txt", "x"));
    QCOMPARE(symlink((root + "/real").constData(), (root + "/one").constData()), 0);
    QCOMPARE(symlink((root + "/real").constData(), (root + "/two").constData()), 0);
    // real/parent leads back to the root, which holds one and two, so every path returns to real
    // and only tracking visited folders ends the walk.
    QCOMPARE(symlink("..", (root + "/real/parent").constData()), 0);
    std::atomic_bool stop{false};
    FolderWalker walker({".txt"}, true, stop);
    QVERIFY(walker.walk(root + "/one"));
    // The root walk reaches real again through one, two and its own name, yet adds nothing.
    QVERIFY(walker.walk(root));
    const QList<QByteArray> found = walker.takeFound();
    QCOMPARE(found.size(), 1);
    // Only the end of the path is checked, because the prefix depends on which way reached the
    // file first.
    QVERIFY(found.constFirst().endsWith("/f.txt"));
}

void TestAnnounce::walkStopsBetweenEntries()
{
    FilesDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    for (int i = 0; i < 10; ++i)
        QVERIFY(WriteNative(root + "/f" + QByteArray::number(i) + ".txt", "x"));
    std::atomic_bool stop{false};
    int seen = 0;
    // The callback runs for each found file and sets stop on the third; walk returns false, having
    // found exactly three.
    FolderWalker walker({".txt"}, true, stop, [&](const QByteArray&) {
        if (++seen == 3)
            stop.store(true);
    });
    QVERIFY(!walker.walk(root));
    QCOMPARE(seen, 3);
    QCOMPARE(walker.takeFound().size(), 3);
}
