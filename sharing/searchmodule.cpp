#include "sharing/searchmodule.h"

#include "protocol/connectionmodule.h"
#include "protocol/statuspanels.h"
#include "protocol/wiretext.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/downloadrequest.h"
#include "sharing/search.h"
#include "sharing/searchresultsmodel.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharingmodule.h"

SearchModule::SearchModule(ConnectionModule& connection, SharingModule& sharing)
    : m_connection(connection)
    , m_search(std::make_unique<Search>(connection.servers(), connection.dispatcher()))
    , m_browse(std::make_unique<Browse>(connection.servers(), connection.dispatcher(),
                                        sharing.catalogue().icons()))
{
    m_browse->setDownloader([this](const DownloadRequest& request) { Download(request); });
}

SearchModule::~SearchModule() = default;

void SearchModule::Download(const DownloadRequest& request)
{
    if (m_downloads)
        m_downloads->AddDownload(request);
    else
        m_connection.statusPanels().setText(StatusPanels::StretchPanel,
                                            DownloadsUnavailableText.toString());
}

void SearchModule::DownloadResult(int row)
{
    const SearchResultsModel& results = m_search->results();
    if (row < 0 || row >= results.rowCount())
        return;
    const SearchResultRow& result = results.rowAt(row);
    Download({result.serverIndex, result.nickname, result.remotePath, result.size});
}

void SearchModule::BrowseResultUser(int row)
{
    const SearchResultsModel& results = m_search->results();
    if (row < 0 || row >= results.rowCount())
        return;
    const SearchResultRow& result = results.rowAt(row);
    m_browse->BrowseUser(result.serverIndex, result.nickname);
}
