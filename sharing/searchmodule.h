#pragma once

// The search module: searching every connected server (Search) and browsing one user's files
// per connection (Browse), and the downloads their rows start. Built over the connection and
// sharing modules (the browse lists take their icons from the catalogue's icon cache).
//
// Downloads go to the DownloadRequests the client core sets. Until one is set, a download
// gesture says "Downloads are not available" in the free panel of the status bar.

#include <QObject>
#include <QString>
#include <memory>

class Browse;
class ConnectionModule;
class DownloadRequests;
class Search;
class SharingModule;
struct DownloadRequest;

class SearchModule final {
public:
    static constexpr QStringView DownloadsUnavailableText = u"Downloads are not available";

    SearchModule(ConnectionModule& connection, SharingModule& sharing);
    ~SearchModule();
    Q_DISABLE_COPY_MOVE(SearchModule)

    Search& search() const { return *m_search; }
    Browse& browse() const { return *m_browse; }

    // Not owned; null until the transfers are wired.
    void setDownloadRequests(DownloadRequests* requests) { m_downloads = requests; }
    DownloadRequests* downloadRequests() const { return m_downloads; }

    // The one way search and browse start a download.
    void Download(const DownloadRequest& request);
    // Row `row` (in the model's current order) of the results or of a connection's browse
    // list; nothing for a row that does not exist.
    void DownloadResult(int row);
    // "Browse" of the results menu: the row's user on the row's connection.
    void BrowseResultUser(int row);

private:
    ConnectionModule& m_connection;
    std::unique_ptr<Search> m_search;
    std::unique_ptr<Browse> m_browse;
    DownloadRequests* m_downloads = nullptr;
};
