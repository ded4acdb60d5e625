// The settings dialog's rules against the program's real core: loading, the number fields,
// the reload flag, and saving with the announcements that connected servers receive.

#include "app/settingscontroller.h"
#include "chat/chatmodule.h"
#include "chat/commandinterpreter.h"
#include "config/configkeys.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets SettingsNumber be used as a QTest data column type.
Q_DECLARE_METATYPE(SettingsNumber)

namespace {

// A port that can be held while the one above it is free.
int holdablePort()
{
    // Up to 20 tries; 0 means no pair was found and the caller skips its test.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Listening on port 0 lets the system pick a free port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::AnyIPv4, 0))
            return 0;
        const int port = probe.serverPort();
        // The probe is closed before PortIsFree so that its own socket does not make the port look
        // taken.
        probe.close();
        // Checking port < 65535 keeps port + 1 within the valid range.
        if (port < 65535 && DataPortListener::PortIsFree(port, u"tcp"_s) &&
            DataPortListener::PortIsFree(port + 1, u"tcp"_s))
            return port;
    }
    return 0;
}

// Collects the payloads of every frame of the given type in the order they arrived, so a test can
// count the announcements of one kind.
QList<QByteArray> payloadsOf(const FakeServer& fake, quint32 type)
{
    QList<QByteArray> payloads;
    for (const Frame& frame : fake.frames(0)) {
        if (frame.type == type)
            payloads.append(frame.payload);
    }
    return payloads;
}

} // namespace

class TestSettings final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void floors_data();
    void floors();
    void keyFilter_data();
    void keyFilter();
    void downloadFolderSeparator_data();
    void downloadFolderSeparator();

    void freshStartShowsDefaults();
    void storedLineSpeedOutOfRangeWarnsAndLoadsTheRest();
    void reloadFlagFollowsCancelAndOk();
    void packetSizeFollowsDebugPanel();

    void saveWritesEveryKeyAndFlushReachesFile();
    void dataPortRefusedAboveLastPort();
    void dataPortChangeWithoutServersOnlyStores();
    void dataPortChangeMovesListenerAndTellsEveryServer();
    void lineSpeedAnnouncedOncePerSave();
    void flushFailureWarnsWithPath();
};

void TestSettings::floors_data()
{
    QTest::addColumn<SettingsNumber>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    // Below its floor a field is raised to that floor: 10 becomes 30 and 31 stays.
    QTest::newRow("connect 10") << SettingsNumber::ConnectTimeout << u"10"_s << u"30"_s;
    QTest::newRow("connect 31") << SettingsNumber::ConnectTimeout << u"31"_s << u"31"_s;
    QTest::newRow("packet 512") << SettingsNumber::PacketSize << u"512"_s << u"1024"_s;
    QTest::newRow("packet 1024") << SettingsNumber::PacketSize << u"1024"_s << u"1024"_s;
    QTest::newRow("reconnect 14") << SettingsNumber::ReconnectInterval << u"14"_s << u"15"_s;
    QTest::newRow("transfer 59") << SettingsNumber::TransferTimeout << u"59"_s << u"60"_s;
    // An empty transfer timeout counts as below the floor and becomes 60.
    QTest::newRow("transfer empty") << SettingsNumber::TransferTimeout << u""_s << u"60"_s;
    // Leading zeros go: "0061" is kept as 61.
    QTest::newRow("transfer 0061") << SettingsNumber::TransferTimeout << u"0061"_s << u"61"_s;
    QTest::newRow("no upper bound") << SettingsNumber::PacketSize << u"99999999"_s << u"99999999"_s;
    // The data port has no floor, and an empty data port stays empty.
    QTest::newRow("dataport has none") << SettingsNumber::Dataport << u"0"_s << u"0"_s;
    QTest::newRow("dataport empty") << SettingsNumber::Dataport << u""_s << u""_s;
}

void TestSettings::floors()
{
    QFETCH(SettingsNumber, field);
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QCOMPARE(SettingsController::ApplyFloor(field, typed), left);
}

