/*
 * Checks that loading servers.dat builds the expected tree, repairs what the file lacks, tolerates
 * malformed bytes, starts empty when no file exists and reports saves that fail. Fixture writes
 * the given text to a file, loads it into its model and reads the file back through saved() and
 * fileValue(). Dump renders the model as indented rows: "+" or "-" before a group shows its
 * checked state and "*" marks a network's bookmarked server. Most cases load a second model from
 * the same path, so whatever the first load wrote must produce the same rows again.
 */
#include "tst_serverlistload.h"

#include "serverlisttestsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Kind = RecordingPrompts::Kind;

void TestServerListLoad::loadExample()
{
    Fixture f("[Protocols]\n"
              "Opennap=0\n"
              "[Net1]\n"
              "protocol=Opennap\n"
              "bookmark=1\n"
              "10.0.0.1=8888 \"\" \"\"\n"
              "10.0.0.2=7777 me pw\n"
              "[]\n"
              "10.0.0.3=8888 a b\n");
    // Quoted "" fields load as an empty nickname and password, and Opennap=0 shows the group
    // unchecked with "-".
    QCOMPARE(Dump(f.model), u"-Opennap protocol\n"
                            "  Net1\n"
                            "     0 Not connected|10.0.0.1|8888||\n"
                            "    *1 Not connected|10.0.0.2|7777|me|pw\n"
                            "  Not affiliated\n"
                            "    *2 Not connected|10.0.0.3|8888|a|b\n"_s);
    // The corrections of the empty-named section are saved; the rest is written as read.
    QCOMPARE(f.saved(), QByteArray("[Protocols]\n"
                                   "Opennap=0\n"
                                   "\n"
                                   "[Net1]\n"
                                   "protocol=Opennap\n"
                                   "bookmark=1\n"
                                   "10.0.0.1=8888 \"\" \"\"\n"
                                   "10.0.0.2=7777 me pw\n"
                                   "\n"
                                   "[]\n"
                                   "10.0.0.3=8888 a b\n"
                                   "protocol=Opennap\n"
                                   "bookmark=0\n"
                                   "\n"));
    // Server indexes run across networks in file order. The unaffiliated network sits under
    // Opennap, the only and therefore first group, so server 2 counts as under it.
    QCOMPARE(f.model.serverIndexes(), (QList<int>{0, 1, 2}));
    QVERIFY(f.model.isUnderFirstProtocolGroup(2));
}

// Each row holds the raw file, the expected Dump and the exact bytes written back. The rows show
// that a wrong value is replaced in place, as in [A], while a missing key is appended at the end
// of its section, as in [B].
void TestServerListLoad::loadCorrects_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("no Protocols section")
        << QByteArray("[Net]\nh=1 a b\n")
        << u"+Opennap protocol\n  Net\n    *0 Not connected|h|1|a|b\n"_s
        << QByteArray("[Net]\nh=1 a b\nprotocol=Opennap\nbookmark=0\n\n[Protocols]\nOpennap=1\n\n");
    // "yes" is kept as read and shows as checked. Opennap is added with 1 after the existing
    // entries of Protocols.
    QTest::newRow("Opennap missing from Protocols, unreadable mark counts as checked")
        << QByteArray("[Protocols]\nSoulseek=yes\n[N]\nprotocol=Soulseek\nbookmark=0\nh=1\n")
        << u"+Soulseek protocol\n  N\n    *0 Not connected|h|1||\n+Opennap protocol\n"_s
        << QByteArray("[Protocols]\nSoulseek=yes\nOpennap=1\n\n"
                      "[N]\nprotocol=Soulseek\nbookmark=0\nh=1\n\n");
    // [C] lands under Soulseek, so the protocol key and value match regardless of case, and its
    // line is written back unchanged.
    QTest::newRow("unknown or missing protocol moves to Opennap")
        << QByteArray("[Protocols]\nOpennap=1\nSoulseek=0\n"
                      "[A]\nprotocol=Gnutella\nbookmark=0\nh=1\n"
                      "[B]\nbookmark=0\nk=2\n"
                      "[C]\nPROTOCOL=soulseek\nbookmark=0\nm=3\n")
        << u"+Opennap protocol\n  A\n    *0 Not connected|h|1||\n  B\n    *1 Not connected|k|2||\n"
           "-Soulseek protocol\n  C\n    *2 Not connected|m|3||\n"_s
        << QByteArray("[Protocols]\nOpennap=1\nSoulseek=0\n\n"
                      "[A]\nprotocol=Opennap\nbookmark=0\nh=1\n\n"
                      "[B]\nbookmark=0\nk=2\nprotocol=Opennap\n\n"
                      "[C]\nPROTOCOL=soulseek\nbookmark=0\nm=3\n\n");
    // A missing bookmark is appended as 0, which checks the first server. Out-of-range values such
    // as 5 for one server and -1 are kept and mark nothing. The unreadable "x" checks server 0
    // without being rewritten.
    QTest::newRow("bookmark missing, beyond, negative, unreadable")
        << QByteArray("[Protocols]\nOpennap=1\n"
                      "[A]\nprotocol=Opennap\nh=1\nh2=1\n"
                      "[B]\nprotocol=Opennap\nbookmark=5\nk=2\n"
                      "[C]\nprotocol=Opennap\nbookmark=-1\nm=3\n"
                      "[D]\nprotocol=Opennap\nBookmark=x\nn=4\nn2=4\n")
        << u"+Opennap protocol\n"
           "  A\n    *0 Not connected|h|1||\n     1 Not connected|h2|1||\n"
           "  B\n     2 Not connected|k|2||\n"
           "  C\n     3 Not connected|m|3||\n"
           "  D\n    *4 Not connected|n|4||\n     5 Not connected|n2|4||\n"_s
        << QByteArray("[Protocols]\nOpennap=1\n\n"
                      "[A]\nprotocol=Opennap\nh=1\nh2=1\nbookmark=0\n\n"
                      "[B]\nprotocol=Opennap\nbookmark=5\nk=2\n\n"
                      "[C]\nprotocol=Opennap\nbookmark=-1\nm=3\n\n"
                      "[D]\nprotocol=Opennap\nBookmark=x\nn=4\nn2=4\n\n");
    // A network read from the file is kept and saved even with no servers.
    QTest::newRow("network without servers")
        << QByteArray("[Protocols]\nOpennap=1\n[Empty]\nprotocol=Opennap\n")
        << u"+Opennap protocol\n  Empty\n"_s
        << QByteArray("[Protocols]\nOpennap=1\n\n[Empty]\nprotocol=Opennap\nbookmark=0\n\n");
}

