/*
 * Feeds ServersFile and the server-value helpers byte and text inputs, then compares what they
 * write back. Every parsing row also parses its own output again and must get the same bytes, so
 * the written form reads back as itself. The other tests cover names looked up without case, keys
 * being set, renamed and removed, a save to a valid path and to a path that cannot be written, and
 * the round trip between a server value and its entry. Bytes, WriteFile and ReadFile come from the
 * shared test support header.
 */
#include "tst_serversfile.h"

#include "serverlisttestsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

void TestServersFile::fileParsing_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written");

    // Every section is written followed by a blank line, the last one included.
    QTest::newRow("plain") << QByteArray("[A]\nk=v\n\n[B]\nx=1 2 3\n")
                           << QByteArray("[A]\nk=v\n\n[B]\nx=1 2 3\n\n");
    // CRLF and lone CR both end a line, and output uses LF only.
    QTest::newRow("CRLF and CR line ends")
        << QByteArray("[A]\r\nk=v\r\n[B]\rx=1\r") << QByteArray("[A]\nk=v\n\n[B]\nx=1\n\n");
    QTest::newRow("white space trimmed")
        << QByteArray("  [ A ]  \n\t k = v w \t\n") << QByteArray("[A]\nk=v w\n\n");
    QTest::newRow("first = splits") << QByteArray("[A]\nk=a=b\n") << QByteArray("[A]\nk=a=b\n\n");
    // K matches k without case, so it replaces the value but leaves the spelling "k" and its place
    // before j.
    QTest::newRow("later key wins, first place kept")
        << QByteArray("[A]\nk=1\nj=2\nK=3\n") << QByteArray("[A]\nk=3\nj=2\n\n");
    // [a] merges into [A], which keeps the first spelling and its place before [B].
    QTest::newRow("section seen twice is merged") << QByteArray("[A]\nk=1\n[B]\nj=2\n[a]\nm=3\n")
                                                  << QByteArray("[A]\nk=1\nm=3\n\n[B]\nj=2\n\n");
    // Lines before any section, lines without '=', empty keys and lines starting with ';' are all
    // dropped.
    QTest::newRow("ignored lines")
        << QByteArray("before=section\n[A]\nno equals sign\n=empty key\n;k=comment\nk=v\n")
        << QByteArray("[A]\nk=v\n\n");
    QTest::newRow("empty section name") << QByteArray("[]\nk=v\n") << QByteArray("[]\nk=v\n\n");
    // The char-pointer QByteArray constructor stops at the first NUL, so these rows build their
    // input with Bytes.
    QTest::newRow("NUL bytes dropped")
        << Bytes("[A\0]\nk\0ey=v\0al\n") << QByteArray("[A]\nkey=val\n\n");
    // A line that is not valid UTF-8 is read as Windows-1252 and written out as UTF-8.
    QTest::newRow("Windows-1252 line becomes UTF-8")
        << QByteArray("[Caf\xe9]\nk=\x80 5\n") << QByteArray("[Caf\xc3\xa9]\nk=\xe2\x82\xac 5\n\n");
    // An empty input writes nothing at all, not even a blank line.
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // With no readable section header, nothing is kept.
    QTest::newRow("only junk") << Bytes("\xff\xfe\x01\x02]]][[[\n=\n\x00\x00") << QByteArray();
}

void TestServersFile::fileParsing()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);
    ServersFile file;
    file.parse(input);
    QCOMPARE(file.toBytes(), written);
    // What is written reads back as itself.
    ServersFile again;
    again.parse(written);
    QCOMPARE(again.toBytes(), written);
}

void TestServersFile::fileNamesIgnoreCase()
{
    ServersFile file;
    file.parse("[Net]\nHost=1\nother=2\nthird=3\n");
    QVERIFY(file.hasSection(u"NET"_s));
    QCOMPARE(file.value(u"net"_s, u"HOST"_s), u"1"_s);
    // A missing key gives back the third argument.
    QCOMPARE(file.value(u"net"_s, u"missing"_s, u"dflt"_s), u"dflt"_s);

    // An existing key keeps its spelling and place.
    file.setValue(u"NET"_s, u"host"_s, u"9"_s);
    // A renamed key keeps its place; renaming onto another existing key merges into that one.
    file.renameKey(u"Net"_s, u"other"_s, u"Other2"_s, u"8"_s);
    QCOMPARE(file.toBytes(), QByteArray("[Net]\nHost=9\nOther2=8\nthird=3\n\n"));
    // THIRD already exists as third, so that line keeps its spelling and place and takes the value
    // 7, while the Other2 line goes away.
    file.renameKey(u"Net"_s, u"Other2"_s, u"THIRD"_s, u"7"_s);
    QCOMPARE(file.toBytes(), QByteArray("[Net]\nHost=9\nthird=7\n\n"));

    file.removeKey(u"net"_s, u"host"_s);
    file.setValue(u"New"_s, u"k"_s, u"v"_s);
    QCOMPARE(file.toBytes(), QByteArray("[Net]\nthird=7\n\n[New]\nk=v\n\n"));
    file.eraseSection(u"NET"_s);
    QCOMPARE(file.sections(), QStringList{u"New"_s});
    QCOMPARE(file.value(u"new"_s, u"K"_s), u"v"_s);
}

