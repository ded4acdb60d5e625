/*
 * Keeps one TServerTabSheet per ServerPage of ChatPages, found by server index, and keeps the
 * current tab in step with MainViewState both ways. The user's tab changes go out through
 * onCurrentChanged as setCurrentChatServer. The view state's changes come in through selectServer,
 * which sets m_following while it switches tabs so that the resulting currentChanged is not sent
 * back. Pages that exist at construction are added by the loop, later ones through pageAdded.
 */
#include "ui/chatpagecontrol.h"

#include "app/mainviewstate.h"
#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/serverpage.h"
#include "ui/networktext.h"
#include "ui/serverframe.h"
#include "ui/servertabsheet.h"

#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

ChatPageControl::ChatPageControl(ChatModule& chat, MainViewState& viewState, QWidget* parent)
    : QTabWidget(parent)
    , m_chat(chat)
    , m_chatPages(chat.pages())
    , m_viewState(viewState)
{
    setObjectName(u"ChatPageControl"_s);
    setAccessibleName(u"Chat pages"_s);
    connect(&m_chatPages, &ChatPages::pageAdded, this, &ChatPageControl::addServerPage);
    connect(&m_chatPages, &ChatPages::pageRemoved, this, &ChatPageControl::removeServerPage);
    connect(&m_viewState, &MainViewState::currentChatServerChanged, this,
            &ChatPageControl::selectServer);
    connect(&m_viewState, &MainViewState::serverPageShown, this, &ChatPageControl::bringForward);
    connect(this, &QTabWidget::currentChanged, this, &ChatPageControl::onCurrentChanged);
    for (ServerPage* page : m_chatPages.pages())
        addServerPage(page);
}

// Tabs are found by asking each sheet for its server index, since a tab's position is not tied to
// it; tabs that are not server sheets are skipped, and no match gives null.
TServerTabSheet* ChatPageControl::serverTabSheet(int serverIndex) const
{
    for (int tab = 0; tab < count(); ++tab) {
        auto* sheet = qobject_cast<TServerTabSheet*>(widget(tab));
        if (sheet && sheet->serverIndex() == serverIndex)
            return sheet;
    }
    return nullptr;
}

int ChatPageControl::serverIndexAt(int tab) const
{
    const auto* sheet = qobject_cast<TServerTabSheet*>(widget(tab));
    // widget(-1), the value currentChanged gives when no tab is left, returns null, so that case
    // also yields NoChatPage.
    return sheet ? sheet->serverIndex() : MainViewState::NoChatPage;
}

void ChatPageControl::addServerPage(ServerPage* page)
{
    // A page that already has a tab is not added twice, so the constructor's loop and pageAdded
    // may overlap.
    if (serverTabSheet(page->serverIndex()))
        return;
    auto* sheet = new TServerTabSheet(*page, m_chat);
    addTab(sheet, NetworkText::tabText(page->caption()));
    connect(sheet->frame(), &TServerFrame::connectionPageRequested, this, [this](int number) {
        // The number is a tab index; e.g. 10 with three tabs is ignored.
        if (number >= 0 && number < count())
            setCurrentIndex(number);
    });
    connect(page, &ServerPage::captionChanged, sheet, [this, sheet](const QString& caption) {
        // The index is looked up when the caption changes, because removing other tabs shifts it;
        // the sheet as context ends the connection when the sheet goes.
        setTabText(indexOf(sheet), NetworkText::tabText(caption));
    });
}

void ChatPageControl::removeServerPage(int serverIndex)
{
    TServerTabSheet* sheet = serverTabSheet(serverIndex);
    if (!sheet)
        return;
    removeTab(indexOf(sheet));
    // removeTab only takes the sheet out of the tab bar; the sheet is deleted later, from the
    // event loop.
    sheet->deleteLater();
}

void ChatPageControl::onCurrentChanged(int tab)
{
    // A change made by selectServer came from the view state; reporting it would only repeat it.
    if (m_following)
        return;
    m_viewState.setCurrentChatServer(serverIndexAt(tab));
    if (TServerTabSheet* sheet = qobject_cast<TServerTabSheet*>(widget(tab)))
        sheet->frame()->focusInput();
}

void ChatPageControl::selectServer(int serverIndex)
{
    TServerTabSheet* sheet = serverTabSheet(serverIndex);
    if (!sheet)
        return;
    // setCurrentWidget emits currentChanged before returning, while the flag is still set; the
    // rollback clears it when the scope ends.
    const QScopedValueRollback following(m_following, true);
    setCurrentWidget(sheet);
}

void ChatPageControl::bringForward(int serverIndex)
{
    TServerTabSheet* sheet = serverTabSheet(serverIndex);
    if (!sheet)
        return;
    // Unlike a plain selection, bringing a page forward also shows its server messages and puts
    // the focus in its input line.
    selectServer(serverIndex);
    sheet->frame()->showServerMessages();
    sheet->frame()->focusInput();
}