void TestServerListLoad::loadCorrects()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, rows);
    QFETCH(QByteArray, saved);
    Fixture f(input);
    QCOMPARE(Dump(f.model), rows);
    QCOMPARE(f.saved(), saved);
    // Loading the corrected file again changes nothing.
    ServerListModel again;
    QVERIFY(again.load(f.path));
    QCOMPARE(Dump(again), rows);
    // The file is read again after the second load, so a load that finds nothing to correct must
    // leave the bytes untouched.
    QCOMPARE(f.saved(), saved);
}

// Only rows are compared here. Every case has the single network N with bookmark=0, so the first
// server that loads carries "*".
void TestServerListLoad::loadHostileFile_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("rows");

    const QString head = u"+Opennap protocol\n  N\n"_s;
    const QByteArray top = "[Protocols]\nOpennap=1\n[N]\nprotocol=Opennap\nbookmark=0\n";

    // "h=" yields a server with an empty port, while "bare" has no "=" and yields no server.
    QTest::newRow("missing port") << top + "h=\nbare\n" << head + u"    *0 Not connected|h|||\n"_s;
    // The port is kept as text, with no check that it is a number.
    QTest::newRow("port not a number") << top + "h=http me pw\n"
                                       << head + u"    *0 Not connected|h|http|me|pw\n"_s;
    // Host keys match regardless of case: H replaces the values of h but keeps the spelling "h"
    // and the first position.
    QTest::newRow("same host twice: the later entry wins")
        << top + "h=1 a b\nH=2 c d\n"
        << head + u"    *0 Not connected|h|2|c|d\n"_s;
    // Both keys are taken as section settings in any case, since only h becomes a server.
    QTest::newRow("section key spelled otherwise is no server")
        << top + "Protocol=Opennap\nBOOKMARK=0\nh=1\n"
        << head + u"    *0 Not connected|h|1||\n"_s;
    // No carriage return is left in any field after CRLF endings.
    QTest::newRow("CRLF") << QByteArray(top).replace("\n", "\r\n") + "h=1 a b\r\n"
                          << head + u"    *0 Not connected|h|1|a|b\n"_s;
    QTest::newRow("NUL bytes") << top + Bytes("h\0=1\0 a b\0\n")
                               << head + u"    *0 Not connected|h|1|a|b\n"_s;
    // Lines without "=" give no server. The line with "=" becomes server 0, ahead of h, with its
    // bytes shown as the expected row gives them.
    QTest::newRow("binary junk around an entry")
        << top + Bytes("\x00\xff\xfe\x01\x02\x03\n\x80\x81=\x9d\n\x1b[2J\nh=1 a b\n")
        << head + u"    *0 Not connected|\u20ac\u0081|\u009d||\n     1 Not connected|h|1|a|b\n"_s;
    // An opening quote with no closing one runs to the end of the line, so "a b" is the nickname
    // and the password is empty.
    QTest::newRow("unbalanced quotes") << top + "h=1 \"a b\n"
                                       << head + u"    *0 Not connected|h|1|a b|\n"_s;

    // Neither the 200000-byte host nor the 100000-character nickname is cut short.
    const QByteArray longHost(200000, 'x');
    QTest::newRow("very long line")
        << top + longHost + "=1 " + QByteArray(100000, 'n') + " p\n"
        << head + u"    *0 Not connected|"_s + QString::fromLatin1(longHost) + u"|1|"_s +
               QString(100000, u'n') + u"|p\n"_s;
}

