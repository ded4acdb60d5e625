#pragma once

// The transfers module: the "Incomplete" and download folders and the data-port listener
// (created with default_dataport, not listening). Built over the connection and sharing
// modules; it gives the login its data port, and stops listening when the last connection
// goes, since no server can tell peers about the port any more.
//
// It holds the download and upload lists, the handlers of the server's transfer messages and
// the routing of peers that reach the data port.
//
// The download list is kept in downloads.dat (DownloadStore): read back at start-up, its
// waiting rows start once their server logs in; failed downloads are retried by themselves
// (DownloadRetries).
//
// Its shutdown steps: the download list is written and no longer changes on disk
// (SaveSettings); every transfer is aborted and removed, downloads first, keeping partial
// files (StopWork); the listener is switched off once no connection is left (Release).

#include <QString>
#include <memory>

class ConnectionModule;
class DataPortListener;
class DownloadRetries;
class DownloadStore;
class SharingModule;
class TDownloads;
class TUploads;
class TransferEnvironment;
class TransferMessages;

class TransfersModule final {
public:
    static constexpr const char* IncompleteFolderName = "Incomplete";
    static constexpr const char* DefaultDownloadFolderName = "Downloads";

    TransfersModule(ConnectionModule& connection, SharingModule& sharing);
    ~TransfersModule();
    Q_DISABLE_COPY_MOVE(TransfersModule)

    DataPortListener& dataPort() const { return *m_dataPort; }
    // The folder made for finished downloads (download_directory, or the default).
    QString downloadDirectory() const { return m_downloadDirectory; }
    QString incompleteDirectory() const { return m_incompleteDirectory; }

    TransferEnvironment& environment() const { return *m_environment; }
    TDownloads& downloads() const { return *m_downloads; }
    TUploads& uploads() const { return *m_uploads; }
    TransferMessages& messages() const { return *m_messages; }
    DownloadStore& store() const { return *m_store; }
    DownloadRetries& retries() const { return *m_retries; }

private:
    void createFolders(const QString& startDirectory);
    void wireTransfers(ConnectionModule& connection, SharingModule& sharing);
    void wireSavedList(ConnectionModule& connection);

    ConnectionModule& m_connection;
    QString m_downloadDirectory;
    QString m_incompleteDirectory;
    std::unique_ptr<DataPortListener> m_dataPort;
    std::unique_ptr<TransferEnvironment> m_environment;
    std::unique_ptr<TDownloads> m_downloads;
    std::unique_ptr<TUploads> m_uploads;
    std::unique_ptr<TransferMessages> m_messages;
    std::unique_ptr<DownloadRetries> m_retries;
    std::unique_ptr<DownloadStore> m_store;
};
