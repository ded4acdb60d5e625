#pragma once

// What transfers reach outside themselves: the server registry (messages, our nickname per
// server), the settings, the shared file catalogue, the data port, the two folders, the
// clock and the byte totals. One per program, owned by the transfers module; lives on the main
// thread like everything the transfers do.

#include "protocol/uptimeclock.h"

#include <QByteArrayList>
#include <QString>
#include <memory>

class ConfigStore;
class DataPort;
class DiskWork;
class SharedCatalogue;
class TServers;

class TransferEnvironment final {
    Q_DISABLE_COPY_MOVE(TransferEnvironment)

public:
    // transfer_timeout never runs shorter than this.
    static constexpr int MinimumTimeoutMs = 30000;
    // A peer that sends or takes nothing for this long in the data phase is dropped.
    static constexpr int DataIdleMs = 120000;
    // A number at the very end of what a peer sent may still grow; it is taken once the peer
    // has been quiet this long (see peerwire.h).
    static constexpr int NumberSettleMs = 50;

    TransferEnvironment(TServers& servers, ConfigStore& config, SharedCatalogue& catalogue,
                        DataPort& dataPort, UptimeClock::Now now, QString incompleteDirectory,
                        QString downloadDirectory);
    ~TransferEnvironment();

    TServers& servers() const { return m_servers; }
    ConfigStore& config() const { return m_config; }
    SharedCatalogue& catalogue() const { return m_catalogue; }
    DataPort& dataPort() const { return m_dataPort; }
    QDateTime now() const { return m_now(); }
    QString incompleteDirectory() const { return m_incompleteDirectory; }
    QString downloadDirectory() const { return m_downloadDirectory; }
    // The file work of downloads, off the event loop.
    DiskWork& disk() const { return *m_disk; }

    // Our nickname on a server: its record's, else the configured default.
    QByteArray ownNickname(int serverIndex) const;
    void send(int serverIndex, int messageType, const QByteArrayList& fields) const;

    // transfer_timeout (default 30 s) in milliseconds, never below the minimum.
    int timeoutMs() const;
    // packet_size (default 8192), at least 1024.
    int packetSize() const;
    int dataIdleMs() const { return m_dataIdleMs; }
    int numberSettleMs() const { return m_numberSettleMs; }

    // Byte totals of every transfer; 64-bit, a long session passes 4 GB.
    quint64 bytesReceived() const { return m_bytesReceived; }
    quint64 bytesSent() const { return m_bytesSent; }
    void addReceived(qint64 bytes) { m_bytesReceived += quint64(bytes); }
    void addSent(qint64 bytes) { m_bytesSent += quint64(bytes); }

    // Tests only: shorter floors, so that a test need not wait 30 s for a time-out.
    void setMinimumTimeoutForTests(int ms) { m_minimumTimeoutMs = ms; }
    void setDataIdleForTests(int ms) { m_dataIdleMs = ms; }
    void setClockForTests(UptimeClock::Now now) { m_now = std::move(now); }

private:
    TServers& m_servers;
    ConfigStore& m_config;
    SharedCatalogue& m_catalogue;
    DataPort& m_dataPort;
    UptimeClock::Now m_now;
    const QString m_incompleteDirectory;
    const QString m_downloadDirectory;
    std::unique_ptr<DiskWork> m_disk;
    quint64 m_bytesReceived = 0;
    quint64 m_bytesSent = 0;
    int m_minimumTimeoutMs = MinimumTimeoutMs;
    int m_dataIdleMs = DataIdleMs;
    int m_numberSettleMs = NumberSettleMs;
};
