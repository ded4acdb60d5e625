/*
 * Builds the main window around a ClientCore and keeps it in step with it. The constructor sets
 * the file icon provider, makes the chat windows, menu, pages and status bar, then wires core
 * signals, adds a tray icon and maximises. The main tab and MainViewState follow each other, and
 * m_followingPage stops a change from echoing back. The window's own lifecycle runs through
 * events: the splash at the first show, a deferred hide into the tray on minimise, and a close
 * that asks the core (unless closeUnasked), shuts it down once and emits closed.
 */
#include "ui/clientform.h"

#include "app/clientcore.h"
#include "app/mainviewstate.h"
#include "chat/channellist.h"
#include "chat/chatmodule.h"
#include "chat/commandinterpreter.h"
#include "chat/linkstree.h"
#include "chat/servernotices.h"
#include "protocol/connectionmodule.h"
#include "protocol/serverlistactions.h"
#include "protocol/statuspanels.h"
#include "protocol/uptimeclock.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharingmodule.h"
#include "ui/appicon.h"
#include "ui/appinfo.h"
#include "ui/chatpagecontrol.h"
#include "ui/chatwindows.h"
#include "ui/clientmainmenu.h"
#include "ui/clientstatusbar.h"
#include "ui/debugpanel.h"
#include "ui/networktext.h"
#include "ui/searchtabsheet.h"
#include "ui/serverlistview.h"
#include "ui/serverstabsheet.h"
#include "ui/settingsform.h"
#include "ui/sharestabsheet.h"
#include "ui/speedgraph.h"
#include "ui/splashscreen.h"
#include "ui/transferstabsheet.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileIconProvider>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Tab indices double as MainViewState page numbers in both directions of the page sync, so the two
// enums must agree; the check covers the pages named here, and createPages adds tabs in the enum's
// order.
static_assert(int(TClientForm::ChatPage) == int(MainViewState::ChatPage) &&
              int(TClientForm::TransfersPage) == int(MainViewState::TransfersPage));

TClientForm::TClientForm(ClientCore& core, const StartOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , m_core(core)
    , m_options(options)
    , m_iconProvider(std::make_unique<QFileIconProvider>())
{
    // The Shares view's icons are the desktop's file icons, which only a widget program has.
    m_core.sharing().catalogue().icons().setProvider(m_iconProvider.get());
    ChatModule& chat = m_core.chat();
    m_chatWindows = new TChatWindows(chat.channelList(), chat.whois(), chat.links(), this);

    setObjectName(u"ClientForm"_s);
    setWindowTitle(AppInfo::caption());

    m_mainMenu = new ClientMainMenu(this);
    setMenuBar(m_mainMenu);

    // Pages and status bar must exist before connectCore, which fills the status panels and uses
    // the servers and transfers sheets.
    createPages();

    m_statusBar = new ClientStatusBar(this);
    setStatusBar(m_statusBar);

    connectCore();
    // Made after connectCore, so the first updateThroughput finds no tray icon; the tip is set
    // again in minimiseToTray.
    createTrayIcon();

    // The size the window returns to when the user un-maximises it.
    resize(1024, 700);
    setWindowState(windowState() | Qt::WindowMaximized);
}

TClientForm::~TClientForm()
{
    // The core outlives the window; its icon cache must not keep the window's provider.
    m_core.sharing().catalogue().icons().setProvider(nullptr);
}

void TClientForm::createPages()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    m_pageControl = new QTabWidget(central);
    m_pageControl->setObjectName(u"ClientPageControl"_s);
    m_pageControl->setAccessibleName(u"Main pages"_s);
    centralLayout->addWidget(m_pageControl, 1);

    ConnectionModule& connection = m_core.connection();
    m_serversTabSheet = new ServersTabSheet(connection.serverList(), connection.serverListActions(),
                                            m_core.chat().notices().serversTabLines());
    m_pageControl->addTab(m_serversTabSheet, u"Servers"_s);

    QWidget* chatPage = addPage(new QWidget, u"ChatTabSheet"_s, u"Chat"_s);
    // The chat tabs are parented to the Chat page before its layout exists; adding them to the
    // layout places them.
    m_chatPageControl = new ChatPageControl(m_core.chat(), m_core.viewState(), chatPage);
    auto* chatLayout = new QVBoxLayout(chatPage);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->addWidget(m_chatPageControl);

    m_pageControl->addTab(new TSearchTabSheet(m_core.search(), m_core.chat()), u"Search"_s);
    m_sharesTabSheet = new SharesTabSheet(m_core.sharing().catalogue(), m_core.sharing().scanner());
    m_sharesTabSheet->attachPlayer(m_core.player());
    m_pageControl->addTab(m_sharesTabSheet, u"Shares"_s);
    m_transfersTabSheet =
        new TransfersTabSheet(m_core.transfers(), m_core.chat(), m_core.prompts());
    m_transfersTabSheet->addPaneBelowLists(u" Speed"_s, new SpeedGraph(connection.uptime()));
    m_pageControl->addTab(m_transfersTabSheet, u"Transfers"_s);

    // Set before connectCore wires currentChanged, so the starting page is not sent back to the
    // core.
    m_pageControl->setCurrentIndex(m_core.viewState().mainPage());
    // The Servers page's own tabs open on the server list.
    m_serversTabSheet->pageControl()->setCurrentIndex(ServersTabSheet::ServerListPage);

    // Without "/debug" the panel does not exist, and the log makes no lines for it.
    if (m_options.debug) {
        m_debugPanel = new DebugPanel(connection.debugLog(), central);
        centralLayout->addWidget(m_debugPanel);
    }
}

