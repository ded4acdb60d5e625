// The media player control: the bars' arithmetic, the choice of binding, the command lines of
// the known player programs, the playlist file, and the MPRIS calls a fake player on a private
// session bus receives (run under dbus-run-session; skipped without a session bus).

#include "config/configkeys.h"
#include "config/configstore.h"
#include "player/mprisplayer.h"
#include "player/playermodule.h"
#include "player/playerscale.h"
#include "tests/player/fakempris.h"
#include "tests/support/recordingprompts.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A player module over a temporary start directory, with the `winamp` setting given, a
// launcher that records instead of starting programs, and the MPRIS player the test names.
struct PlayerFixture {
    // Builds the module over a fresh temporary directory, with the setting already written so the
    // module sees it on first use.
    explicit PlayerFixture(const QString& winamp, const QString& mprisService = {},
                           bool recordLaunches = true)
        : config(dir.filePath(u"Tavolin.ini"_s))
    {
        config.WriteString(ConfigKey::Winamp, winamp);
        PlayerOptions options;
        // The lambda reads the mpris member when called, not when built, so assigning mpris below
        // still reaches the module.
        options.findMprisService = [this] { return mpris; };
        // With recordLaunches false, launch stays unset; fakeProgramReceivesPlaylist relies on
        // this to have a real script started.
        if (recordLaunches) {
            options.launch = [this](const QString& program, const QStringList& arguments) {
                launches.append(QStringList{program} + arguments);
                // Reports success, so the module carries on as if the program had started.
                return true;
            };
        }
        mpris = mprisService;
        module = std::make_unique<PlayerModule>(config, prompts, dir.path(), options);
        // The module is the connection's context, so the handler goes away with the module.
        QObject::connect(module.get(), &PlayerModule::notice, module.get(),
                         [this](const QString& text) { notices.append(text); });
    }

    // dir must stay declared before config, because members initialize in declaration order and
    // config's file path comes from dir.
    QTemporaryDir dir;
    ConfigStore config;
    RecordingPrompts prompts;
    QString mpris;
    // Declared after config and prompts, so it is destroyed before the objects it was built over.
    std::unique_ptr<PlayerModule> module;
    QList<QStringList> launches;
    QStringList notices;
};

// The actions a command-line row can take; run maps each one to one module call.
enum class Operation { PlayFiles, AddFiles, Play, Pause, Stop, Previous, Next, Volume };

void run(PlayerModule& module, Operation operation, const QStringList& files)
{
    switch (operation) {
    case Operation::PlayFiles:
        module.PlayFiles(files);
        break;
    case Operation::AddFiles:
        module.AddFiles(files);
        break;
    case Operation::Play:
        module.Play();
        break;
    case Operation::Pause:
        module.Pause();
        break;
    case Operation::Stop:
        module.Stop();
        break;
    case Operation::Previous:
        module.Previous();
        break;
    case Operation::Next:
        module.Next();
        break;
    case Operation::Volume:
        // Volume uses a fixed position; the table only checks whether a launch or a notice
        // results.
        module.setVolumePosition(80);
        break;
    }
}

QString readAll(const QString& path)
{
    QFile file(path);
    // Gives an empty string when the file cannot be opened, so a missing file compares as "".
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Registered so these types can be QTest columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(PlayerBinding::Kind)
Q_DECLARE_METATYPE(Operation)

class TestPlayer final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void volume_data();
    void volume();
    void balance_data();
    void balance();
    void bindingChoice_data();
    void bindingChoice();
    void commandLines_data();
    void commandLines();

    void playlistHoldsSelectionInOrderAndStays();
    void noSelectionSendsPlayOnly();
    void unwritablePlaylistStartsNothing();
    void noPlayerIsSaidOnce();
    void settingChangeReachesNextUse();
    void fakeProgramReceivesPlaylist();

    // These tests need a session bus and skip themselves without one.
    void mprisTransportVolumeAndFiles();
    void mprisWithoutTrackListSaysSo();
    void mprisAddsAtTheEnd_data();
    void mprisAddsAtTheEnd();
};

