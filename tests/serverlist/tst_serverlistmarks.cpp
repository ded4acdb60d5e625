#include "tst_serverlistmarks.h"

#include "serverlisttestsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

void TestServerListMarks::checkMarksAreStored()
{
    Fixture f;
    // A group's click stores its state under the protocol name.
    QVERIFY(f.model.setData(f.model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(f.fileValue(u"Protocols"_s, u"Opennap"_s), u"0"_s);
    QVERIFY(f.model.setData(f.model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(f.fileValue(u"Protocols"_s, u"Soulseek"_s), u"1"_s);

    // A server's click makes it the bookmark; the network's other server loses the mark.
    QVERIFY(f.model.setData(f.model.indexOfServer(1), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(f.model.isServerChecked(1));
    QVERIFY(!f.model.isServerChecked(0));
    QVERIFY(f.model.isServerChecked(2)); // another network is not touched
    QCOMPARE(f.fileValue(u"Net1"_s, u"bookmark"_s), u"1"_s);
    // Unchecking a radio mark is refused: another server has to take it.
    QVERIFY(!f.model.setData(f.model.indexOfServer(1), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(f.model.isServerChecked(1));

    // "Not affiliated" reads and writes the empty section name.
    f.actions.addServer(FindNetwork(f.model, u"Not affiliated"_s),
                        {u"d2.example"_s, u"1"_s, {}, {}});
    QVERIFY(f.model.setData(f.model.indexOfServer(5), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(f.fileValue(QString(), u"bookmark"_s), u"1"_s);
    QVERIFY(!f.saved().contains("[Not affiliated]"));

    ServerListModel again;
    again.load(f.path);
    QCOMPARE(Dump(again),
             u"-Opennap protocol\n"
             "  Net1\n     0 Not connected|a.example|8888|alice|secret\n"
             "    *1 Not connected|b.example|7777||\n"
             "  Net2\n    *2 Not connected|c.example|8888|carol|pw\n"
             "  Not affiliated\n     3 Not connected|d.example|6666|dave|pw\n"
             "    *4 Not connected|d2.example|1||\n"
             "+Soulseek protocol\n  S\n    *5 Not connected|e.example|2240|eve|pw\n"_s);
}

void TestServerListMarks::spaceKey()
{
    Fixture f;
    f.actions.toggleMark(f.model.index(0, 0));
    QCOMPARE(f.fileValue(u"Protocols"_s, u"Opennap"_s), u"0"_s);
    QVERIFY(!f.model.isGroupChecked(f.model.index(0, 0)));
    f.actions.toggleMark(f.model.index(0, 0));
    QCOMPARE(f.fileValue(u"Protocols"_s, u"Opennap"_s), u"1"_s);

    f.actions.toggleMark(f.model.indexOfServer(1));
    QCOMPARE(f.fileValue(u"Net1"_s, u"bookmark"_s), u"1"_s);
    // Space on a checked server keeps it checked; on a network it does nothing.
    f.actions.toggleMark(f.model.indexOfServer(1));
    QVERIFY(f.model.isServerChecked(1));
    const QByteArray before = f.saved();
    f.actions.toggleMark(FindNetwork(f.model, u"Net1"_s));
    QCOMPARE(f.saved(), before);
}

void TestServerListMarks::bookmarkSurvivesEdits()
{
    // The bookmark is a position; removing an earlier server must not move it to another one.
    Fixture f("[Protocols]\nOpennap=1\n[N]\nprotocol=Opennap\nbookmark=2\n"
              "a=1\nb=1\nc=1\nd=1\n");
    f.prompts.confirmAnswers = {true};
    f.actions.removeServer(f.model.indexOfServer(0));
    QCOMPARE(f.fileValue(u"N"_s, u"bookmark"_s), u"1"_s);
    ServerListModel again;
    again.load(f.path);
    QVERIFY(again.isServerChecked(1)); // c is server 1 after the restart
    QCOMPARE(again.cell(1, ServerListModel::ServerColumn), u"c"_s);

    // Removing the bookmarked server leaves no mark rather than marking a neighbour.
    f.prompts.confirmAnswers = {true};
    f.actions.removeServer(f.model.indexOfServer(2));
    ServerListModel third;
    third.load(f.path);
    QCOMPARE(Dump(third), u"+Opennap protocol\n  N\n     0 Not connected|b|1||\n"
                          "     1 Not connected|d|1||\n"_s);
}
