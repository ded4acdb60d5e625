#pragma once

// The transfers module: the "Incomplete" and download folders and the data-port listener
// (created with default_dataport, not listening). Built over the connection and sharing
// modules; it gives the login its data port, and stops listening when the last connection
// goes, since no server can tell peers about the port any more.
//
// Its shutdown step: the listener is switched off once no connection is left (Release).

#include <QString>
#include <memory>

class ConnectionModule;
class DataPortListener;
class SharingModule;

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

private:
    void createFolders(const QString& startDirectory);

    ConnectionModule& m_connection;
    QString m_downloadDirectory;
    QString m_incompleteDirectory;
    std::unique_ptr<DataPortListener> m_dataPort;
};
