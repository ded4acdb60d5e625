// The start directory a command line chooses, and the command lines that are refused.

#include "app/commandline.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Parses fixed command lines against a fixed current directory and user data folder, so each
// expected start directory is a known string.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startDirectory_data();
    void startDirectory();
    void refused_data();
    void refused();
    void userDataDirectoryFollowsXdg();
};

namespace {
const QString Cwd = u"/home/ann/music"_s;
const QString UserData = u"/home/ann/.local/share/Tavolin"_s;

// Puts the program name first, because parse is given the whole argument list, program name
// included.
QStringList program(const QStringList& arguments)
{
    return QStringList{u"tavolin"_s} + arguments;
}
} // namespace

void TestCommandLine::startDirectory_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("terminal start: current directory") << QStringList{} << Cwd;
    QTest::newRow("/debug changes nothing") << QStringList{u"/debug"_s} << Cwd;
    QTest::newRow("other words are ignored") << QStringList{u"x"_s, u"-y"_s} << Cwd;
    QTest::newRow("launcher") << QStringList{u"--user-data"_s} << UserData;
    QTest::newRow("launcher with /debug") << QStringList{u"/debug"_s, u"--user-data"_s} << UserData;
    QTest::newRow("absolute") << QStringList{u"--start-dir"_s, u"/srv/nap"_s} << u"/srv/nap"_s;
    // The relative directory is resolved against Cwd: going one level up from the music folder
    // reaches the sibling nap folder, and the trailing slash is dropped.
    QTest::newRow("relative to the current directory")
        << QStringList{u"--start-dir"_s, u"../nap/"_s} << u"/home/ann/nap"_s;
    // In the = form the rest of the word is the directory, and the space inside it is kept.
    QTest::newRow("with =") << QStringList{u"--start-dir=/srv/a b"_s} << u"/srv/a b"_s;
    // The word after --start-dir is always taken as its directory, even when it looks like an
    // option, so it is joined to Cwd as a relative name.
    QTest::newRow("a directory named like an option")
        << QStringList{u"--start-dir"_s, u"--user-data"_s} << Cwd + u"/--user-data"_s;
}

void TestCommandLine::startDirectory()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const CommandLine line = CommandLine::parse(program(arguments), Cwd, UserData);
    // Every row here must be accepted; the refused command lines are checked in refused().
    QCOMPARE(line.action, CommandLine::Action::Run);
    QCOMPARE(line.startDirectory, expected);
}

void TestCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{u"--start"_s} << u"Unknown option --start."_s;
    QTest::newRow("missing directory")
        << QStringList{u"--start-dir"_s} << u"--start-dir needs a directory."_s;
    // An empty value after = counts as a missing directory and gives the same message.
    QTest::newRow("empty directory")
        << QStringList{u"--start-dir="_s} << u"--start-dir needs a directory."_s;
    // Giving both choices is refused even though each is valid on its own.
    QTest::newRow("two choices") << QStringList{u"--user-data"_s, u"--start-dir"_s, u"/a"_s}
                                 << u"Give only one of --start-dir and --user-data."_s;
}

void TestCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CommandLine line = CommandLine::parse(program(arguments), Cwd, UserData);
    QCOMPARE(line.action, CommandLine::Action::Error);
    QCOMPARE(line.error, error);
}

void TestCommandLine::userDataDirectoryFollowsXdg()
{
    // The variable is saved and put back afterwards so later tests see the environment they
    // started with; a saved value that was empty is left unset.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    QCOMPARE(userDataDirectory(), u"/tmp/xdg-data/Tavolin"_s);
    qunsetenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset, the folder falls back to .local/share/Tavolin under the home
    // directory.
    QCOMPARE(userDataDirectory(), QDir::homePath() + u"/.local/share/Tavolin"_s);
    if (!saved.isEmpty())
        qputenv("XDG_DATA_HOME", saved);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
