/*
 * Keeps one TServer record per server index and drives each through connect, disconnect, reconnect
 * countdown and release, writing every step into the server's row in ServerListModel. Each record
 * has one timer whose mode chooses what onTimerFired does: a connect time-out, a one-second
 * countdown tick, or a release deferred past the current event. A record's failed signal leads
 * into DisconnectServer, which either starts a countdown that ends in ConnectServer again or arms
 * the deferred release. A record must exist before ConnectServer is called, and whole frames leave
 * through onFrame to the installed handler together with the record's layout.
 */
#include "protocol/servers.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/debuglog.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/serverlistmodel.h"
#include "protocol/wireformat.h"
#include "protocol/wiretext.h"

#include <limits>

using namespace Qt::StringLiterals;

TServers::TServers(ServerListModel& serverList, ConfigStore& config, DebugLog& debugLog,
                   QObject* parent)
    : QObject(parent)
    , m_serverList(serverList)
    , m_config(config)
    , m_debugLog(debugLog)
{
}

TServers::~TServers()
{
    // Records are children; deleting them closes their sockets without any report.
    for (TServer* record : std::as_const(m_records))
        record->stop();
}

TServer* TServers::FindServer(int serverIndex) const
{
    // A linear search is enough because CreateServerRecord never adds a second record for an index
    // that already has one.
    for (TServer* record : m_records) {
        if (record->serverIndex() == serverIndex)
            return record;
    }
    return nullptr;
}

TServer* TServers::CreateServerRecord(int serverIndex)
{
    if (TServer* existing = FindServer(serverIndex))
        return existing;
    auto* record = new TServer(serverIndex, this);
    // The lambdas capture the record pointer; ReleaseServerRecord disconnects them from this
    // object before the record is deleted, so none of them runs on a freed record.
    connect(record, &TServer::connected, this,
            [this, record] { Q_EMIT connectionOpened(record->serverIndex()); });
    connect(record, &TServer::failed, this,
            [this, record](const QString& reason) { DisconnectServer(record, reason); });
    connect(record, &TServer::timerFired, this,
            [this, record](TServer::TimerMode mode) { onTimerFired(record, int(mode)); });
    record->setFrameHandler([this](TServer* from, const Frame& frame) { onFrame(from, frame); });
    m_records.append(record);
    return record;
}

void TServers::ReleaseServerRecord(int serverIndex)
{
    TServer* record = FindServer(serverIndex);
    if (!record)
        return;
    // The row may already be gone, as when disconnectAndRelease is called for a row being removed,
    // so its cells are cleared only while it exists.
    if (m_serverList.hasServer(serverIndex)) {
        // The Status keeps the last reason.
        m_serverList.setRowColour(serverIndex, ServerListModel::RowColour::Default);
        m_serverList.setCell(serverIndex, ServerListModel::UsersColumn, {});
        m_serverList.setCell(serverIndex, ServerListModel::FilesColumn, {});
        m_serverList.setCell(serverIndex, ServerListModel::GbytesColumn, {});
    }
    // The record leaves the list before the signals go out, so FindServer no longer finds it and
    // lastRecordReleased sees an empty list.
    m_records.removeOne(record);
    record->stop();
    record->disarmTimer();
    record->disconnect(this);
    // Later, not now: the release may come from inside one of the record's own signals.
    record->deleteLater();
    Q_EMIT recordReleased(serverIndex);
    if (m_records.isEmpty())
        Q_EMIT lastRecordReleased();
}

int TServers::connectTimeoutMs() const
{
    const qint64 seconds =
        m_config.ReadInteger(ConfigKey::ConnectTimeout, ConfigDefault::ConnectTimeout);
    // For example, connect_timeout 10 gives 10000 ms, which is raised to the 30000 floor; 60 gives
    // 60000; a zero or negative value gives the floor, and a very large one stops at the int
    // maximum.
    const qint64 ms = qBound(qint64(m_minimumConnectTimeoutMs), seconds * 1000,
                             qint64(std::numeric_limits<int>::max()));
    return int(ms);
}