void TestPlayer::volume_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("volume");
    // The volume is position × 2.55, rounded half to even; for example, 1 gives 2.55, which rounds
    // to 3, and 2 gives 5.1, which rounds to 5.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 3;
    QTest::newRow("2 (5.1)") << 2 << 5;
    QTest::newRow("50 (127.5, half to even)") << 50 << 128;
    QTest::newRow("70 (178.5, half to even)") << 70 << 178;
    QTest::newRow("100") << 100 << 255;
}

void TestPlayer::volume()
{
    QFETCH(int, position);
    QFETCH(int, volume);
    QCOMPARE(PlayerScale::VolumeFromPosition(position), volume);
    QCOMPARE(PlayerScale::VolumeText(position), u"Volume = "_s + QString::number(position));
}

void TestPlayer::balance_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("panning");
    QTest::addColumn<QString>("text");
    // Panning is (position − 100) × 1.27, rounded half to even, and the text shows position − 100;
    // for example, 50 gives −63.5, which rounds to −64, with "Balance = -50".
    QTest::newRow("0") << 0 << -127 << u"Balance = -100"_s;
    QTest::newRow("1") << 1 << -126 << u"Balance = -99"_s;
    QTest::newRow("50 (-63.5, half to even)") << 50 << -64 << u"Balance = -50"_s;
    QTest::newRow("100") << 100 << 0 << u"Balance = 0"_s;
    QTest::newRow("150 (63.5)") << 150 << 64 << u"Balance = 50"_s;
    QTest::newRow("200") << 200 << 127 << u"Balance = 100"_s;
}

void TestPlayer::balance()
{
    QFETCH(int, position);
    QFETCH(int, panning);
    QFETCH(QString, text);
    QCOMPARE(PlayerScale::PanningFromPosition(position), panning);
    QCOMPARE(PlayerScale::BalanceText(position), text);
}

void TestPlayer::bindingChoice_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("winamp");
    QTest::addColumn<PlayerBinding::Kind>("kind");
    // A found MPRIS service wins even when a program is also set.
    QTest::newRow("mpris first") << u"org.mpris.MediaPlayer2.vlc"_s << u"audacious"_s
                                 << PlayerBinding::Kind::Mpris;
    QTest::newRow("mpris only") << u"org.mpris.MediaPlayer2.vlc"_s << QString()
                                << PlayerBinding::Kind::Mpris;
    QTest::newRow("program") << QString() << u"/usr/bin/audacious"_s
                             << PlayerBinding::Kind::CommandLine;
    QTest::newRow("neither") << QString() << QString() << PlayerBinding::Kind::None;
    // A setting of only whitespace counts as no program.
    QTest::newRow("blank setting") << QString() << u"  "_s << PlayerBinding::Kind::None;
}

void TestPlayer::bindingChoice()
{
    QFETCH(QString, service);
    QFETCH(QString, winamp);
    QFETCH(PlayerBinding::Kind, kind);
    QCOMPARE(PlayerBinding::Choose(service, winamp), kind);
}