void TestSettings::keyFilter_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    // Backspace (8) and tab (9) pass so that editing and moving between fields still work.
    QTest::newRow("backspace") << QChar(8) << true;
    QTest::newRow("tab") << QChar(9) << true;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("space") << QChar(u' ') << false;
    // A Unicode digit outside ASCII is refused; only 0 to 9 are accepted.
    QTest::newRow("arabic-indic digit") << QChar(0x0663) << false;
}

void TestSettings::keyFilter()
{
    QFETCH(QChar, key);
    QFETCH(bool, accepted);
    QCOMPARE(SettingsController::AcceptsKey(key), accepted);
}

void TestSettings::downloadFolderSeparator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    // A separator is added only when the path does not already end with one.
    QTest::newRow("without") << u"/home/ann/in"_s << u"/home/ann/in/"_s;
    QTest::newRow("with") << u"/home/ann/in/"_s << u"/home/ann/in/"_s;
    // Empty means the default folder, never the file system's root.
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestSettings::downloadFolderSeparator()
{
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QCOMPARE(SettingsController::DownloadFolderText(typed), left);
}

void TestSettings::freshStartShowsDefaults()
{
    Client client({}, {}, true);
    const SettingsValues values = client.core->settings().LoadSettings();
    QCOMPARE(values.version, u"Tavolin v0.2"_s);
    QCOMPARE(values.defaultPassword, u"wisp"_s);
    QCOMPARE(values.defaultDataport, u"6699"_s);
    QCOMPARE(values.defaultSpeed, 0);
    // The download folder defaults to Downloads inside the client's own folder.
    QCOMPARE(values.downloadDirectory, QDir(client.dir.path()).filePath(u"Downloads"_s));
    QCOMPARE(values.winamp, QString());
    QVERIFY(values.chatSwitchConnect);
    QVERIFY(!values.registerUponLogin);
    QVERIFY(!values.autoReconnect);
    QCOMPARE(values.reconnectInterval, u"15"_s);
    QVERIFY(values.transferSwitchDownload);
    QCOMPARE(values.connectTimeout, u"30"_s);
    QCOMPARE(values.transferTimeout, u"180"_s);
    QCOMPARE(values.packetSize, u"8192"_s);
    QVERIFY(values.retryFailedDownloads);
    // A fresh start shows no prompt at all.
    QVERIFY(client.prompts.calls.isEmpty());
}

void TestSettings::storedLineSpeedOutOfRangeWarnsAndLoadsTheRest()
{
    // The line-speed list has 11 entries, 0 to 10, so a stored 11 is out of range.
    Client client({}, {{u"default_speed"_s, u"11"_s},
                       {u"winamp"_s, u"/usr/bin/vlc"_s},
                       {u"packet_size"_s, u"4096"_s}});
    const SettingsValues values = client.core->settings().LoadSettings();
    // The warning shows the ini path with the platform's native separators.
    const QString path = QDir::toNativeSeparators(client.dir.filePath(u"Tavolin.ini"_s));
    QCOMPARE(client.prompts.texts(RecordingPrompts::Kind::Warning),
             QStringList{u"File access error: "_s + path});
    // The speed that was refused falls back to 0.
    QCOMPARE(values.defaultSpeed, 0);
    // The fields after the line speed are loaded, so that OK cannot empty them.
    QCOMPARE(values.winamp, u"/usr/bin/vlc"_s);
    QCOMPARE(values.packetSize, u"4096"_s);
}

void TestSettings::reloadFlagFollowsCancelAndOk()
{
    Client client({});
    SettingsController& settings = client.core->settings();
    // takeReload returns the flag and clears it: true the first time, false right after.
    QVERIFY(settings.takeReload());
    QVERIFY(!settings.takeReload());

    SettingsValues edited = settings.LoadSettings();
    edited.defaultNickname = u"cancelled"_s;
    settings.cancel();
    // Cancel sets the flag again, so the next show reloads the stored values and the cancelled
    // nickname is lost.
    QVERIFY(settings.takeReload());
    QCOMPARE(settings.LoadSettings().defaultNickname, u"anon"_s);

    edited.defaultNickname = u"kept"_s;
    QVERIFY(settings.accept(edited));
    // OK leaves the flag clear, so the next show keeps what the dialog holds.
    QVERIFY(!settings.takeReload());
    QCOMPARE(settings.LoadSettings().defaultNickname, u"kept"_s);
}

