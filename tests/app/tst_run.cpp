// Whole runs of the program in child processes (offscreen): the graceful end on signals with
// Tavolin.ini written, one instance per start directory, a stale lock after a crash, and the
// launcher's start directory in the user's data folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int StartMs = 20000;
constexpr int EndMs = 20000;

// A child process that is killed if a test leaves it running.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    Child(const QString& program, const QStringList& arguments, const QString& workingDirectory,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process->setWorkingDirectory(workingDirectory);
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        process->waitForStarted();
    }
    ~Child()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    void signal(int number) const { ::kill(pid_t(process->processId()), number); }
    // True when the child ended by itself (not by a signal) within the wait.
    bool finished() const
    {
        return process->waitForFinished(EndMs) && process->exitStatus() == QProcess::NormalExit;
    }
};

QString lockPath(const QString& dir)
{
    return QDir(dir).filePath(u"Tavolin.lock"_s);
}

// The lock is taken right after the signal handlers are in place, so from then on a signal
// ends the run gracefully.
bool waitForLock(const QString& dir)
{
    QDeadlineTimer deadline(StartMs);
    while (!QFile::exists(lockPath(dir)) && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(lockPath(dir));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalEndsGracefully_data();
    void signalEndsGracefully();
    void secondStartIsForwarded();
    void unansweredHolderRefusesSecondStart();
    void staleLockIsTakenOver();
    void launcherStartUsesDataFolder();
};

void TestRun::signalEndsGracefully_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The settings changed during the run reach Tavolin.ini only at its end; a signal must not
// lose them.
void TestRun::signalEndsGracefully()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    QFile ini(dir.filePath(u"Tavolin.ini"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Tavolin]\ndefault_dataport=0\nmax_downloads=2\n");
    ini.close();

    Child child(QStringLiteral(TAVOLIN_TESTRUN), {dir.path(), u"max_downloads=7"_s}, dir.path());
    QVERIFY(waitForLock(dir.path()));
    child.signal(signalNumber);
    QVERIFY(child.finished());
    QCOMPARE(child.process->exitCode(), 0);
    QVERIFY(readFile(ini.fileName()).contains("max_downloads=7\n"));
    QVERIFY(!QFile::exists(lockPath(dir.path())));
}

void TestRun::secondStartIsForwarded()
{
    QTemporaryDir dir;
    const QStringList arguments{u"--start-dir"_s, dir.path()};
    Child first(QStringLiteral(TAVOLIN_PROGRAM), arguments, dir.path());
    QVERIFY(waitForLock(dir.path()));

    Child second(QStringLiteral(TAVOLIN_PROGRAM), arguments, QDir::tempPath());
    QVERIFY(second.finished());
    QCOMPARE(second.process->exitCode(), 0);
    QVERIFY2(second.process->readAllStandardError().contains("is already running"),
             "the second start says why it ends");
    QCOMPARE(first.process->state(), QProcess::Running);

    first.signal(SIGTERM);
    QVERIFY(first.finished());
    QCOMPARE(first.process->exitCode(), 0);
}

// A holder that cannot answer (stopped here) must not be run over: the second start refuses
// with a message, and ends on a signal while its message box is open.
void TestRun::unansweredHolderRefusesSecondStart()
{
    QTemporaryDir dir;
    const QStringList arguments{u"--start-dir"_s, dir.path()};
    Child first(QStringLiteral(TAVOLIN_PROGRAM), arguments, dir.path());
    QVERIFY(waitForLock(dir.path()));
    first.signal(SIGSTOP);

    Child second(QStringLiteral(TAVOLIN_PROGRAM), arguments, QDir::tempPath());
    QByteArray error;
    QDeadlineTimer deadline(StartMs);
    while (!error.contains("does not answer") && !deadline.hasExpired()) {
        second.process->waitForReadyRead(100);
        error += second.process->readAllStandardError();
    }
    QVERIFY2(error.contains("does not answer"), error.constData());
    QVERIFY(error.contains(dir.path().toUtf8()));
    second.signal(SIGTERM);
    QVERIFY(second.finished());
    QCOMPARE(second.process->exitCode(), 1);

    first.signal(SIGCONT);
    first.signal(SIGTERM);
    QVERIFY(first.finished());
}

void TestRun::staleLockIsTakenOver()
{
    // A process that has ended stands for one that crashed while holding the lock.
    QProcess gone;
    gone.start(u"true"_s, {});
    QVERIFY(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QTemporaryDir dir;
    QFile lock(lockPath(dir.path()));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(gonePid) + "\ntavolin\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();

    Child child(QStringLiteral(TAVOLIN_PROGRAM), {u"--start-dir"_s, dir.path()}, dir.path());
    const QByteArray pid = QByteArray::number(child.process->processId());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(lockPath(dir.path())).startsWith(pid + '\n'), StartMs);
    QCOMPARE(child.process->state(), QProcess::Running);
    child.signal(SIGTERM);
    QVERIFY(child.finished());
    QCOMPARE(child.process->exitCode(), 0);
}

// The menu entry's start keeps every file in $XDG_DATA_HOME/Tavolin and leaves the current
// directory (the home folder, for a launcher) alone.
void TestRun::launcherStartUsesDataFolder()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(u"cwd"_s));
    const QString cwd = home.filePath(u"cwd"_s);
    const QString data = home.filePath(u"data/Tavolin"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));

    Child child(QStringLiteral(TAVOLIN_PROGRAM), {u"--user-data"_s}, cwd, environment);
    QVERIFY(waitForLock(data));
    child.signal(SIGTERM);
    QVERIFY(child.finished());
    QCOMPARE(child.process->exitCode(), 0);

    QVERIFY(QFile::exists(QDir(data).filePath(u"Tavolin.ini"_s)));
    QVERIFY(QFileInfo(QDir(data).filePath(u"Incomplete"_s)).isDir());
    QVERIFY(QFileInfo(QDir(data).filePath(u"Downloads"_s)).isDir());
    QCOMPARE(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