void TestPlayer::commandLines_data()
{
    QTest::addColumn<QString>("winamp");
    QTest::addColumn<Operation>("operation");
    // "%p" stands for the playlist's path; an empty list: nothing is started.
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<bool>("noticed");

    const QString audacious = u"/usr/bin/audacious"_s;
    QTest::newRow("audacious play")
        << audacious << Operation::PlayFiles << QStringList{audacious, u"%p"_s} << false;
    QTest::newRow("audacious add")
        << audacious << Operation::AddFiles << QStringList{audacious, u"-e"_s, u"%p"_s} << false;
    QTest::newRow("audacious button")
        << audacious << Operation::Play << QStringList{audacious, u"-p"_s} << false;
    QTest::newRow("audacious pause")
        << audacious << Operation::Pause << QStringList{audacious, u"-u"_s} << false;
    QTest::newRow("audacious stop")
        << audacious << Operation::Stop << QStringList{audacious, u"-s"_s} << false;
    QTest::newRow("audacious previous")
        << audacious << Operation::Previous << QStringList{audacious, u"-r"_s} << false;
    QTest::newRow("audacious next")
        << audacious << Operation::Next << QStringList{audacious, u"-f"_s} << false;
    // Audacious gets no command line for volume: nothing is launched and a notice is given.
    QTest::newRow("audacious volume") << audacious << Operation::Volume << QStringList{} << true;
    QTest::newRow("vlc play") << u"vlc"_s << Operation::PlayFiles
                              << QStringList{u"vlc"_s, u"--one-instance"_s, u"%p"_s} << false;
    QTest::newRow("vlc add") << u"/usr/bin/vlc"_s << Operation::AddFiles
                             << QStringList{u"/usr/bin/vlc"_s, u"--one-instance"_s,
                                            u"--playlist-enqueue"_s, u"%p"_s}
                             << false;
    // For vlc, only the files rows produce a command line; Next launches nothing and gives a
    // notice.
    QTest::newRow("vlc next") << u"vlc"_s << Operation::Next << QStringList{} << true;
    QTest::newRow("mpv play") << u"mpv"_s << Operation::PlayFiles
                              << QStringList{u"mpv"_s, u"--player-operation-mode=pseudo-gui"_s,
                                             u"--"_s, u"%p"_s}
                              << false;
    // mpv gets the same command line for adding as for playing, so the add also plays, and a
    // notice says so.
    QTest::newRow("mpv add plays and says so")
        << u"mpv"_s << Operation::AddFiles
        << QStringList{u"mpv"_s, u"--player-operation-mode=pseudo-gui"_s, u"--"_s, u"%p"_s} << true;
    // An unquoted setting with a space stays one program path.
    QTest::newRow("other program") << u"/opt/My Player/player"_s << Operation::PlayFiles
                                   << QStringList{u"/opt/My Player/player"_s, u"%p"_s} << false;
    // A quoted program path becomes one argument, and %f in the setting is replaced by the
    // playlist path in its place.
    QTest::newRow("command line with %f")
        << u"\"/opt/My Player/player\" --open %f --now"_s << Operation::PlayFiles
        << QStringList{u"/opt/My Player/player"_s, u"--open"_s, u"%p"_s, u"--now"_s} << false;
}

void TestPlayer::commandLines()
{
    QFETCH(QString, winamp);
    QFETCH(Operation, operation);
    QFETCH(QStringList, commandLine);
    QFETCH(bool, noticed);

    PlayerFixture fixture(winamp);
    // One file, so the file operations write a playlist and the path substitution below has
    // something to match.
    run(*fixture.module, operation, {u"/music/a.mp3"_s});
    QStringList expected = commandLine;
    expected.replaceInStrings(u"%p"_s, fixture.module->playlistPath());
    // An empty expected list means no launch at all, not one launch with no arguments.
    QCOMPARE(fixture.launches,
             expected.isEmpty() ? QList<QStringList>{} : QList<QStringList>{expected});
    // Only whether any notice was given is compared, not its text.
    QCOMPARE(!fixture.notices.isEmpty(), noticed);
}

void TestPlayer::playlistHoldsSelectionInOrderAndStays()
{
    PlayerFixture fixture(u"audacious"_s);
    const QStringList files{u"/music/b.mp3"_s, u"/music/a b.mp3"_s, u"/music/c.mp3"_s};
    fixture.module->PlayFiles(files);
    const QString playlist = fixture.module->playlistPath();
    // The playlist is winamp.m3u in the start directory given to the module.
    QCOMPARE(playlist, QDir(fixture.dir.path()).filePath(u"winamp.m3u"_s));
    QCOMPARE(fixture.launches.size(), 1);
    // Kept for the player to read whenever it gets to it.
    QCOMPARE(readAll(playlist), files.join(u'\n') + u'\n');

    // Adding rewrites the playlist with just the new selection; it does not append to the old one.
    fixture.module->AddFiles({u"/music/d.mp3"_s});
    QCOMPARE(readAll(playlist), u"/music/d.mp3\n"_s);
}