void TestSettings::packetSizeFollowsDebugPanel()
{
    Client client({});
    SettingsController& settings = client.core->settings();
    QVERIFY(settings.packetSizeVisible());
    QSignalSpy hidden(&settings, &SettingsController::packetSizeVisibilityChanged);
    // KILLDEBUG hides the packet size, and the signal fires once, carrying false.
    client.core->chat().commands().RunCommand(0, u"KILLDEBUG"_s, {});
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(hidden.at(0).at(0).toBool(), false);
    QVERIFY(!settings.packetSizeVisible());
}

void TestSettings::saveWritesEveryKeyAndFlushReachesFile()
{
    Client client({});
    SettingsController& settings = client.core->settings();
    SettingsValues values = settings.LoadSettings();
    values.version = u"v9"_s;
    values.defaultNickname = u"ann"_s;
    values.defaultPassword = u"secret"_s;
    values.defaultDataport = u"7000"_s;
    values.defaultSpeed = 10;
    values.downloadDirectory = u"/srv/in/"_s;
    values.winamp = u"audacious"_s;
    values.chatSwitchConnect = false;
    values.registerUponLogin = true;
    values.autoReconnect = true;
    values.reconnectInterval = u"20"_s;
    values.transferSwitchDownload = false;
    values.connectTimeout = u"10"_s; // still in its field when OK was pressed
    values.transferTimeout = u"90"_s;
    values.packetSize = u"2048"_s;
    values.retryFailedDownloads = false;
    QVERIFY(settings.accept(values));

    // A separate store reads the file itself, so these checks show that the values reached the
    // disk.
    ConfigStore reread(client.dir.filePath(u"Tavolin.ini"_s));
    QCOMPARE(reread.ReadString(ConfigKey::Version, {}), u"v9"_s);
    QCOMPARE(reread.ReadString(ConfigKey::DefaultNickname, {}), u"ann"_s);
    QCOMPARE(reread.ReadString(ConfigKey::DefaultPassword, {}), u"secret"_s);
    QCOMPARE(reread.ReadInteger(ConfigKey::DefaultDataport, -1), 7000);
    QCOMPARE(reread.ReadInteger(ConfigKey::DefaultSpeed, -1), 10);
    QCOMPARE(reread.ReadString(ConfigKey::DownloadDirectory, {}), u"/srv/in/"_s);
    QCOMPARE(reread.ReadString(ConfigKey::Winamp, {}), u"audacious"_s);
    QCOMPARE(reread.ReadBool(ConfigKey::ChatSwitchConnect, true), false);
    QCOMPARE(reread.ReadBool(ConfigKey::RegisterUponLogin, false), true);
    QCOMPARE(reread.ReadBool(ConfigKey::AutoReconnect, false), true);
    QCOMPARE(reread.ReadInteger(ConfigKey::ReconnectInterval, -1), 20);
    QCOMPARE(reread.ReadBool(ConfigKey::TransferSwitchDownload, true), false);
    // The floor is applied on save, so the 10 typed is stored as 30.
    QCOMPARE(reread.ReadInteger(ConfigKey::ConnectTimeout, -1), 30);
    QCOMPARE(reread.ReadInteger(ConfigKey::TransferTimeout, -1), 90);
    QCOMPARE(reread.ReadInteger(ConfigKey::PacketSize, -1), 2048);
    QCOMPARE(reread.ReadBool(ConfigKey::RetryFailedDownloads, true), false);
}

