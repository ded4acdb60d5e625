/*
 * Carries the settings dialog's rules between the dialog and the configuration store. LoadSettings
 * reads every value and turns the number fields into text. accept runs SaveSettings, which parses
 * and floors the number fields in checkNumbers, announces a changed data port or line speed to
 * each server record, and only then writes every value; Flush then writes the store to its file.
 * cancel arms the reload flag, which takeReload later reads and clears. The static helpers filter
 * keys and rewrite a field's text when focus leaves it, and keep no state of their own.
 */
#include "app/settingscontroller.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "config/fixedtables.h"
#include "config/userprompts.h"
#include "protocol/connectionmodule.h"
#include "protocol/debuglog.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "transfers/dataportlistener.h"
#include "transfers/transfersmodule.h"

#include <QDir>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Fallbacks passed to the store when reading the reconnect interval and the transfer timeout; the
// reconnect value equals that field's floor in Floor.
constexpr int ReconnectIntervalDefault = 15;
constexpr int TransferTimeoutDefault = 180;
constexpr int LastPort = 65535;

// Digits only, and small enough for an int; nothing otherwise.
std::optional<int> ParseNumber(const QString& text)
{
    // More than ten digits can never fit an int, so longer text is refused before any conversion;
    // a sign, a space or empty text fails too.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Ten digits can still exceed an int: "2147483648" converts to a qint64 and is refused here,
    // while "2147483647" passes. Leading zeros do no harm, so "0080" gives 80.
    const qint64 value = text.toLongLong();
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

SettingsController::SettingsController(ConnectionModule& connection, TransfersModule& transfers,
                                       QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_transfers(transfers)
{
}

// Reads and clears in one step, so only the first show after arming reloads the controls; later
// shows keep what the user typed.
bool SettingsController::takeReload()
{
    const bool armed = m_reloadArmed;
    m_reloadArmed = false;
    return armed;
}

bool SettingsController::packetSizeVisible() const
{
    // Asked on every call rather than cached, so it follows the debug log's current state;
    // debugPanelRemoved emits false without consulting the log.
    return m_connection.debugLog().isEnabled();
}

void SettingsController::debugPanelRemoved()
{
    Q_EMIT packetSizeVisibilityChanged(false);
}

QString SettingsController::defaultDownloadDirectory() const
{
    return QDir(m_connection.startDirectory())
        .filePath(QLatin1StringView(TransfersModule::DefaultDownloadFolderName));
}

SettingsValues SettingsController::LoadSettings()
{
    const ConfigStore& config = m_connection.config();
    SettingsValues values;
    values.version = config.ReadString(ConfigKey::Version, ConfigDefault::Version);
    values.defaultNickname =
        config.ReadString(ConfigKey::DefaultNickname, ConfigDefault::DefaultNickname);
    values.defaultPassword =
        config.ReadString(ConfigKey::DefaultPassword, ConfigDefault::DefaultPassword);
    values.defaultDataport = QString::number(
        config.ReadInteger(ConfigKey::DefaultDataport, ConfigDefault::DefaultDataport));
    // A speed outside the list cannot be shown, so it is reported with the store's path and
    // replaced by 0, and loading goes on with the remaining keys.
    const int speed = config.ReadInteger(ConfigKey::DefaultSpeed, ConfigDefault::DefaultSpeed);
    if (speed < 0 || speed >= LineSpeedCount) {
        m_connection.prompts().warning(u"File access error: "_s +
                                       QDir::toNativeSeparators(config.FilePath()));
        values.defaultSpeed = 0;
    } else {
        values.defaultSpeed = speed;
    }
    values.downloadDirectory =
        config.ReadString(ConfigKey::DownloadDirectory, defaultDownloadDirectory());
    values.winamp = config.ReadString(ConfigKey::Winamp, ConfigDefault::Winamp);
    values.chatSwitchConnect =
        config.ReadBool(ConfigKey::ChatSwitchConnect, ConfigDefault::ChatSwitchConnect);
    values.registerUponLogin =
        config.ReadBool(ConfigKey::RegisterUponLogin, ConfigDefault::RegisterUponLogin);
    values.autoReconnect = config.ReadBool(ConfigKey::AutoReconnect, ConfigDefault::AutoReconnect);
    values.reconnectInterval =
        QString::number(config.ReadInteger(ConfigKey::ReconnectInterval, ReconnectIntervalDefault));
    values.transferSwitchDownload =
        config.ReadBool(ConfigKey::TransferSwitchDownload, ConfigDefault::TransferSwitchDownload);
    values.connectTimeout = QString::number(
        config.ReadInteger(ConfigKey::ConnectTimeout, ConfigDefault::ConnectTimeout));
    values.transferTimeout =
        QString::number(config.ReadInteger(ConfigKey::TransferTimeout, TransferTimeoutDefault));
    values.packetSize =
        QString::number(config.ReadInteger(ConfigKey::PacketSize, ConfigDefault::PacketSize));
    values.retryFailedDownloads =
        config.ReadBool(ConfigKey::RetryFailedDownloads, ConfigDefault::RetryFailedDownloads);
    return values;
}

std::optional<SettingsController::Numbers>
SettingsController::checkNumbers(const SettingsValues& values)
{
    UserPrompts& prompts = m_connection.prompts();
    const std::optional<int> dataport = ParseNumber(values.defaultDataport);
    // The data port is checked before the other fields and has no floor: 0 and 65535 are accepted,
    // while 65536 or an empty field is refused.
    if (!dataport || *dataport > LastPort) {
        prompts.warning(u"The data port must be a number from 0 to 65535."_s);
        return std::nullopt;
    }
    Numbers numbers;
    numbers.dataport = *dataport;
    // Each entry binds a field's text and the Numbers member it fills by reference, so assigning
    // field.out writes straight into numbers.
    const struct {
        SettingsNumber field;
        const QString& text;
        int& out;
    } fields[] = {
        {SettingsNumber::ReconnectInterval, values.reconnectInterval, numbers.reconnectInterval},
        {SettingsNumber::ConnectTimeout, values.connectTimeout, numbers.connectTimeout},
        {SettingsNumber::TransferTimeout, values.transferTimeout, numbers.transferTimeout},
        {SettingsNumber::PacketSize, values.packetSize, numbers.packetSize},
    };
    // Each text passes through ApplyFloor first, so an empty connect timeout and "5" both become
    // "30". Only text that still fails to parse is refused, and the first such field ends the loop
    // with its caption in the warning.
    for (const auto& field : fields) {
        // The floor holds also for a field that still has focus when OK is pressed.
        const std::optional<int> number = ParseNumber(ApplyFloor(field.field, field.text));
        if (!number) {
            prompts.warning(u"The number in \""_s + FieldCaption(field.field) +
                            u"\" is too large."_s);
            return std::nullopt;
        }
        field.out = *number;
    }
    return numbers;
}

bool SettingsController::SaveSettings(const SettingsValues& values)
{
    const std::optional<Numbers> numbers = checkNumbers(values);
    if (!numbers)
        return false;
    const ConfigStore& config = m_connection.config();
    // Announcements go out only while at least one server record exists; with none, the values are
    // only written.
    const bool anyRecord = m_connection.servers().ServerCount() > 0;
    // Compared with the value still in the store, which is why announcing comes before
    // writeValues; writing first would make every comparison equal, and nothing would be
    // announced.
    if (anyRecord && config.ReadInteger(ConfigKey::DefaultDataport,
                                        ConfigDefault::DefaultDataport) != numbers->dataport)
        announceDataPort(numbers->dataport);
    // Clamped into the list, so -1 is stored as 0; the clamped value is the one both announced and
    // written.
    const int speed = std::clamp(values.defaultSpeed, 0, LineSpeedCount - 1);
    if (anyRecord &&
        config.ReadInteger(ConfigKey::DefaultSpeed, ConfigDefault::DefaultSpeed) != speed)
        announceLineSpeed(speed);
    SettingsValues stored = values;
    stored.defaultSpeed = speed;
    writeValues(stored, *numbers);
    return true;
}

void SettingsController::announceDataPort(int port)
{
    DataPortListener& listener = m_transfers.dataPort();
    // Listening stops before the port changes, and every record is told the listener's port as it
    // stands after ChooseDataPort, not the number requested.
    listener.SetListening(false);
    listener.ChooseDataPort(port);
    TServers& servers = m_connection.servers();
    const QByteArray moved = QByteArray::number(listener.port());
    for (const TServer* record : servers.records())
        servers.SendToServer(record->serverIndex(), MessageType::SetOwnDataPort, {moved});
    // With port 0 the listener is left not listening after the announcement. Otherwise it listens
    // again, or it is activated if it was inactive.
    if (port == 0)
        return;
    if (listener.isActive())
        listener.SetListening(true);
    else
        listener.setActive(true);
}

void SettingsController::announceLineSpeed(int code)
{
    TServers& servers = m_connection.servers();
    const QByteArray field = QByteArray::number(code);
    for (const TServer* record : servers.records())
        servers.SendToServer(record->serverIndex(), MessageType::SetOwnLineSpeed, {field});
}

void SettingsController::writeValues(const SettingsValues& values, const Numbers& numbers)
{
    // Every key is written, changed or not; the numbers come from the parsed Numbers, and
    // everything else comes from values as given.
    ConfigStore& config = m_connection.config();
    config.WriteString(ConfigKey::Version, values.version);
    config.WriteString(ConfigKey::DefaultNickname, values.defaultNickname);
    config.WriteString(ConfigKey::DefaultPassword, values.defaultPassword);
    config.WriteInteger(ConfigKey::DefaultDataport, numbers.dataport);
    config.WriteInteger(ConfigKey::DefaultSpeed, values.defaultSpeed);
    config.WriteString(ConfigKey::DownloadDirectory, values.downloadDirectory);
    config.WriteString(ConfigKey::Winamp, values.winamp);
    config.WriteBool(ConfigKey::ChatSwitchConnect, values.chatSwitchConnect);
    config.WriteBool(ConfigKey::RegisterUponLogin, values.registerUponLogin);
    config.WriteBool(ConfigKey::AutoReconnect, values.autoReconnect);
    config.WriteInteger(ConfigKey::ReconnectInterval, numbers.reconnectInterval);
    config.WriteBool(ConfigKey::TransferSwitchDownload, values.transferSwitchDownload);
    config.WriteInteger(ConfigKey::ConnectTimeout, numbers.connectTimeout);
    config.WriteInteger(ConfigKey::TransferTimeout, numbers.transferTimeout);
    config.WriteInteger(ConfigKey::PacketSize, numbers.packetSize);
    config.WriteBool(ConfigKey::RetryFailedDownloads, values.retryFailedDownloads);
}

bool SettingsController::Flush()
{
    ConfigStore& config = m_connection.config();
    if (config.Flush())
        return true;
    m_connection.prompts().warning(u"File access error: "_s +
                                   QDir::toNativeSeparators(config.FilePath()));
    return false;
}

bool SettingsController::accept(const SettingsValues& values)
{
    // A refused value returns before the flush, so the file keeps its previous content.
    if (!SaveSettings(values))
        return false;
    // A failed flush shows its warning inside Flush but does not change the result: once the
    // values are saved, the dialog may close.
    Flush();
    return true;
}

void SettingsController::cancel()
{
    // Arming the reload makes the next show discard the edits made before Cancel; the flush still
    // runs because every close writes the store.
    m_reloadArmed = true;
    Flush();
}

bool SettingsController::AcceptsKey(QChar character)
{
    // Character codes 8 and 9 are backspace and tab, so editing and moving between fields still
    // work.
    return (character >= u'0' && character <= u'9') || character == QChar(8) ||
           character == QChar(9);
}

int SettingsController::Floor(SettingsNumber field)
{
    switch (field) {
    case SettingsNumber::ConnectTimeout:
        return 30;
    case SettingsNumber::ReconnectInterval:
        return 15;
    case SettingsNumber::TransferTimeout:
        return 60;
    case SettingsNumber::PacketSize:
        return 1024;
    case SettingsNumber::Dataport:
        break;
    }
    return 0;
}

QString SettingsController::ApplyFloor(SettingsNumber field, const QString& text)
{
    if (field == SettingsNumber::Dataport)
        return text;
    const int floor = Floor(field);
    const std::optional<int> number = ParseNumber(text);
    // Text that is not a number at all (too long for an int) is left for the save to refuse.
    if (!text.isEmpty() && !number)
        return text;
    // Empty text is below every floor. For example, "12" in the connect timeout becomes "30",
    // while "045" becomes "45" because the number is written back without leading zeros.
    if (!number || *number < floor)
        return QString::number(floor);
    return QString::number(*number);
}

QString SettingsController::DownloadFolderText(const QString& text)
{
    // Empty text stays empty so that it keeps meaning the default folder; "dl" becomes "dl/", and
    // "dl/" stays as it is.
    if (text.isEmpty() || text.endsWith(u'/'))
        return text;
    return text + u'/';
}

QString SettingsController::FieldCaption(SettingsNumber field)
{
    switch (field) {
    case SettingsNumber::Dataport:
        return u"Default Dataport"_s;
    case SettingsNumber::ReconnectInterval:
        return u"Reconnect after"_s;
    case SettingsNumber::ConnectTimeout:
        return u"Connection timeout:"_s;
    case SettingsNumber::TransferTimeout:
        return u"Transfer timeout:"_s;
    case SettingsNumber::PacketSize:
        return u"Packet size:"_s;
    }
    return {};
}