void TestPlayer::noSelectionSendsPlayOnly()
{
    PlayerFixture fixture(u"audacious"_s);
    // Empty selections send only the play command, once for each call, and write no playlist.
    fixture.module->PlayFiles({});
    fixture.module->AddFiles({});
    QCOMPARE(fixture.launches,
             (QList<QStringList>{{u"audacious"_s, u"-p"_s}, {u"audacious"_s, u"-p"_s}}));
    QVERIFY(!QFile::exists(fixture.module->playlistPath()));
}

void TestPlayer::unwritablePlaylistStartsNothing()
{
    PlayerFixture fixture(u"audacious"_s);
    // A directory at the playlist's path makes the write fail.
    QVERIFY(QDir().mkdir(fixture.module->playlistPath()));
    fixture.module->PlayFiles({u"/music/a.mp3"_s});
    QVERIFY(fixture.launches.isEmpty());
    const QStringList warnings = fixture.prompts.texts(RecordingPrompts::Kind::Warning);
    // Exactly one warning, and no program is started.
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().startsWith(u"Could not write the playlist "_s));
}

void TestPlayer::noPlayerIsSaidOnce()
{
    // Braces are needed here: with parentheses and QString(), the line would declare a function,
    // not a fixture.
    PlayerFixture fixture{QString()};
    fixture.module->Play();
    fixture.module->Next();
    fixture.module->PlayFiles({u"/music/a.mp3"_s});
    // Three uses with no player produce one notice, not one per use.
    QCOMPARE(fixture.notices.size(), 1);
    QVERIFY(fixture.notices.first().startsWith(u"No media player"_s));
    QVERIFY(fixture.launches.isEmpty());
}

void TestPlayer::settingChangeReachesNextUse()
{
    PlayerFixture fixture(u"audacious"_s);
    fixture.module->Stop();
    // The setting is read again at each use, so the second Stop goes to the new path.
    fixture.config.WriteString(ConfigKey::Winamp, u"/opt/audacious"_s);
    fixture.module->Stop();
    QCOMPARE(fixture.launches,
             (QList<QStringList>{{u"audacious"_s, u"-s"_s}, {u"/opt/audacious"_s, u"-s"_s}}));
}

void TestPlayer::fakeProgramReceivesPlaylist()
{
    QTemporaryDir bin;
    const QString record = bin.filePath(u"arguments"_s);
    const QString program = bin.filePath(u"audacious"_s);
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line to a .part file and then renames it, so the
    // record file appears only when complete.
    script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + record.toUtf8() +
                 ".part\"\nmv \"" + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    script.close();
    // Without the owner execute bit, the script cannot be started.
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

    // Launches are not recorded here, so the script is really run.
    PlayerFixture fixture(program, {}, false);
    fixture.module->AddFiles({u"/music/a.mp3"_s});
    // The program runs on its own, so the test polls for the record file for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    // "-e" is the audacious add option, followed by the playlist path.
    QCOMPARE(readAll(record), u"-e\n"_s + fixture.module->playlistPath() + u'\n');
}