void TestServersFile::fileSaveIsAtomic()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"servers.dat"_s);
    QVERIFY(WriteFile(path, "[Old]\nk=v\n\n"));

    ServersFile file(path);
    QVERIFY(file.load());
    // A new key goes to the end of its section.
    file.setValue(u"Old"_s, u"k2"_s, u"v2"_s);
    QVERIFY(file.save());
    QCOMPARE(ReadFile(path), QByteArray("[Old]\nk=v\nk2=v2\n\n"));

    // A path whose parent is a regular file cannot be written: the failure is reported and
    // nothing is written anywhere. (Tests may run as root, so permissions prove nothing.)
    const QString blocker = dir.filePath(u"plainfile"_s);
    QVERIFY(WriteFile(blocker, "not a folder"));
    // Its parent path is a regular file, so no folder can hold the list.
    ServersFile bad(blocker + u"/servers.dat"_s);
    bad.setValue(u"A"_s, u"k"_s, u"v"_s);
    QVERIFY(!bad.save());
    QVERIFY(!bad.errorString().isEmpty());
    QCOMPARE(ReadFile(blocker), QByteArray("not a folder"));
    // No temporary file was left next to the list either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"plainfile"_s, u"servers.dat"_s}));
}

void TestServersFile::serverValueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("writtenBack");

    // A pair of double quotes stands for an empty field, both when reading and when writing.
    QTest::newRow("empty nickname and password")
        << u"8888 \"\" \"\""_s << u"8888"_s << QString() << QString() << u"8888 \"\" \"\""_s;
    QTest::newRow("all three") << u"7777 me pw"_s << u"7777"_s << u"me"_s << u"pw"_s
                               << u"7777 me pw"_s;
    // The password takes the rest of the value, spaces included, and is quoted on writing because
    // it contains a space.
    QTest::newRow("password keeps the rest") << u"7777 me my secret"_s << u"7777"_s << u"me"_s
                                             << u"my secret"_s << u"7777 me \"my secret\""_s;
    QTest::newRow("quoted nickname with a space")
        << u"7777 \"my nick\" pw"_s << u"7777"_s << u"my nick"_s << u"pw"_s
        << u"7777 \"my nick\" pw"_s;
    QTest::newRow("port only") << u"8888"_s << u"8888"_s << QString() << QString()
                               << u"8888 \"\" \"\""_s;
    // With no port, all three fields are written as empty quotes.
    QTest::newRow("missing port") << QString() << QString() << QString() << QString()
                                  << u"\"\" \"\" \"\""_s;
    // The port is not checked as a number; "abc" is kept as it is.
    QTest::newRow("not a number") << u"abc x y"_s << u"abc"_s << u"x"_s << u"y"_s << u"abc x y"_s;
    QTest::newRow("non-ASCII") << u"8888 J\u00f6rg p\u00e4ss"_s << u"8888"_s << u"J\u00f6rg"_s
                               << u"p\u00e4ss"_s << u"8888 J\u00f6rg p\u00e4ss"_s;
}

void TestServersFile::serverValueRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, port);
    QFETCH(QString, nickname);
    QFETCH(QString, password);
    QFETCH(QString, writtenBack);

    // Parse, write, then parse the written text again: the three checks below must all agree on
    // one entry.
    const ServerEntry entry = ServerEntryFromValue(u"h"_s, value);
    QCOMPARE(entry, (ServerEntry{u"h"_s, port, nickname, password}));
    QCOMPARE(ServerValue(entry), writtenBack);
    QCOMPARE(ServerEntryFromValue(u"h"_s, writtenBack), entry);
}
