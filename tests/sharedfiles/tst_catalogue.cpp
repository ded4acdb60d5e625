/*
 * Tests the shared-file catalogue without a network: SharedFileList reading and writing the CR LF
 * list file, FileKinds mapping extensions to top-level MIME kinds, and SharesModel's cells,
 * totals, status text, duplicate handling, sorting and row removal. Data-driven cases pair a _data
 * function that builds rows with a test function that reads them through QFETCH. Each test builds
 * its own objects and temporary folder, so no state passes from one test to the next. In several
 * tests a QAbstractItemModelTester watches the model, and any inconsistent model signal fails the
 * test through QtTest.
 */
#include "tests/sharedfiles/tst_catalogue.h"

#include "sharing/filekinds.h"
#include "sharing/iconcache.h"
#include "sharing/sharedfilelist.h"
#include "sharing/sharepath.h"
#include "sharing/sharesmodel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as an empty QByteArray, so a missing file and an empty file
// compare equal; saveSharedList therefore checks existence separately.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY or QCOMPARE here records the failure but only returns from this helper, so the
// calling test keeps running.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

void TestCatalogue::loadSharedList_data()
{
    // content is the raw bytes of the list file; entries is the list expected after loading, in
    // its sorted order.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<QByteArray>>("entries");

    // Sorting ignores case, yet "/m/A" and "/m/a" are both kept, with the capital first as the
    // expected list shows.
    QTest::newRow("ordered without case; a name differing only in case is another file")
        << QByteArray("/m/b\r\n/m/A\r\n/m/a\r\n") << QList<QByteArray>{"/m/A", "/m/a", "/m/b"};
    QTest::newRow("exact duplicates dropped")
        << QByteArray("/x\r\n/x\r\n/x") << QList<QByteArray>{"/x"};
    // Traced: the bytes split into "/c", "/b", "", "", "/a" and a last "" ended by the lone CR,
    // since CR LF counts as one ending; the empty lines are dropped and the rest sorted.
    QTest::newRow("CR, LF and CR LF end lines; empty lines dropped")
        << QByteArray("/c\r/b\n\n\r\n/a\r\n\r") << QList<QByteArray>{"/a", "/b", "/c"};
    QTest::newRow("no line end at the end")
        << QByteArray("/a\r\n/b") << QList<QByteArray>{"/a", "/b"};
    // The line of three control bytes holds a NUL and the quoted and backslash lines are refused,
    // while the two lines with high bytes survive byte for byte, without any decoding.
    QTest::newRow(
        "binary junk: lines with NUL, quotes or backslashes dropped, others kept as bytes")
        << (QByteArray("\x00\x01\x02", 3) +
            "\r\n/ok\xff\xfe.mp3\r\n\"quoted\"\r\nC:\\win\\path\r\n\x7f\x80")
        << QList<QByteArray>{"/ok\xff\xfe.mp3", "\x7f\x80"};
    // Dropping the 100000-byte line must not stop reading: the short line after it is still
    // loaded.
    QTest::newRow("a line longer than any path is dropped")
        << (QByteArray(100000, 'a') + "\r\n/short.mp3\r\n") << QList<QByteArray>{"/short.mp3"};
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
}

void TestCatalogue::loadSharedList()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, entries);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"shared.dat"_s);
    WriteFile(path, content);

    // Filling the list before loading shows that a load does not append to earlier entries.
    SharedFileList list;
    list.add("/left/over"); // loading replaces
    list.LoadSharedList(path);
    QCOMPARE(list.entries(), entries);

    // A missing file gives an empty list, silently.
    list.LoadSharedList(dir.filePath(u"missing.dat"_s));
    QVERIFY(list.isEmpty());
}

void TestCatalogue::saveSharedList_data()
{
    QTest::addColumn<QList<QByteArray>>("added");
    QTest::addColumn<QByteArray>("file"); // empty: no file

    // Saving writes entries sorted as on load and puts CR LF after each one, the last included.
    QTest::newRow("sorted, CR LF after each")
        << QList<QByteArray>{"/m/b", "/m/A"} << QByteArray("/m/A\r\n/m/b\r\n");
    // The bytes go out unchanged, with no text encoding applied.
    QTest::newRow("raw bytes kept") << QList<QByteArray>{"/m/\xc3\xa9.mp3", "/m/\xff.mp3"}
                                    << QByteArray("/m/\xc3\xa9.mp3\r\n/m/\xff.mp3\r\n");
    // With nothing to share the old file is deleted rather than left empty, and the save still
    // reports success.
    QTest::newRow("an empty list removes the file") << QList<QByteArray>{} << QByteArray();
}

