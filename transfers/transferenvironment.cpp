/*
 * Gathers the references transfers need outside themselves and derives their settings. The
 * time-out is read in seconds and raised to a floor that tests can lower, and the packet size is
 * raised to at least 1024 bytes.
 */
#include "transfers/transferenvironment.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"
#include "transfers/diskwork.h"

#include <algorithm>

namespace {
constexpr int DefaultTransferTimeoutSeconds = 30;
constexpr int MinimumPacketSize = 1024;
} // namespace

TransferEnvironment::TransferEnvironment(TServers& servers, ConfigStore& config,
                                         SharedCatalogue& catalogue, DataPort& dataPort,
                                         UptimeClock::Now now, QString incompleteDirectory,
                                         QString downloadDirectory)
    : m_servers(servers)
    , m_config(config)
    , m_catalogue(catalogue)
    , m_dataPort(dataPort)
    , m_now(std::move(now))
    , m_incompleteDirectory(std::move(incompleteDirectory))
    , m_downloadDirectory(std::move(downloadDirectory))
    , m_disk(std::make_unique<DiskWork>())
{
}

TransferEnvironment::~TransferEnvironment() = default;

QByteArray TransferEnvironment::ownNickname(int serverIndex) const
{
    // A server that is unknown or has an empty nickname falls back to the configured default;
    // either way the nickname is converted to wire bytes.
    if (const TServer* record = m_servers.FindServer(serverIndex);
        record && !record->nickname().isEmpty())
        return DisplayToWire(record->nickname());
    return DisplayToWire(
        m_config.ReadString(ConfigKey::DefaultNickname, ConfigDefault::DefaultNickname));
}

void TransferEnvironment::send(int serverIndex, int messageType, const QByteArrayList& fields) const
{
    m_servers.SendToServer(serverIndex, messageType, fields);
}

int TransferEnvironment::timeoutMs() const
{
    // The product is formed in 64 bits so a large setting cannot overflow before the clamp: 10 s
    // becomes 10000 ms and is raised to 30000, while 5000000 s gives 5e9 ms and is capped at the
    // int maximum.
    const qint64 ms =
        qint64(m_config.ReadInteger(ConfigKey::TransferTimeout, DefaultTransferTimeoutSeconds)) *
        1000;
    return int(std::clamp<qint64>(ms, m_minimumTimeoutMs, std::numeric_limits<int>::max()));
}

int TransferEnvironment::packetSize() const
{
    // A configured 512 becomes 1024; larger values pass unchanged.
    return std::max(MinimumPacketSize,
                    m_config.ReadInteger(ConfigKey::PacketSize, ConfigDefault::PacketSize));
}
