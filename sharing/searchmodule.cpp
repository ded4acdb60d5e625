/*
 * Builds the search module's parts over the connection and sharing modules and routes every
 * download gesture from the results, the browse lists and the folder downloads through Download.
 * The results proxy filters on each row's file, folder, user and bitrate, and also gets the file
 * name and size so it can mark rows against the local file index. The index gets the shared list
 * now and is told to read it again after each scan and each removal of rows from the catalogue
 * model. The row actions check the row against the results' current row count and do nothing
 * outside it.
 */
#include "sharing/searchmodule.h"

#include "protocol/connectionmodule.h"
#include "protocol/statuspanels.h"
#include "protocol/wiretext.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/downloadrequest.h"
#include "sharing/folderdownload.h"
#include "sharing/localfileindex.h"
#include "sharing/resultfilterproxy.h"
#include "sharing/search.h"
#include "sharing/searchresultsmodel.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharescanner.h"
#include "sharing/sharingmodule.h"

SearchModule::SearchModule(ConnectionModule& connection, SharingModule& sharing)
    : m_connection(connection)
    , m_search(std::make_unique<Search>(connection.servers(), connection.dispatcher()))
    , m_browse(std::make_unique<Browse>(connection.servers(), connection.dispatcher(),
                                        sharing.catalogue().icons()))
    , m_localFiles(std::make_unique<LocalFileIndex>())
{
    // Browse downloads go through Download too, so they also show the unavailable text while no
    // DownloadRequests is set.
    m_browse->setDownloader([this](const DownloadRequest& request) { Download(request); });
    // The lambda holds this reference to the model owned by m_search; members are destroyed in
    // reverse order, so m_filteredResults goes before m_search and never outlives the model.
    const SearchResultsModel& results = m_search->results();
    m_filteredResults = std::make_unique<ResultFilterProxy>(
        m_search->results(), SearchResultsModel::FileColumn,
        [&results](int row) {
            const SearchResultRow& r = results.rowAt(row);
            return ResultFilterProxy::RowFields{
                {r.file, r.folder, r.user, r.bitrate}, r.file, r.size};
        },
        m_localFiles.get());
    // FolderDownload gets two callbacks: one starts each file through Download, and one asks
    // whether a request is already a download, which answers false while no DownloadRequests is
    // set.
    m_folders = std::make_unique<FolderDownload>(
        *m_browse, [this](const DownloadRequest& request) { Download(request); },
        [this](const DownloadRequest& request) {
            return m_downloads && m_downloads->HasDownload(request);
        });
    watchSharedFiles(sharing);
}

void SearchModule::watchSharedFiles(SharingModule& sharing)
{
    // The shared list is read again after each scan, and after rows leave the Shares view
    // (an unshare); a finished download is found by the download folder's watch.
    SharedCatalogue& catalogue = sharing.catalogue();
    LocalFileIndex* index = m_localFiles.get();
    // The getter reads the catalogue at each call, so a later sharedListChanged sees the list as
    // it is then; the second call gives the index the current entries at once.
    index->setSharedList([&catalogue] { return catalogue.list().entries(); });
    index->setSharedPaths(catalogue.list().entries());
    QObject::connect(&sharing.scanner(), &ShareScanner::scanFinished, index,
                     &LocalFileIndex::sharedListChanged);
    QObject::connect(&catalogue.model(), &QAbstractItemModel::rowsRemoved, index,
                     &LocalFileIndex::sharedListChanged);
}

SearchModule::~SearchModule() = default;

void SearchModule::Download(const DownloadRequest& request)
{
    // Without DownloadRequests the request is dropped and only the status text reports it.
    if (m_downloads)
        m_downloads->AddDownload(request);
    else
        m_connection.statusPanels().setText(StatusPanels::StretchPanel,
                                            DownloadsUnavailableText.toString());
}

void SearchModule::DownloadResult(int row)
{
    const SearchResultsModel& results = m_search->results();
    // A row of -1 or one past the end does nothing.
    if (row < 0 || row >= results.rowCount())
        return;
    const SearchResultRow& result = results.rowAt(row);
    // The request carries the peer's raw nickname and path bytes, not the displayed strings.
    Download({result.serverIndex, result.nickname, result.remotePath, result.size});
}

void SearchModule::DownloadResultFolder(int row)
{
    const SearchResultsModel& results = m_search->results();
    if (row < 0 || row >= results.rowCount())
        return;
    const SearchResultRow& result = results.rowAt(row);
    m_folders->DownloadResultFolder(result.serverIndex, result.nickname, result.remotePath);
}

ResultFilterProxy& SearchModule::AttachBrowseFilter(BrowseModel& list)
{
    // The folder downloader holds the list by reference and reads its serverIndex at each call, so
    // each browse list downloads from its own connection.
    ResultFilterProxy& proxy = BrowseFilterOf(list, m_localFiles.get());
    proxy.setFolderDownloader(
        [this, &list](int row) { m_folders->DownloadBrowsedFolder(list.serverIndex(), row); });
    return proxy;
}

void SearchModule::BrowseResultUser(int row)
{
    const SearchResultsModel& results = m_search->results();
    if (row < 0 || row >= results.rowCount())
        return;
    const SearchResultRow& result = results.rowAt(row);
    // The browse uses the row's server index and raw nickname, so it goes to the connection that
    // sent the result.
    m_browse->BrowseUser(result.serverIndex, result.nickname);
}