void TestCatalogue::saveSharedList()
{
    QFETCH(QList<QByteArray>, added);
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"shared.dat"_s);
    // An old file is written first, so every case overwrites existing content, and in the empty
    // case that file has to vanish.
    WriteFile(path, "/old\r\n");

    SharedFileList list;
    list.addMany(added);
    QString error;
    // fileContent() gives the bytes that the static SaveSharedList writes; on failure the error
    // text is printed with the test failure.
    QVERIFY2(SharedFileList::SaveSharedList(path, list.fileContent(), &error), qPrintable(error));
    QCOMPARE(QFile::exists(path), !file.isEmpty());
    QCOMPARE(ReadFile(path), file);
    // Nothing but the file itself is left in the folder (no temporary copies).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             file.isEmpty() ? QStringList() : QStringList{u"shared.dat"_s});

    // What was saved loads back as it was.
    SharedFileList loaded;
    // Loading what was saved must give the same entries, so the save and load formats agree.
    loaded.LoadSharedList(path);
    QCOMPARE(loaded.entries(), list.entries());
}

void TestCatalogue::failedSaveKeepsOldFile()
{
    // A disk that fills up while the list is written: the write stops at a file size limit,
    // which holds for the superuser too.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"shared.dat"_s);
    const QByteArray old = "/music/old.mp3\r\n";
    WriteFile(path, old);
    SharedFileList list;
    // Each entry is 18 to 21 bytes ("/music/file", 1 to 4 digits, ".mp3", CR LF), about 40 kB in
    // all, far above the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i)
        list.add("/music/file" + QByteArray::number(i) + ".mp3");

    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
    rlimit limited = previous;
    // Only the soft limit is lowered, so the earlier limit can be put back without privileges.
    limited.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString error;
    const bool saved = SharedFileList::SaveSharedList(path, list.fileContent(), &error);
    // The limit and the signal handler are restored before any check, so a failing QVERIFY cannot
    // leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    // After the failed save the old bytes are still in place and no other file is left in the
    // folder.
    QCOMPARE(ReadFile(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"shared.dat"_s});
    // SaveFailedText builds the message from a fixed prefix and the path.
    QCOMPARE(SharedFileList::SaveFailedText(path), u"Cannot save shared files list to "_s + path);
}

void TestCatalogue::fileKinds_data()
{
    // kind is the top-level part of the MIME type, or empty when the path has no such kind.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("kind");

    QTest::newRow("listed under audio and video: audio wins")
        << QByteArray("/m/a.both") << QByteArray("audio");
    QTest::newRow("video") << QByteArray("/m/a.vid") << QByteArray("video");
    QTest::newRow("letter case ignored") << QByteArray("/m/A.VID") << QByteArray("video");
    QTest::newRow("image") << QByteArray("/m/a.png") << QByteArray("image");
    QTest::newRow("text") << QByteArray("/m/a.txt") << QByteArray("text");
    QTest::newRow("application") << QByteArray("/m/a.foo") << QByteArray("application");
    QTest::newRow("another top-level type") << QByteArray("/m/a.bar") << QByteArray();
    QTest::newRow("a type name without slash") << QByteArray("/m/a.ns") << QByteArray();
    QTest::newRow("top-level type in capitals") << QByteArray("/m/a.up") << QByteArray();
    // Only the last extension is looked at: ".bar" gives no kind even though ".txt" would.
    QTest::newRow("last extension counts") << QByteArray("/m/a.txt.bar") << QByteArray();
    QTest::newRow("no dot in the name") << QByteArray("/m/txt") << QByteArray();
    // The extension comes from the file name alone, so a dot in a folder name counts for nothing.
    QTest::newRow("a dot in the folder only") << QByteArray("/m.txt/readme") << QByteArray();
}

void TestCatalogue::fileKinds()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, kind);
    FileKinds kinds;
    // The table maps MIME type names to extension lists. Only the lowercase top-level parts audio,
    // video, image, text and application give a kind, so "x-content/bar", "noslash" and
    // "AUDIO/upper" give none, and "text/empty" adds no extension. "VID" is listed in capitals yet
    // both ".vid" and ".VID" find video, so case is ignored on both sides.
    kinds.loadFrom({
        {u"audio/x-both"_s, {u"both"_s}},
        {u"video/x-both"_s, {u"both"_s, u"VID"_s}},
        {u"image/png"_s, {u"png"_s}},
        {u"text/plain"_s, {u"txt"_s}},
        {u"application/x-foo"_s, {u"foo"_s}},
        {u"x-content/bar"_s, {u"bar"_s}},
        {u"noslash"_s, {u"ns"_s}},
        {u"AUDIO/upper"_s, {u"up"_s}},
        {u"text/empty"_s, {}},
    });
    QCOMPARE(kinds.FileKindOf(path), kind);
    // Extensions are stored with a leading dot, and ".both" is still listed under video even
    // though lookups give audio.
    QVERIFY(kinds.extensions("video").contains(".both"));
}