QWidget* TClientForm::addPage(QWidget* page, const QString& objectName, const QString& title)
{
    page->setObjectName(objectName);
    m_pageControl->addTab(page, title);
    return page;
}

void TClientForm::connectCore()
{
    // The user's page changes go to the core; the core's page (also a refusal of the page
    // rule, which repeats the page that stays) comes back to the tabs.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this](int page) {
        // While following the core, the change came from it; reporting it again is skipped.
        if (!m_followingPage)
            m_core.viewState().selectMainPage(page);
    });
    connect(&m_core.viewState(), &MainViewState::mainPageChanged, this, [this](int page) {
        // The rollback clears the flag after setCurrentIndex, whose currentChanged arrives while
        // it is still set.
        const QScopedValueRollback following(m_followingPage, true);
        m_pageControl->setCurrentIndex(page);
    });

    const StatusPanels& panels = m_core.connection().statusPanels();
    // The panels' current texts are copied once; panelChanged carries later ones with the same
    // panel and text arguments.
    for (int panel = 0; panel < StatusPanels::PanelCount; ++panel)
        m_statusBar->setPanelText(panel, panels.text(panel));
    connect(&panels, &StatusPanels::panelChanged, m_statusBar, &ClientStatusBar::setPanelText);

    updateThroughput();
    connect(&m_core.connection().uptime(), &UptimeClock::throughputChanged, this,
            &TClientForm::updateThroughput);

    ServerListActions& actions = m_core.connection().serverListActions();
    ServerListView* list = m_serversTabSheet->serverListView();
    connect(m_mainMenu->connectAllAction(), &QAction::triggered, this,
            [&actions] { actions.connectAll(); });
    connect(m_mainMenu->disconnectAllAction(), &QAction::triggered, this,
            [&actions] { actions.disconnectAll(); });
    connect(m_mainMenu->expandNetworksAction(), &QAction::triggered, list,
            &ServerListView::expandNetworks);
    connect(m_mainMenu->collapseNetworksAction(), &QAction::triggered, list,
            &ServerListView::collapseNetworks);
    connect(m_mainMenu->exitAction(), &QAction::triggered, this, &QWidget::close);
    connect(m_mainMenu->settingsAction(), &QAction::triggered, this, &TClientForm::showSettings);
    connect(m_mainMenu->aboutAction(), &QAction::triggered, this,
            [this] { m_chatWindows->showAbout(); });
    connect(list, &ServerListView::listChannelsRequested, this,
            [this](int serverIndex) { m_core.chat().channelList().ListChannels(serverIndex); });
    connect(list, &ServerListView::showLinksRequested, this,
            [this](int serverIndex) { m_core.chat().links().RequestLinks(serverIndex); });
    if (m_debugPanel) {
        // KILLDEBUG: the log stops recording; the panel that shows it goes too.
        connect(&m_core.chat().commands(), &CommandInterpreter::debugKilled, this,
                [panel = QPointer<DebugPanel>(m_debugPanel), this] {
                    if (panel)
                        panel->deleteLater();
                    // Clearing the member makes debugPanel() return null from now on.
                    m_debugPanel = nullptr;
                });
    }
}