void TServers::ConnectServer(TServer* record)
{
    if (!record)
        return;
    const int index = record->serverIndex();
    m_serverList.setRowColour(index, ServerListModel::RowColour::Olive);
    m_serverList.setServerState(index, ServerState::Connecting);

    const QString host = m_serverList.cell(index, ServerListModel::ServerColumn).trimmed();
    bool numeric = false;
    // The port's range is not checked here; connectByUser refuses ports outside 1 to 65535 before
    // it calls this.
    int port = m_serverList.cell(index, ServerListModel::PortColumn).trimmed().toInt(&numeric);
    if (!numeric)
        port = -1; // a hand-edited servers.dat: fails as InvalidPortReason
    // The framing follows the row's group: a server under the first protocol group reads
    // 16-bit-word frames, and any other reads 32-bit ones.
    const FrameReader::Layout layout = m_serverList.isUnderFirstProtocolGroup(index)
                                           ? FrameReader::Layout::Word16
                                           : FrameReader::Layout::Int32;

    // Covers the TCP connect and the login; the login acknowledgement disarms it.
    record->armTimer(TServer::TimerMode::ConnectTimeout, connectTimeoutMs());
    record->open(host, port, layout);
}

void TServers::DisconnectServer(TServer* record, const QString& reason)
{
    if (!record)
        return;
    const int index = record->serverIndex();
    // This check makes a second call do nothing, for instance a failed signal arriving after the
    // user has already disconnected.
    if (m_serverList.serverState(index) == ServerState::NotConnected)
        return; // already ending

    record->disarmTimer();
    record->stop();
    Q_EMIT connectionStopping(index, reason);
    // "Not connected" is the user's own disconnect, whoever passes it.
    const bool usersDisconnect = reason == StatusNotConnected;
    m_serverList.setServerState(
        index, usersDisconnect ? ServerState::NotConnected : ServerState::Ended, reason);

    // Only a disconnect that the user did not ask for can start a countdown, and only while
    // auto-reconnect is on.
    const bool reconnect = !usersDisconnect && m_config.ReadBool(ConfigKey::AutoReconnect,
                                                                 ConfigDefault::AutoReconnect);
    if (reconnect) {
        // An interval below 1 would count past zero; one second is the shortest wait.
        const int seconds =
            qMax(1, m_config.ReadInteger(ConfigKey::ReconnectInterval, DefaultReconnectInterval));
        record->setCountdown(reason, seconds);
        m_serverList.setRowColour(index, ServerListModel::RowColour::Red);
        m_serverList.setServerState(index, ServerState::CountingDown, reason, seconds);
        record->armTimer(TServer::TimerMode::ReconnectTick, m_reconnectTickMs);
    } else {
        // Released right after the current event, never inside it.
        record->armTimer(TServer::TimerMode::DeferredRelease, 1);
    }
}

void TServers::onTimerFired(TServer* record, int mode)
{
    const int index = record->serverIndex();
    switch (TServer::TimerMode(mode)) {
    case TServer::TimerMode::ConnectTimeout:
        // The timer is disarmed first so the time-out cannot fire again; DisconnectServer then
        // re-arms it for a countdown or a release.
        record->disarmTimer();
        DisconnectServer(record, TimedOutReason.toString());
        break;
    case TServer::TimerMode::ReconnectTick: {
        if (!m_serverList.hasServer(index)) {
            // The row is gone: nothing to count down in, and nothing to reconnect.
            record->disarmTimer();
            ReleaseServerRecord(index);
            break;
        }
        // Worked example: with 3 seconds left, the ticks show 2, 1 and 0, and the tick that finds
        // 1 reconnects; ConnectServer then re-arms the same timer as the connect time-out.
        const int seconds = record->countdownSeconds();
        record->setCountdownSeconds(seconds - 1);
        m_serverList.setServerState(index, ServerState::CountingDown, record->countdownReason(),
                                    seconds - 1);
        if (seconds <= 1) {
            record->disarmTimer();
            ConnectServer(record);
        }
        break;
    }
    case TServer::TimerMode::DeferredRelease:
        record->disarmTimer();
        ReleaseServerRecord(index);
        break;
    case TServer::TimerMode::Idle:
        break;
    }
}