void TestCatalogue::fileKindsFromMimeDatabase_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("mpeg");

    QTest::newRow("mp3") << QByteArray("/m/song.mp3") << QByteArray("audio") << true;
    QTest::newRow("MP3 in capitals is MPEG audio")
        << QByteArray("/m/song.MP3") << QByteArray("audio") << true;
    QTest::newRow("txt") << QByteArray("/m/a.txt") << QByteArray("text") << false;
    QTest::newRow("avi") << QByteArray("/m/a.avi") << QByteArray("video") << false;
    QTest::newRow("png") << QByteArray("/m/a.png") << QByteArray("image") << false;
    QTest::newRow("pdf") << QByteArray("/m/a.pdf") << QByteArray("application") << false;
    // A name without a dot gives no kind and is not MPEG audio, even when the name itself reads
    // mp3.
    QTest::newRow("no extension") << QByteArray("/m/mp3") << QByteArray() << false;
}

void TestCatalogue::fileKindsFromMimeDatabase()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, kind);
    QFETCH(bool, mpeg);
    FileKinds kinds;
    kinds.LoadFileKinds();
    // Without a MIME database the table is empty and every lookup would give no kind, so the test
    // is skipped rather than failed.
    if (kinds.isEmpty())
        QSKIP("no MIME database on this system (shared-mime-info)");
    QCOMPARE(kinds.FileKindOf(path), kind);
    QCOMPARE(IsMpegAudioPath(path), mpeg);
}

void TestCatalogue::rowValues_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("length");

    // Size is shown in kB of 1024 bytes: 1536000 / 1024 = 1500.
    QTest::newRow("1536000 bytes") << qint64(1536000) << qint64(0) << u"1500"_s << u"00:00"_s;
    // 2047 / 1024 = 1.999 is shown as 1, since the division drops the fraction.
    QTest::newRow("kB round toward zero") << qint64(2047) << qint64(59) << u"1"_s << u"00:59"_s;
    QTest::newRow("59:59") << qint64(0) << qint64(59 * 60 + 59) << u"0"_s << u"59:59"_s;
    // 5000000000 / 1024 = 4882812.5 is shown as 4882812; 3665 s is 61 min 5 s, and only minutes
    // modulo 60 and seconds are shown, so it reads 01:05.
    QTest::newRow("61:05 shows 01:05")
        << qint64(5'000'000'000) << qint64(61 * 60 + 5) << u"4882812"_s << u"01:05"_s;
    // 3725 s is 62 min 5 s, shown as 02:05 by the same minutes-modulo-60 rule.
    QTest::newRow("3725 s shows 02:05") << qint64(1024) << qint64(3725) << u"1"_s << u"02:05"_s;
}

void TestCatalogue::rowValues()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, seconds);
    QFETCH(QString, size);
    QFETCH(QString, length);
    IconCache icons;
    SharesModel model(icons);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The fromPath arguments after the path are the bytes, the bit rate, the seconds and the
    // frequency, as the columns checked below show.
    model.addRows({ShareRow::fromPath("/music/rock/a b.mp3", bytes, 192, seconds, 44100)}, true);

    const auto cell = [&](int column) { return model.index(0, column).data().toString(); };
    QCOMPARE(cell(SharesModel::FileColumn), u"a b.mp3"_s);
    QCOMPARE(cell(SharesModel::SizeColumn), size);
    QCOMPARE(cell(SharesModel::BitrateColumn), u"192"_s);
    QCOMPARE(cell(SharesModel::LengthColumn), length);
    QCOMPARE(cell(SharesModel::FreqColumn), u"44100"_s);
    // The folder column keeps the trailing slash, while the file column holds only the name after
    // it.
    QCOMPARE(cell(SharesModel::FolderColumn), u"/music/rock/"_s);
    QCOMPARE(model.index(0, 0).data(SharesModel::FullPathRole).toByteArray(),
             QByteArray("/music/rock/a b.mp3"));
    // The running total is the byte count divided by 1024 with the fraction dropped, summed per
    // row.
    QCOMPARE(model.runningTotalKb(), quint64(bytes / 1024));
}

