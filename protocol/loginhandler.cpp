/*
 * Hooks the login onto the registry and the dispatcher. When a connection opens, StartLogin
 * settles the credentials and sends one of three opening messages; the server's answers come back
 * through the handlers registered here. Two sets keep per-connection state: one from a register
 * check (7) until its first 8, and one from the acknowledgement on, which mutes 9 and 10. Handlers
 * look records up by index and return early when none is found.
 */
#include "protocol/loginhandler.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "config/userprompts.h"
#include "protocol/dataport.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/statuspanels.h"
#include "protocol/wireformat.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

LoginHandler::LoginHandler(TServers& servers, MessageDispatcher& dispatcher,
                           StatusPanels& statusPanels, UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_statusPanels(statusPanels)
    , m_prompts(prompts)
{
    // Each opened connection triggers StartLogin with its index.
    connect(&m_servers, &TServers::connectionOpened, this, &LoginHandler::StartLogin);

    using namespace MessageType;
    dispatcher.registerHandler(
        Error, MessageShape::whole(),
        [this](int index, const MessageInput& in) { HandleServerError(index, in.text); });
    dispatcher.registerHandler(
        LoginAck, MessageShape::whole(),
        [this](int index, const MessageInput& in) { HandleLoginAck(index, in.text); });
    dispatcher.registerHandler(
        NicknameFree, MessageShape::none(),
        [this](int index, const MessageInput&) { HandleNicknameFree(index); });
    // 9 and 10 end the connection only before the login is acknowledged; afterwards they are
    // ignored.
    dispatcher.registerHandler(NicknameRegistered, MessageShape::none(),
                               [this](int index, const MessageInput&) {
                                   if (!m_loggedIn.contains(index))
                                       disconnectWith(index, AlreadyRegisteredReason.toString());
                               });
    dispatcher.registerHandler(NicknameInvalid, MessageShape::none(),
                               [this](int index, const MessageInput&) {
                                   if (!m_loggedIn.contains(index))
                                       disconnectWith(index, InvalidNicknameReason.toString());
                               });
    dispatcher.registerHandler(
        ServerStats, MessageShape::fields(3),
        [this](int index, const MessageInput& in) { HandleServerStats(index, in.fields); });
    dispatcher.registerHandler(
        ServerDisconnect, MessageShape::none(),
        [this](int index, const MessageInput&) { HandleServerDisconnect(index); });
    // In the 32-bit layout, the dispatcher passes only the Login code here, and it reaches the
    // same acknowledgement handler as 3.
    dispatcher.setLogin32Handler(
        [this](int index, const QByteArray& payload) { HandleLoginAck(index, payload); });
}

void LoginHandler::StartLogin(int serverIndex)
{
    TServer* record = m_servers.FindServer(serverIndex);
    if (!record)
        return;
    const ServerListModel& list = m_servers.serverList();
    const ConfigStore& config = m_servers.config();

    QString nickname = list.cell(serverIndex, ServerListModel::NicknameColumn);
    // A blank or whitespace-only cell falls back to the configured default. The result is stored
    // on the record, where sendLogin reads it later.
    if (nickname.trimmed().isEmpty())
        nickname = config.ReadString(ConfigKey::DefaultNickname, ConfigDefault::DefaultNickname);
    QString password = list.cell(serverIndex, ServerListModel::PasswordColumn);
    if (password.trimmed().isEmpty())
        password = config.ReadString(ConfigKey::DefaultPassword, ConfigDefault::DefaultPassword);
    record->setNickname(nickname);
    record->setPassword(password);
    // Clears state left by an earlier connection at the same index, so an old 7 or acknowledgement
    // does not carry over.
    m_awaitingRegisterAnswer.remove(serverIndex);
    m_loggedIn.remove(serverIndex);

    // Servers outside the first group get one 32-bit Login with nickname and password and no
    // register check.
    if (!list.isUnderFirstProtocolGroup(serverIndex)) {
        m_servers.SendToServer32(serverIndex, MessageType32::Login,
                                 {DisplayToWire(nickname), DisplayToWire(password)});
        return;
    }
    // Sends 7 with the nickname and waits; the login follows only when 8 arrives.
    if (config.ReadBool(ConfigKey::RegisterUponLogin, ConfigDefault::RegisterUponLogin)) {
        m_servers.SendToServer(serverIndex, MessageType::RegisterCheck, {DisplayToWire(nickname)});
        m_awaitingRegisterAnswer.insert(serverIndex);
        return;
    }
    sendLogin(serverIndex, MessageType::Login);
}

bool LoginHandler::takeRegisterAnswer(int serverIndex)
{
    // QSet::remove returns true only when the index was present, so a single 7 lets through
    // exactly one 8.
    return m_awaitingRegisterAnswer.remove(serverIndex);
}

void LoginHandler::HandleNicknameFree(int serverIndex)
{
    // 8 answers our one 7; a repeat, or an 8 nobody asked for, starts nothing.
    if (!takeRegisterAnswer(serverIndex))
        return;
    sendLogin(serverIndex, MessageType::NewUserLogin);
}

void LoginHandler::sendLogin(int serverIndex, int messageType)
{
    const TServer* record = m_servers.FindServer(serverIndex);
    if (!record)
        return;
    ConfigStore& config = m_servers.config();
    // The port is chosen only when a data port is set and not yet active.
    if (m_dataPort && !m_dataPort->isActive())
        m_dataPort->ChooseDataPort(
            config.ReadInteger(ConfigKey::DefaultDataport, ConfigDefault::DefaultDataport));
    const int dataPort =
        config.ReadInteger(ConfigKey::DefaultDataport, ConfigDefault::DefaultDataport);
    const QString version = config.ReadString(ConfigKey::Version, ConfigDefault::Version);
    const int speed = config.ReadInteger(ConfigKey::DefaultSpeed, ConfigDefault::DefaultSpeed);
    // Five fields: nickname, password, configured data port, the version wrapped in double quotes,
    // and speed.
    m_servers.SendToServer(serverIndex, messageType,
                           {DisplayToWire(record->nickname()), DisplayToWire(record->password()),
                            QByteArray::number(dataPort), '"' + DisplayToWire(version) + '"',
                            QByteArray::number(speed)});
}

void LoginHandler::HandleServerError(int serverIndex, const QByteArray& payload)
{
    QString reason = WireToDisplay(payload);
    // The Status cell is the state of the row: it never goes blank.
    if (reason.trimmed().isEmpty())
        reason = EmptyServerErrorReason.toString();
    disconnectWith(serverIndex, reason);
}

void LoginHandler::disconnectWith(int serverIndex, const QString& reason)
{
    m_servers.DisconnectServer(m_servers.FindServer(serverIndex), reason);
}

void LoginHandler::HandleLoginAck(int serverIndex, const QByteArray& payload)
{
    TServer* record = m_servers.FindServer(serverIndex);
    if (!record || record->isStopping())
        return; // the user dropped the connection meanwhile
    // The connect time-out ends here.
    record->disarmTimer();
    // Ends any pending register wait and marks the connection logged in.
    m_awaitingRegisterAnswer.remove(serverIndex);
    m_loggedIn.insert(serverIndex);

    ConfigStore& config = m_servers.config();
    // The data port is touched only when one is set and the configured port is nonzero. An active
    // port is set listening; an inactive one is activated.
    if (m_dataPort &&
        config.ReadInteger(ConfigKey::DefaultDataport, ConfigDefault::DefaultDataport) != 0) {
        if (m_dataPort->isActive())
            m_dataPort->SetListening(true);
        else
            m_dataPort->setActive(true);
    }

    // Emitted before the row turns green, so listeners run before the row state changes.
    Q_EMIT loginAcknowledged(serverIndex);

    ServerListModel& list = m_servers.serverList();
    list.setRowColour(serverIndex, ServerListModel::RowColour::Green);
    list.setServerState(serverIndex, ServerState::Connected);

    if (config.ReadBool(ConfigKey::ChatSwitchConnect, ConfigDefault::ChatSwitchConnect))
        Q_EMIT chatSwitchRequested(serverIndex);

    // With a single server in the registry, the sharing panel resets to "Sharing: 0 file(s), 0.0
    // GB".
    if (m_servers.ServerCount() == 1)
        m_statusPanels.setText(StatusPanels::SharingPanel, u"Sharing: 0 file(s), "_s +
                                                               QString::asprintf("%.1f", 0.0) +
                                                               u" GB"_s);

    const QString host = list.cell(serverIndex, ServerListModel::ServerColumn);
    Q_EMIT serverText(serverIndex, u"You are connected to "_s + host);

    const bool firstProtocol = list.isUnderFirstProtocolGroup(serverIndex);
    // For first-group servers, the own address is taken from the payload with TextAfter on "@".
    // The whole payload is shown as the email line.
    if (firstProtocol) {
        record->setOwnAddress(WireToDisplay(TextAfter(payload, QByteArrayLiteral("@"))));
        Q_EMIT serverText(serverIndex, u"Email set to -> "_s + WireToDisplay(payload));
    } else {
        // Other servers use the row's host as the own address and show the payload unchanged.
        record->setOwnAddress(host);
        Q_EMIT serverText(serverIndex, WireToDisplay(payload));
    }

    // The share upload starts only for first-group servers and only when a starter was set.
    if (firstProtocol && m_shareUploadStarter)
        m_shareUploadStarter(serverIndex);
}

void LoginHandler::HandleServerStats(int serverIndex, const QByteArrayList& fields)
{
    ServerListModel& list = m_servers.serverList();
    // Cells change only when the row exists; missing fields become empty through value(). The
    // totals are refreshed either way.
    if (list.hasServer(serverIndex)) {
        list.setCell(serverIndex, ServerListModel::UsersColumn, WireToDisplay(fields.value(0)));
        list.setCell(serverIndex, ServerListModel::FilesColumn, WireToDisplay(fields.value(1)));
        list.setCell(serverIndex, ServerListModel::GbytesColumn, WireToDisplay(fields.value(2)));
    }
    m_statusPanels.UpdateServerTotals();
}

void LoginHandler::HandleServerDisconnect(int serverIndex)
{
    const QString host = m_servers.serverList().cell(serverIndex, ServerListModel::ServerColumn);
    // The information box is shown before the disconnect, and the host is read from the list
    // first.
    m_prompts.information(u"Disconnected from server "_s + host + u" ("_s +
                          QString::number(serverIndex) + u")"_s);
    m_servers.DisconnectServer(m_servers.FindServer(serverIndex), StatusNotConnected.toString());
}
