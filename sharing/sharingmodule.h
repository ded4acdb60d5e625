#pragma once

// The sharing module: the catalogue of shared files (shared.dat, the file kinds, the Shares
// view), the share upload after each login and the folder scanner. Built over the connection
// module; the login starts the upload through the starter this module gives it.
//
// Its shutdown steps: the Shares view stops changing the totals (Freeze); a running scan
// stops and saves what it has, and the uploads stop before their next file (StopWork).

#include <QString>
#include <memory>

class ConnectionModule;
class ShareScanner;
class ShareUploads;
class SharedCatalogue;

class SharingModule final {
public:
    explicit SharingModule(ConnectionModule& connection);
    ~SharingModule();
    Q_DISABLE_COPY_MOVE(SharingModule)

    SharedCatalogue& catalogue() const { return *m_catalogue; }
    ShareUploads& uploads() const { return *m_uploads; }
    ShareScanner& scanner() const { return *m_scanner; }

private:
    // Declared in creation order; the workers of the upload and the scanner are stopped and
    // waited for (destroyed first) before the catalogue they read goes.
    std::unique_ptr<SharedCatalogue> m_catalogue;
    std::unique_ptr<ShareUploads> m_uploads;
    std::unique_ptr<ShareScanner> m_scanner;
};