void TestCatalogue::totalsAndStatusText()
{
    IconCache icons;
    SharesModel model(icons);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy status(&model, &SharesModel::statusTextChanged);

    model.addRows({ShareRow::fromPath("/m/a.mp3", 1536000, 128, 1, 44100)}, true);
    // 1500 kB is shown with two decimals as 0.00 GB.
    QCOMPARE(model.statusText(), u"Sharing: 1 file(s), 0.00 GB"_s);
    // One addRows call emits statusTextChanged once.
    QCOMPARE(status.count(), 1);

    // 1 GiB and 512 MiB in kilobytes: 1.50 GB with the first row's 1500 kB.
    model.addRows({ShareRow::fromPath("/m/b.avi", qint64(1) << 30, 8, 0, 16000),
                   ShareRow::fromPath("/m/c.avi", qint64(1) << 29, 8, 0, 16000)},
                  true);
    // 1 << 30 bytes is 1048576 kB and 1 << 29 is 524288 kB; (1500 + 1048576 + 524288) / 1048576 =
    // 1.501, shown as 1.50 GB.
    QCOMPARE(model.runningTotalKb(), quint64(1500 + 1048576 + 524288));
    QCOMPARE(model.statusText(), u"Sharing: 3 file(s), 1.50 GB"_s);
    // Each extension is recorded once, in first-seen order, so c.avi reuses index 1 of ".avi".
    QCOMPARE(icons.extensions(), (QList<QByteArray>{".mp3", ".avi"}));
    QCOMPARE(model.shareRow(2).icon, 1);

    // Removal rule: the total goes down with the row.
    model.removeShareRows({1});
    // With b.avi gone, 526 788 kB / 1048576 = 0.502, shown as 0.50 GB.
    QCOMPARE(model.runningTotalKb(), quint64(1500 + 524288));
    QCOMPARE(model.statusText(), u"Sharing: 2 file(s), 0.50 GB"_s);
    QVERIFY(!model.hasRow("/m/b.avi"));

    // Emptied with totals (the last connection went).
    model.emptyWithTotals();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.runningTotalKb(), quint64(0));
    QCOMPARE(model.statusText(), u"Sharing: 0 file(s), 0.00 GB"_s);

    // Emptied with reset (a scan found nothing).
    model.addRows({ShareRow::fromPath("/m/a.mp3", 4096, 128, 1, 44100)}, true);
    model.emptyReset();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.runningTotalKb(), quint64(0));
    // emptyReset writes "0 GB" without decimals, unlike the "0.00 GB" that emptyWithTotals writes.
    QCOMPARE(model.statusText(), u"Sharing: 0 file(s), 0 GB"_s);

    // Without the removal rule (the program's close) the text stays.
    model.addRows({ShareRow::fromPath("/m/a.mp3", 4096, 128, 1, 44100)}, true);
    const QString before = model.statusText();
    // With the rule off, emptyWithTotals still clears the rows but leaves the status text alone.
    model.setRemovalRuleEnabled(false);
    model.emptyWithTotals();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.statusText(), before);
}

void TestCatalogue::rowsShownOnce()
{
    IconCache icons;
    SharesModel model(icons);
    model.addRows({ShareRow::fromPath("/m/a.mp3", 2048, 128, 1, 44100),
                   ShareRow::fromPath("/m/a.mp3", 2048, 128, 1, 44100),
                   ShareRow::fromPath("/m/A.mp3", 2048, 128, 1, 44100)},
                  true);
    // The exact duplicate is dropped and the case variant kept, giving two rows.
    QCOMPARE(model.rowCount(), 2);
    model.addRows({ShareRow::fromPath("/m/a.mp3", 2048, 128, 1, 44100)}, true);
    QCOMPARE(model.rowCount(), 2);
    // Adding a path that is already shown adds nothing to the total: two rows of 2048 bytes give 4
    // kB.
    QCOMPARE(model.runningTotalKb(), quint64(4));
    // findRow matches case exactly, finding "/m/A.mp3" in the row after "/m/a.mp3".
    QCOMPARE(model.findRow("/m/A.mp3"), 1);
}

