#include "app/clientcore.h"

#include "app/mainviewstate.h"
#include "app/settingscontroller.h"
#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/commandinterpreter.h"
#include "chat/hotlist.h"
#include "chat/servernotices.h"
#include "chat/serverpage.h"
#include "config/configkeys.h"
#include "config/configstore.h"
#include "config/userprompts.h"
#include "player/playermodule.h"
#include "protocol/connectionmodule.h"
#include "protocol/loginhandler.h"
#include "protocol/statuspanels.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/localfileindex.h"
#include "sharing/searchmodule.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharesmodel.h"
#include "sharing/shareuploads.h"
#include "sharing/sharingmodule.h"
#include "transfers/downloads.h"
#include "transfers/transfersmodule.h"

using namespace Qt::StringLiterals;

ClientCore::ClientCore(const CoreOptions& options, UserPrompts& prompts)
    : m_prompts(prompts)
{
    m_connection = std::make_unique<ConnectionModule>(
        ConnectionOptions{options.startDirectory, options.debug, options.now}, prompts);
    m_sharing = std::make_unique<SharingModule>(*m_connection);
    m_search = std::make_unique<SearchModule>(*m_connection, *m_sharing);
    m_transfers = std::make_unique<TransfersModule>(*m_connection, *m_sharing);
    m_chat = std::make_unique<ChatModule>(*m_connection, ChatOptions{options.chatClock});
    m_viewState =
        std::make_unique<MainViewState>(m_chat->pages(), m_connection->statusPanels(), prompts);
    m_player = std::make_unique<PlayerModule>(m_connection->config(), prompts,
                                              m_connection->startDirectory(), options.player);
    m_settings = std::make_unique<SettingsController>(*m_connection, *m_transfers);
    wireViewState();
    wireStatusFeeds();
    wirePlayerAndSettings();
    wireBrowse();
    // Search results and browse lists start their downloads in the transfers' list.
    m_search->setDownloadRequests(&m_transfers->downloads());
    // Results of files under the download folder are marked as here already.
    m_search->localFiles().setDownloadFolder(m_transfers->downloadDirectory());

    // The share upload announces itself on the server's page.
    QObject::connect(&m_sharing->uploads(), &ShareUploads::serverText, &m_chat->notices(),
                     &ServerNotices::ShowServerText);
}

// The modules go in the reverse of their creation: the chat before the transfers, sharing
// (whose workers are stopped and waited for) and the connections it all hangs on.
ClientCore::~ClientCore() = default;

QString ClientCore::startDirectory() const
{
    return m_connection->startDirectory();
}

void ClientCore::wireViewState()
{
    MainViewState* view = m_viewState.get();
    QObject::connect(&m_connection->login(), &LoginHandler::chatSwitchRequested, view,
                     &MainViewState::showServerPage);
    QObject::connect(&m_chat->pages(), &ChatPages::chatTabWanted, view,
                     [view] { view->selectMainPage(MainViewState::ChatPage); });
    QObject::connect(&m_chat->pages(), &ChatPages::serverPageWanted, view,
                     &MainViewState::showServerPage);
    ConfigStore& config = m_connection->config();
    QObject::connect(&m_transfers->downloads(), &TDownloads::downloadAdded, view, [view, &config] {
        if (config.ReadBool(ConfigKey::TransferSwitchDownload,
                            ConfigDefault::TransferSwitchDownload))
            view->selectMainPage(MainViewState::TransfersPage);
    });
}

void ClientCore::wireStatusFeeds()
{
    StatusPanels& panels = m_connection->statusPanels();
    ChatPages& pages = m_chat->pages();

    // The chat activity marks share the third figures panel; the marks of the connection
    // that changed last are shown, and showing a server's page shows its marks.
    QObject::connect(&pages, &ChatPages::activityChanged, &panels, [&panels](const QString& text) {
        panels.setText(StatusPanels::GigabytesPanel, text);
    });
    QObject::connect(m_viewState.get(), &MainViewState::currentChatServerChanged, &pages,
                     &ChatPages::RefreshActivity);

    // The nickname panel names only the connection whose page is on screen, the same rule as
    // the totals follow.
    QObject::connect(&m_chat->notices(), &ServerNotices::nicknameTextChanged, &panels,
                     [this, &panels](int serverIndex, const QString& text) {
                         if (m_viewState->isServerPageShown(serverIndex))
                             panels.setText(StatusPanels::NicknamePanel, text);
                     });

    QObject::connect(
        &m_sharing->catalogue().model(), &SharesModel::statusTextChanged, &panels,
        [&panels](const QString& text) { panels.setText(StatusPanels::SharingPanel, text); });

    UptimeClock& uptime = m_connection->uptime();
    panels.setText(StatusPanels::UptimePanel, uptime.uptimeText());
    QObject::connect(&uptime, &UptimeClock::uptimeChanged, &panels, [&panels](const QString& text) {
        panels.setText(StatusPanels::UptimePanel, text);
    });
}

void ClientCore::wirePlayerAndSettings()
{
    // The player's notices share the free panel of the status bar.
    StatusPanels& panels = m_connection->statusPanels();
    QObject::connect(
        m_player.get(), &PlayerModule::notice, &panels,
        [&panels](const QString& text) { panels.setText(StatusPanels::StretchPanel, text); });
    // Without the debug panel the settings show no packet size.
    QObject::connect(&m_chat->commands(), &CommandInterpreter::debugKilled, m_settings.get(),
                     &SettingsController::debugPanelRemoved);
}

// Each server page gets its connection's browse list for as long as it exists, with the filter
// its view shows; every "Browse" of the chat pages runs the one browse request, and the first
// file of a browse brings the page's "Hotlist" tab forward.
void ClientCore::wireBrowse()
{
    Browse& browse = m_search->browse();
    ChatPages& pages = m_chat->pages();
    SearchModule& search = *m_search;
    QObject::connect(&pages, &ChatPages::pageAdded, &browse, [&browse, &search](ServerPage* page) {
        BrowseModel* list = browse.OpenView(page->serverIndex());
        search.AttachBrowseFilter(*list);
        page->setBrowseList(list);
    });
    QObject::connect(&pages, &ChatPages::pageRemoved, &browse, &Browse::CloseView);
    QObject::connect(&pages, &ChatPages::browseRequested, &browse, &Browse::BrowseUser);
    m_chat->hotlist().setBrowseReset([&browse](int serverIndex, const QString& nickname) {
        browse.ResetIfShowing(serverIndex, nickname);
    });
    QObject::connect(&browse, &Browse::browseTabWanted, &pages, [&pages](int serverIndex) {
        if (ServerPage* page = pages.page(serverIndex))
            page->setCurrentIndex(ServerPage::HotlistPage);
    });
}

bool ClientCore::confirmClose()
{
    return m_prompts.confirm(u"Do you really want to close Tavolin?"_s, u"Confirm"_s);
}

void ClientCore::shutdown()
{
    m_connection->shutdownSequence().run();
}

bool ClientCore::isShutDown() const
{
    return m_connection->shutdownSequence().isDone();
}