void TestSettings::dataPortRefusedAboveLastPort()
{
    Client client({});
    SettingsController& settings = client.core->settings();
    SettingsValues values = settings.LoadSettings();
    values.defaultDataport = u"70000"_s;
    values.defaultNickname = u"changed"_s;
    // 70000 is above 65535, so accept refuses the whole set.
    QVERIFY(!settings.accept(values));
    QCOMPARE(client.prompts.texts(RecordingPrompts::Kind::Warning),
             QStringList{u"The data port must be a number from 0 to 65535."_s});
    // The nickname changed together with the refused port was not written either.
    QCOMPARE(client.config->ReadString(ConfigKey::DefaultNickname, {}), QString());
    QCOMPARE(client.config->ReadInteger(ConfigKey::DefaultDataport, -1), 0);
}

void TestSettings::dataPortChangeWithoutServersOnlyStores()
{
    Client client({});
    SettingsValues values = client.core->settings().LoadSettings();
    values.defaultDataport = u"6800"_s;
    // With no server connected, saving only stores the port.
    QVERIFY(client.core->settings().SaveSettings(values));
    QCOMPARE(client.config->ReadInteger(ConfigKey::DefaultDataport, -1), 6800);
    // The listener is neither started nor bound.
    QVERIFY(!client.listener->isActive());
    QVERIFY(!client.listener->isBound());
}

void TestSettings::dataPortChangeMovesListenerAndTellsEveryServer()
{
    // Finds a port that the test can hold busy while the port above it is still free.
    const int port = holdablePort();
    if (port == 0)
        QSKIP("no port with a free neighbour to hold");
    FakeServer first;
    FakeServer second;
    Client client({ServerSetup(first.port()), ServerSetup(second.port())});
    QVERIFY(client.connectAndLogin(first, 0));
    QVERIFY(client.connectAndLogin(second, 1));

    QTcpServer holder;
    // While the typed port is busy, the listener has to move to the next one.
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, quint16(port)));
    SettingsValues values = client.core->settings().LoadSettings();
    values.defaultDataport = QString::number(port);
    QVERIFY(client.core->settings().SaveSettings(values));

    const QByteArray moved = QByteArray::number(port + 1);
    for (FakeServer* fake : {&first, &second}) {
        // Every connected server gets a type-703 frame whose payload is the port actually bound.
        const std::optional<Frame> told = fake->waitForFrame(703);
        QVERIFY(told);
        QCOMPARE(told->payload, moved);
    }
    QVERIFY(client.listener->isActive());
    QCOMPARE(client.listener->boundPort(), port + 1);
    // The number typed is what is stored; the moved port is what the servers were told.
    QCOMPARE(client.config->ReadInteger(ConfigKey::DefaultDataport, -1), port);
}

void TestSettings::lineSpeedAnnouncedOncePerSave()
{
    FakeServer first;
    FakeServer second;
    Client client({ServerSetup(first.port()), ServerSetup(second.port())});
    QVERIFY(client.connectAndLogin(first, 0));
    QVERIFY(client.connectAndLogin(second, 1));

    SettingsController& settings = client.core->settings();
    SettingsValues values = settings.LoadSettings();
    values.defaultSpeed = 8;
    // The first save announces speed 8 to every server.
    QVERIFY(settings.SaveSettings(values));
    QVERIFY(settings.SaveSettings(values)); // unchanged now: nothing more is sent
    values.defaultSpeed = 10;
    QVERIFY(settings.SaveSettings(values));
    QVERIFY(first.waitForSent(0));
    // Only "8" and "10" arrive, so the repeated save of 8 sent nothing.
    QTRY_COMPARE(payloadsOf(first, 700), (QList<QByteArray>{"8", "10"}));
    QTRY_COMPARE(payloadsOf(second, 700), (QList<QByteArray>{"8", "10"}));
    // The data port did not change, so no server hears of it.
    QVERIFY(payloadsOf(first, 703).isEmpty());
}

void TestSettings::flushFailureWarnsWithPath()
{
    Client client({});
    const QString path = client.dir.filePath(u"Tavolin.ini"_s);
    // A folder where the file should be: no file can replace it.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    // Cancel writes the store back to disk, and the folder in the file's place makes that write
    // fail, which brings up the warning.
    client.core->settings().cancel();
    QCOMPARE(client.prompts.texts(RecordingPrompts::Kind::Warning),
             QStringList{u"File access error: "_s + QDir::toNativeSeparators(path)});
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
