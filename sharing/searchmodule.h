#pragma once

// The search module: searching every connected server (Search) and browsing one user's files
// per connection (Browse), and the downloads their rows start. Built over the connection and
// sharing modules (the browse lists take their icons from the catalogue's icon cache).
//
// Downloads go to the DownloadRequests the client core sets. Until one is set, a download
// gesture says "Downloads are not available" in the free panel of the status bar.
//
// Around the lists: the filter bar's proxies (one over the results, one per browse list, a
// child of that list), the index of the files here already that marks their rows, and the
// folder downloads.

#include <QObject>
#include <QString>
#include <memory>

class Browse;
class BrowseModel;
class ConnectionModule;
class DownloadRequests;
class FolderDownload;
class LocalFileIndex;
class ResultFilterProxy;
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
    LocalFileIndex& localFiles() const { return *m_localFiles; }
    FolderDownload& folders() const { return *m_folders; }
    // What the results view shows.
    ResultFilterProxy& filteredResults() const { return *m_filteredResults; }
    // What a browse view shows (see BrowseFilterOf), with its marks and folder downloads.
    ResultFilterProxy& AttachBrowseFilter(BrowseModel& list);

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
    // "Download Folder" of the results menu: the row's folder from the row's user.
    void DownloadResultFolder(int row);

private:
    void watchSharedFiles(SharingModule& sharing);

    ConnectionModule& m_connection;
    std::unique_ptr<Search> m_search;
    std::unique_ptr<Browse> m_browse;
    std::unique_ptr<LocalFileIndex> m_localFiles;
    std::unique_ptr<ResultFilterProxy> m_filteredResults;
    std::unique_ptr<FolderDownload> m_folders;
    DownloadRequests* m_downloads = nullptr;
};