void TestCatalogue::sortsOnRawValues()
{
    IconCache icons;
    SharesModel model(icons);
    // Sizes are 100, 99 and 1000 kB, bit rates 320, 64 and 128, lengths 100, 9 and 60 s,
    // frequencies 8000, 48000 and 44100.
    model.addRows({ShareRow::fromPath("/m/b.mp3", 100 * 1024, 320, 100, 8000),
                   ShareRow::fromPath("/m/C.mp3", 99 * 1024, 64, 9, 48000),
                   ShareRow::fromPath("/m/a.mp3", 1000 * 1024, 128, 60, 44100)},
                  true);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // RawValueRole gives numbers, so lengths sort 9 < 60 < 100 rather than as the texts "100" <
    // "60" < "9".
    proxy.setSortRole(SharesModel::RawValueRole);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    const auto order = [&](int column) {
        proxy.sort(column);
        QStringList names;
        for (int row = 0; row < proxy.rowCount(); ++row)
            names.append(proxy.index(row, SharesModel::FileColumn).data().toString());
        return names.join(u' ');
    };
    // Names sort without case, so C.mp3 comes after b.mp3.
    QCOMPARE(order(SharesModel::FileColumn), u"a.mp3 b.mp3 C.mp3"_s);
    QCOMPARE(order(SharesModel::SizeColumn), u"C.mp3 b.mp3 a.mp3"_s);
    QCOMPARE(order(SharesModel::BitrateColumn), u"C.mp3 a.mp3 b.mp3"_s);
    QCOMPARE(order(SharesModel::LengthColumn), u"C.mp3 a.mp3 b.mp3"_s);
    // Frequency order is 8000 < 44100 < 48000.
    QCOMPARE(order(SharesModel::FreqColumn), u"b.mp3 a.mp3 C.mp3"_s);
}

void TestCatalogue::removesScatteredRows_data()
{
    // Rows to remove out of 200: few runs are removed run by run, many in one pass.
    QTest::addColumn<QList<int>>("removed");
    QList<int> everyOther;
    for (int row = 0; row < 200; row += 2)
        everyOther << row;
    QTest::newRow("one run") << QList<int>{10, 11, 12, 13};
    // Removal accepts rows in any order and repeated, so row 150 given twice is removed once and
    // five distinct rows go.
    QTest::newRow("a few runs, unsorted, repeated") << QList<int>{150, 3, 4, 150, 199, 0};
    QTest::newRow("every other row") << everyOther;
}

void TestCatalogue::removesScatteredRows()
{
    QFETCH(QList<int>, removed);
    IconCache icons;
    SharesModel model(icons);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<ShareRow> rows;
    for (int i = 0; i < 200; ++i)
        rows << ShareRow::fromPath("/m/" + QByteArray::number(1000 + i) + ".mp3", 1024, 128, 1,
                                   44100);
    model.addRows(rows, true);

    model.removeShareRows(removed);
    // The set drops the repeats, so the expected count is 200 minus the distinct rows.
    const QSet<int> gone(removed.cbegin(), removed.cend());
    QCOMPARE(model.rowCount(), 200 - int(gone.size()));
    // Every row is 1024 bytes, or 1 kB, so the total equals the number of rows left.
    QCOMPARE(model.runningTotalKb(), quint64(model.rowCount()));
    int row = 0;
    for (int i = 0; i < 200; ++i) {
        const QByteArray path = "/m/" + QByteArray::number(1000 + i) + ".mp3";
        QCOMPARE(model.hasRow(path), !gone.contains(i));
        if (!gone.contains(i))
            QCOMPARE(model.shareRow(row++).fullPath(), path);
    }
}

void TestCatalogue::refusesUnannounceablePaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("shared");
    QTest::newRow("plain") << QByteArray("/d/a b.mp3") << true;
    // Loading drops lines with quotes or backslashes and line ends split lines, so such paths
    // could not load back from the list file.
    QTest::newRow("quote (a download named by a peer)") << QByteArray("/d/a\"b.mp3") << false;
    QTest::newRow("backslash") << QByteArray("/d/a\\b.mp3") << false;
    QTest::newRow("line break") << QByteArray("/d/a\nb.mp3") << false;
}

void TestCatalogue::refusesUnannounceablePaths()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, shared);
    SharedFileList one;
    // add reports whether the path was taken into the list.
    QCOMPARE(one.add(path), shared);
    QCOMPARE(one.contains(path), shared);
    // The batch path of the scanner keeps to the same rule.
    SharedFileList many;
    QList<QByteArray> batch;
    for (int i = 0; i < 10; ++i)
        batch << "/d/" + QByteArray::number(i) + ".mp3";
    batch << path;
    // The refused path sits among ten good ones, so the batch add has to refuse it alone and still
    // take the rest.
    many.addMany(batch);
    QCOMPARE(many.contains(path), shared);
}