void TestPlayer::mprisTransportVolumeAndFiles()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (the test runs under dbus-run-session)");
    FakeMpris fake(u"org.mpris.MediaPlayer2.tavolinfake"_s, true);
    QVERIFY(fake.isRegistered());

    QTemporaryDir dir;
    ConfigStore config(dir.filePath(u"Tavolin.ini"_s));
    RecordingPrompts prompts;
    // No options are given, so the module uses its own service lookup and launcher.
    PlayerModule module(config, prompts, dir.path());
    // The real lookup: the fake is the one MPRIS player on the private bus.
    QCOMPARE(MprisPlayer::FindService(QDBusConnection::sessionBus()),
             u"org.mpris.MediaPlayer2.tavolinfake"_s);

    module.Previous();
    module.Play();
    module.Pause();
    module.Stop();
    module.Next();
    module.setVolumePosition(50);
    module.setBalancePosition(0); // MPRIS has no balance: nothing is sent
    module.PlayFiles({u"/music/a.mp3"_s, u"/music/b.mp3"_s});
    module.AddFiles({u"/music/c d.mp3"_s});

    // MPRIS receives the playlist's file URI, fully encoded, rather than the selected files.
    const QString uri = QUrl::fromLocalFile(module.playlistPath()).toString(QUrl::FullyEncoded);
    const QStringList expected{
        u"Previous"_s,
        u"Play"_s,
        u"Pause"_s,
        u"Stop"_s,
        u"Next"_s,
        u"Volume 0.5020"_s,
        u"OpenUri "_s + uri,
        u"AddTrack "_s + uri + u" /org/mpris/MediaPlayer2/TrackList/NoTrack false"_s};
    // The calls reach the fake over the bus asynchronously, so the comparison is retried for up to
    // ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(fake.calls, expected, 10000);
}

void TestPlayer::mprisWithoutTrackListSaysSo()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (the test runs under dbus-run-session)");
    FakeMpris fake(u"org.mpris.MediaPlayer2.notracks"_s, false);
    QVERIFY(fake.isRegistered());

    // An empty program setting with the named service binds the module to MPRIS.
    PlayerFixture fixture(QString(), u"org.mpris.MediaPlayer2.notracks"_s);
    fixture.module->AddFiles({u"/music/a.mp3"_s});
    QTRY_COMPARE_WITH_TIMEOUT(fixture.notices.size(), 1, 10000);
    QVERIFY(fixture.notices.first().startsWith(u"notracks could not add to its playlist"_s));
    // Without a track list nothing is sent at all, not even OpenUri in its place.
    QVERIFY(fake.calls.isEmpty());
}

// AddTrack puts a track after the one it names, or at the start: additions go after the last
// track, or through vlc's own append.
void TestPlayer::mprisAddsAtTheEnd_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QStringList>("afterTracks");
    // The first addition to the empty list names NoTrack; the fake then holds track/1, which the
    // second addition names.
    QTest::newRow("empty list, then after the added track")
        << u"org.mpris.MediaPlayer2.tavolinfake"_s
        << QStringList{u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s,
                       u"/org/tavolin/fake/track/1"_s};
    // For vlc, every addition names the Append path, whatever the list holds.
    QTest::newRow("vlc appends") << u"org.mpris.MediaPlayer2.vlc"_s
                                 << QStringList{u"/org/mpris/MediaPlayer2/TrackList/Append"_s,
                                                u"/org/mpris/MediaPlayer2/TrackList/Append"_s};
}

void TestPlayer::mprisAddsAtTheEnd()
{
    QFETCH(QString, service);
    QFETCH(QStringList, afterTracks);
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (the test runs under dbus-run-session)");
    FakeMpris fake(service, true);
    QVERIFY(fake.isRegistered());

    PlayerFixture fixture(QString(), service);
    const QString uri =
        QUrl::fromLocalFile(fixture.module->playlistPath()).toString(QUrl::FullyEncoded);
    QStringList expected;
    // One AddFiles for each expected after-path; the wait after each lets the fake's track list
    // grow before the next addition is decided.
    for (const QString& after : std::as_const(afterTracks)) {
        fixture.module->AddFiles({u"/music/a.mp3"_s});
        expected.append(u"AddTrack "_s + uri + u' ' + after + u" false"_s);
        QTRY_COMPARE_WITH_TIMEOUT(fake.calls, expected, 10000);
    }
    QVERIFY(fixture.notices.isEmpty());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
