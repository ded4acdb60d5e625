/*
 * Builds a test client by writing a servers.dat and a settings file into a start directory, then
 * constructing the client core over that directory. It keeps pointers to the core's connection
 * objects. Login and share-upload server texts are collected into serverLines. The wait helpers
 * poll the server list's status column or the server records through QTest::qWaitFor.
 * connectAndLogin arms the fake server's reply before it asks the core to connect.
 */
#include "tests/connections/clientfixture.h"

#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/server.h"
#include "sharing/shareuploads.h"
#include "sharing/sharingmodule.h"
#include "tests/support/fakeserver.h"
#include "transfers/transfersmodule.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Groups setups by network name in first-seen order, and a setup with no network gets "net" plus
// its position. For example, three unnamed setups become sections net0, net1 and net2, one server
// each.
QByteArray serversDat(const QList<ServerSetup>& servers)
{
    QByteArray text = "[Protocols]\nOpennap=1\nSoulseek=1\n\n";
    QStringList networks;
    QList<QList<ServerSetup>> members;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const ServerSetup& setup = servers[i];
        const QString network =
            setup.network.isEmpty() ? u"net"_s + QString::number(i) : setup.network;
        qsizetype at = networks.indexOf(network);
        if (at < 0) {
            networks.append(network);
            members.append(QList<ServerSetup>());
            at = networks.size() - 1;
        }
        members[at].append(setup);
    }
    // An empty nickname or password is written as "" so each server line keeps its four fields:
    // host=port nick pass.
    const auto field = [](const QString& value) {
        return value.isEmpty() ? QByteArray("\"\"") : value.toUtf8();
    };
    for (qsizetype n = 0; n < networks.size(); ++n) {
        text += "[" + networks[n].toUtf8() + "]\n";
        // Each section takes its protocol from its first member only, so later members filed under
        // another protocol are written under the first one's.
        text += "protocol=" + members[n].first().protocol.toUtf8() + "\nbookmark=0\n";
        for (const ServerSetup& setup : std::as_const(members[n])) {
            text += setup.host.toUtf8() + "=" + QByteArray::number(setup.port) + " " +
                    field(setup.nickname) + " " + field(setup.password) + "\n";
        }
        text += "\n";
    }
    return text;
}

} // namespace

std::unique_ptr<ClientCore> Client::makeCore(const QString& directory,
                                             const QList<ServerSetup>& setups,
                                             const Settings& settings, bool keepDefaults,
                                             RecordingPrompts& prompts)
{
    StartDirectory::writeServersDat(directory, serversDat(setups));
    Settings written;
    // Unless defaults are kept, the data port entry is written first, ahead of the caller's
    // settings.
    if (!keepDefaults)
        written.append({ConfigKey::DefaultDataport.toString(), u"0"_s});
    written.append(settings);
    StartDirectory::writeSettings(directory, written);
    CoreOptions options;
    options.startDirectory = directory;
    options.debug = true;
    return std::make_unique<ClientCore>(options, prompts);
}

Client::Client(const QList<ServerSetup>& setups, const Settings& settings, bool keepDefaults,
               const QString& startDirectory)
    : core(makeCore(startDirectory.isEmpty() ? dir.path() : startDirectory, setups, settings,
                    keepDefaults, prompts))
    , config(&core->connection().config())
    , list(core->connection().serverList())
    , debugLog(core->connection().debugLog())
    , servers(&core->connection().servers())
    , dispatcher(&core->connection().dispatcher())
    , panels(&core->connection().statusPanels())
    , listener(&core->transfers().dataPort())
    , login(&core->connection().login())
{
    // Prefixes each text with the server index, e.g. server 1 sending "Logged in" is recorded as
    // "1: Logged in".
    const auto record = [this](int index, const QString& text) {
        serverLines.append(QString::number(index) + u": "_s + text);
    };
    // Both connections use login as their context object, so they are dropped once login is
    // destroyed.
    QObject::connect(login, &LoginHandler::serverText, login, record);
    QObject::connect(&core->sharing().uploads(), &ShareUploads::serverText, login, record);
}

Client::~Client()
{
    // The records' sockets go before the fake servers of the test do.
    core.reset();
}

QString Client::status(int serverIndex) const
{
    return list.cell(serverIndex, ServerListModel::StatusColumn);
}

bool Client::waitForStatus(int serverIndex, const QString& expected, int timeoutMs) const
{
    // Polls the status text rather than waiting on a signal, so the check passes as soon as the
    // row shows the expected text or fails after timeoutMs.
    return QTest::qWaitFor([&] { return status(serverIndex) == expected; }, timeoutMs);
}

bool Client::waitForNoRecord(int serverIndex, int timeoutMs) const
{
    // Succeeds once FindServer no longer returns a record for that index.
    return QTest::qWaitFor([&] { return servers->FindServer(serverIndex) == nullptr; }, timeoutMs);
}

bool Client::connectAndLogin(FakeServer& fake, int serverIndex, int timeoutMs)
{
    // The auto-reply is set before connectByUser so it is already in place when the client's login
    // frame reaches the fake.
    fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")}});
    servers->connectByUser(serverIndex);
    return waitForStatus(serverIndex, u"Connected"_s, timeoutMs);
}
