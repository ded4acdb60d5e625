/*
 * Tracks which main page and which server's chat page are current, and keeps the status bar's
 * server totals in step with both. It follows the chat pages' additions and removals so that the
 * current server names an existing page or is NoChatPage, and moves to the Servers page when the
 * last server page goes. Each public change and each removal ends in updateTotals, which tells the
 * panels whether a chat page is on screen and which server it belongs to.
 */
#include "app/mainviewstate.h"

#include "chat/chatpages.h"
#include "chat/serverpage.h"
#include "config/userprompts.h"
#include "protocol/statuspanels.h"

using namespace Qt::StringLiterals;

MainViewState::MainViewState(ChatPages& chatPages, StatusPanels& statusPanels, UserPrompts& prompts,
                             QObject* parent)
    : QObject(parent)
    , m_chatPages(chatPages)
    , m_statusPanels(statusPanels)
    , m_prompts(prompts)
{
    connect(&m_chatPages, &ChatPages::pageAdded, this, &MainViewState::onPageAdded);
    connect(&m_chatPages, &ChatPages::pageRemoved, this, &MainViewState::onPageRemoved);
}

bool MainViewState::needsServer(int page)
{
    // These pages are refused while no server page exists.
    return page == ChatPage || page == SearchPage || page == SharesPage;
}

bool MainViewState::isServerPageShown(int serverIndex) const
{
    // NoChatPage never counts as shown, even while the Chat page is up.
    return m_mainPage == ChatPage && m_currentChatServer != NoChatPage &&
           m_currentChatServer == serverIndex;
}

bool MainViewState::selectMainPage(int page)
{
    // Out-of-range pages are refused with no signal and no totals update.
    if (page < 0 || page >= PageCount)
        return false;
    if (needsServer(page) && m_chatPages.isEmpty()) {
        // Repeated first, so that the view is back on its page before the box comes up.
        Q_EMIT mainPageChanged(m_mainPage);
        m_prompts.information(u"Connect to a server first"_s);
        updateTotals();
        return false;
    }
    setMainPage(MainPage(page));
    updateTotals();
    return true;
}

void MainViewState::setMainPage(MainPage page)
{
    // Reselecting the current page emits nothing and keeps the previous page as it was.
    if (page == m_mainPage)
        return;
    m_previousPage = m_mainPage;
    m_mainPage = page;
    Q_EMIT mainPageChanged(page);
}

void MainViewState::setCurrentChatServer(int serverIndex)
{
    // An index without a page is treated as NoChatPage.
    if (serverIndex != NoChatPage && !m_chatPages.page(serverIndex))
        serverIndex = NoChatPage;
    if (serverIndex != m_currentChatServer) {
        m_currentChatServer = serverIndex;
        Q_EMIT currentChatServerChanged(serverIndex);
    }
    updateTotals();
}

void MainViewState::showServerPage(int serverIndex)
{
    // An unknown index is ignored entirely: no page switch and no serverPageShown.
    if (!m_chatPages.page(serverIndex))
        return;
    if (serverIndex != m_currentChatServer) {
        m_currentChatServer = serverIndex;
        Q_EMIT currentChatServerChanged(serverIndex);
    }
    setMainPage(ChatPage);
    updateTotals();
    // Emitted even when the page and server were already current.
    Q_EMIT serverPageShown(serverIndex);
}

void MainViewState::onPageAdded(ServerPage* page)
{
    // Only the first page added becomes current; later ones leave the choice alone.
    if (m_currentChatServer == NoChatPage)
        setCurrentChatServer(page->serverIndex());
}

void MainViewState::onPageRemoved(int serverIndex)
{
    // With pages for servers 2 and 5 and server 2 current, removing 2 makes 5 current; once no
    // pages remain, the current server becomes NoChatPage whichever page went.
    if (serverIndex == m_currentChatServer || m_chatPages.isEmpty()) {
        const int next =
            m_chatPages.isEmpty() ? NoChatPage : m_chatPages.pages().constFirst()->serverIndex();
        if (next != m_currentChatServer) {
            m_currentChatServer = next;
            Q_EMIT currentChatServerChanged(next);
        }
    }
    // The last server page went: the Servers page takes over, as the page rule would refuse
    // the Chat, Search and Shares pages from now on anyway.
    if (m_chatPages.isEmpty())
        setMainPage(ServersPage);
    updateTotals();
}

void MainViewState::updateTotals()
{
    m_statusPanels.UpdateServerTotals(m_mainPage == ChatPage, m_currentChatServer);
}