void TClientForm::showSettings()
{
    // Made on first use and kept; later calls show and raise the same form.
    if (!m_settingsForm)
        m_settingsForm = new TSettingsForm(m_core.settings(), this);
    m_settingsForm->show();
    m_settingsForm->raise();
    m_settingsForm->activateWindow();
}

void TClientForm::createTrayIcon()
{
    // With no tray, m_trayIcon stays null and minimising leaves the window as it is, since
    // changeEvent and minimiseToTray return early.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon = new QSystemTrayIcon(makeAppIcon(), this);
    m_trayIcon->setObjectName(u"TrayIcon"_s);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a double-click restores the window; other activations are ignored.
                if (reason == QSystemTrayIcon::DoubleClick)
                    restoreFromTray();
            });
}

void TClientForm::updateThroughput()
{
    const UptimeClock& uptime = m_core.connection().uptime();
    m_transfersTabSheet->setThroughputTexts(uptime.downText(), uptime.upText());
    // The tip is kept current also while the icon is shown. Its line break is a CR, which
    // tool tips here do not break at.
    if (m_trayIcon)
        m_trayIcon->setToolTip(
            NetworkText::toolTip(QString(uptime.trayTip()).replace(u'\r', u'\n')));
}

void TClientForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Later shows, such as restoring from the tray, do not start the splash again.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!m_options.debug) {
        m_splash = new TSplashScreen(this);
        m_splash->start();
    }
}

void TClientForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !m_trayIcon)
        return;
    // Hiding from inside the state change confuses some window managers; right after it,
    // the window is gone cleanly.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the window may have been restored before the deferred call runs.
        if (isMinimized())
            minimiseToTray();
    });
}

void TClientForm::minimiseToTray()
{
    if (!m_trayIcon)
        return;
    hide();
    // The tip is refreshed before the icon appears, since it may not have been set while no icon
    // was shown.
    updateThroughput();
    m_trayIcon->show();
}

void TClientForm::restoreFromTray()
{
    if (m_trayIcon)
        m_trayIcon->hide();
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TClientForm::closeUnasked()
{
    // The flag is never cleared, so any later close also skips the question.
    m_closeUnasked = true;
    close();
}

void TClientForm::closeEvent(QCloseEvent* event)
{
    // Once shut down, further close events are accepted at once, so shutdown runs only once.
    if (m_closed) {
        event->accept();
        return;
    }
    // A refused question leaves the window and the program running.
    if (!m_closeUnasked && !m_core.confirmClose()) {
        event->ignore();
        return;
    }
    // An unasked close (a signal) may have come and gone while the question was open.
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_trayIcon)
        m_trayIcon->hide();
    if (m_splash)
        m_splash->close();
    // The core is shut down before m_closed is set, and closed is emitted last, after the work has
    // stopped.
    m_core.shutdown();
    m_closed = true;
    event->accept();
    Q_EMIT closed();
}