bool TServers::isBusy(int serverIndex) const
{
    return m_serverList.isBusy(serverIndex);
}

bool TServers::isCountingDown(int serverIndex) const
{
    const TServer* record = FindServer(serverIndex);
    // A record that is waiting for its deferred release also has an armed timer, so the mode has
    // to be checked as well.
    return record && record->isTimerArmed() &&
           record->timerMode() == TServer::TimerMode::ReconnectTick;
}

void TServers::connectByUser(int serverIndex)
{
    if (!m_serverList.hasServer(serverIndex) || isBusy(serverIndex))
        return;
    bool numeric = false;
    const int port =
        m_serverList.cell(serverIndex, ServerListModel::PortColumn).trimmed().toInt(&numeric);
    if (!numeric || port < 1 || port > 65535) {
        // A hand-edited servers.dat: there is nothing to connect to, and no record is kept
        // (a countdown that was running for the server ends here).
        disconnectAndRelease(serverIndex);
        m_serverList.setServerState(serverIndex, ServerState::Ended, InvalidPortReason.toString());
        return;
    }
    // A record that exists is counting down or about to be released: it is reused, and
    // ConnectServer re-arms its timer for the connect time-out, which ends either.
    TServer* record = FindServer(serverIndex);
    if (!record)
        record = CreateServerRecord(serverIndex);
    ConnectServer(record);
}

void TServers::disconnectByUser(int serverIndex)
{
    DisconnectServer(FindServer(serverIndex), StatusNotConnected.toString());
}

void TServers::disconnectAndRelease(int serverIndex)
{
    DisconnectServer(FindServer(serverIndex), StatusNotConnected.toString());
    // DisconnectServer arms a deferred release; releasing at once disarms that timer, so the
    // record goes before the row does.
    ReleaseServerRecord(serverIndex);
}

void TServers::SendToServer(int serverIndex, int messageType, const QByteArrayList& fields)
{
    const QByteArray payload = JoinFields(fields);
    // The type is cut to 16 bits, and the debug line records the payload and its size rather than
    // the whole frame.
    const auto type = quint16(messageType);
    m_debugLog.add(DebugLog::Direction::Outgoing, serverIndex, payload.size(), type, payload);

    writeFrame(serverIndex, BuildFrame(type, payload));
}

void TServers::SendToServer32(int serverIndex, quint32 code, const QByteArrayList& fields)
{
    QByteArray payload;
    // Only the login code builds a payload, from the first two fields, where a missing field reads
    // as empty; every other code sends an empty payload.
    if (code == MessageType32::Login)
        payload = BuildLogin32Payload(fields.value(0), fields.value(1));
    const QByteArray frame = BuildFrame32(code, payload);
    m_debugLog.add(DebugLog::Direction::Outgoing, serverIndex, frame.size(), code, frame);
    writeFrame(serverIndex, frame);
}

void TServers::writeFrame(int serverIndex, const QByteArray& frame)
{
    // Without a record the frame is dropped silently.
    if (TServer* record = FindServer(serverIndex))
        record->writeFrame(frame);
}

void TServers::onFrame(TServer* record, const Frame& frame)
{
    // When no handler is installed, incoming frames are dropped. The layout goes along so that the
    // handler reads the frame with the framing its connection uses.
    if (m_frameHandler)
        m_frameHandler(record->serverIndex(), record->layout(), frame);
}