void TestServerListLoad::loadHostileFile()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, rows);
    Fixture f(input);
    QCOMPARE(Dump(f.model), rows);
    // Whatever was loaded is saved in a form that loads the same way again.
    ServerListModel again;
    QVERIFY(again.load(f.path));
    QCOMPARE(Dump(again), rows);
}

// A missing file still loads successfully, giving one checked Opennap group, and the file is
// created only once a server exists.
void TestServerListLoad::loadWithoutFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"servers.dat"_s);
    ServerListModel model;
    FakeConnector connector;
    RecordingPrompts prompts;
    ServerListActions actions(model, connector, prompts);

    QVERIFY(model.load(path));
    QCOMPARE(Dump(model), u"+Opennap protocol\n"_s);
    QVERIFY(!QFile::exists(path)); // nothing written until the first change

    // The queued answer is the name that addNetwork asks for.
    prompts.inputAnswers = {u"Net"_s};
    actions.addNetwork(model.index(0, 0));
    QVERIFY(!QFile::exists(path)); // a network without servers stays out of the file
    // The first server gets index 0. The saved file puts Protocols first, writes the empty
    // password as "" and appends bookmark=0 after the server line.
    QCOMPARE(actions.addServer(FindNetwork(model, u"Net"_s),
                               {u"h.example"_s, u"8888"_s, u"me"_s, QString()}),
             0);
    QCOMPARE(ReadFile(path), QByteArray("[Protocols]\nOpennap=1\n\n"
                                        "[Net]\nprotocol=Opennap\nh.example=8888 me \"\"\n"
                                        "bookmark=0\n\n"));
    QCOMPARE(Dump(model), u"+Opennap protocol\n  Net\n    *0 Not Connected|h.example|8888|me|\n"_s);
}

// Swapping the list's folder for a plain file makes saving fail until the folder is restored. Then
// a single good save writes both the change that failed and the new one.
void TestServerListLoad::failedSaveIsReported()
{
    QTemporaryDir root;
    const QString folder = root.filePath(u"list"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/servers.dat"_s;
    QVERIFY(WriteFile(path, StandardFile));

    ServerListModel model;
    FakeConnector connector;
    RecordingPrompts prompts;
    ServerListActions actions(model, connector, prompts);
    QVERIFY(model.load(path));
    // This holds the bytes after load, including any corrections that load wrote.
    const QByteArray good = ReadFile(path);

    // The folder of the list turns into a plain file: every save must fail from now on.
    const QString moved = root.filePath(u"moved"_s);
    // Renaming the folder keeps the last good file intact under the new name.
    QVERIFY(QDir().rename(folder, moved));
    QVERIFY(WriteFile(folder, "blocker"));
    QSignalSpy failed(&model, &ServerListModel::saveFailed);
    // The failed save makes setGroupChecked return false, emit saveFailed once and show one
    // warning that names the path.
    QVERIFY(!model.setGroupChecked(model.index(0, 0), false));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(prompts.texts(Kind::Warning).size(), 1);
    QVERIFY(prompts.texts(Kind::Warning).at(0).contains(path));
    QVERIFY(!model.isGroupChecked(model.index(0, 0))); // the list itself still changed

    // The old file is as the last good save left it, and the next good save holds everything.
    QCOMPARE(ReadFile(moved + u"/servers.dat"_s), good);
    // Removing the blocker and moving the folder back makes the path writable again.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(moved, folder));
    // Bookmarking server 1 saves the whole list, so the earlier Opennap=0 reaches the file
    // alongside Net1's new bookmark.
    QVERIFY(model.checkServer(1));
    QCOMPARE(ReadFile(path), QByteArray(good)
                                 .replace("Opennap=1", "Opennap=0")
                                 .replace("bookmark=0\na.example", "bookmark=1\na.example"));
}
