/*
 * Builds one connection's frame and keeps its tab widget in step with the ServerPage. A sheet is
 * made for each inner page, with its contents built through buildFrame when the sheet asks for
 * them; the server messages sheet is built at once. Changes coming from the page move the tabs
 * while m_following is set, and only a tab change made with m_following clear is written back to
 * the page, so the two never feed each other in a loop. Only the shown sheet keeps updates
 * enabled, and built input lines and views get this frame as event filter for the Alt/Ctrl+digit
 * page keys.
 */
#include "ui/serverframe.h"

#include "chat/chatmodule.h"
#include "chat/chatpage.h"
#include "chat/chatpages.h"
#include "chat/inputline.h"
#include "chat/serverpage.h"
#include "protocol/servers.h"
#include "ui/channelframe.h"
#include "ui/chatpagesheet.h"
#include "ui/fatmemo.h"
#include "ui/hotlisttabsheet.h"
#include "ui/inputmemo.h"
#include "ui/networktext.h"
#include "ui/privmsgframe.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QColor TServerFrame::HighlightColor = QColor(Qt::red);

TServerFrame::TServerFrame(ServerPage& page, ChatModule& chat, QWidget* parent)
    : QWidget(parent)
    , m_serverIndex(page.serverIndex())
    , m_page(&page)
    , m_chat(chat)
    , m_chatPages(chat.pages())
{
    setObjectName(u"ServerFrame"_s);
    m_windowPageControl = new QTabWidget(this);
    m_windowPageControl->setObjectName(u"WindowPageControl"_s);
    m_windowPageControl->setAccessibleName(u"Server windows"_s);

    {
        // Existing inner pages are copied in, in order, and the page's current index is applied
        // before any signal is connected.
        const QScopedValueRollback following(m_following, true);
        for (int index = 0; index < page.count(); ++index)
            insertPage(index, page.page(index));
        m_windowPageControl->setCurrentIndex(page.currentIndex());
    }
    // Called directly because onTabChanged is not connected yet, so the initial current sheet gets
    // its updates turned on.
    showSheet(m_windowPageControl->currentIndex());

    connect(&page, &ServerPage::pageInserted, this, &TServerFrame::insertPage);
    connect(&page, &ServerPage::pageRemoved, this, &TServerFrame::removePage);
    connect(&page, &ServerPage::currentIndexChanged, this, &TServerFrame::followCurrent);
    connect(m_windowPageControl, &QTabWidget::currentChanged, this, &TServerFrame::onTabChanged);
    // Requests for pages of other connections find no sheet in sheetOf and are ignored by
    // focusPageInput.
    connect(&m_chatPages, &ChatPages::inputFocusRequested, this, &TServerFrame::focusPageInput);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_windowPageControl);
}

QString TServerFrame::tabCaption(const QString& caption)
{
    return NetworkText::tabText(caption);
}

TChatPageSheet* TServerFrame::createSheet(ChatPage* page)
{
    // The builder runs buildFrame on this frame when the sheet builds its contents.
    auto* sheet = new TChatPageSheet(*page, sheetObjectName(page->kind()),
                                     [this](TChatPageSheet& built) { buildFrame(built); });
    // The server's own page is what the frame's accessors and menu stand for: made at once.
    if (page->kind() == ChatPage::Kind::ServerMessages)
        sheet->ensureBuilt();
    return sheet;
}

QString TServerFrame::sheetObjectName(ChatPage::Kind kind)
{
    switch (kind) {
    case ChatPage::Kind::ServerMessages:
        return u"ServerMsgTabSheet"_s;
    case ChatPage::Kind::Hotlist:
        return u"HotlistTabSheet"_s;
    case ChatPage::Kind::Channel:
        return u"ChannelTabSheet"_s;
    case ChatPage::Kind::Private:
        return u"PrivMsgTabSheet"_s;
    }
    // Reached only for a Kind value outside the listed cases; the sheet then gets an empty object
    // name.
    return {};
}

void TServerFrame::buildFrame(TChatPageSheet& sheet)
{
    ChatPage* page = sheet.page();
    // A sheet whose page is already gone gets no contents.
    if (!page)
        return;
    switch (page->kind()) {
    case ChatPage::Kind::ServerMessages:
        buildServerMessages(sheet);
        break;
    case ChatPage::Kind::Hotlist: {
        // The Hotlist frame is built from the ServerPage itself, not from the inner page, so it
        // needs m_page to still exist.
        if (!m_page)
            return;
        auto* frame = new THotlistTabSheet(*m_page, m_chat);
        frame->setObjectName(u"HotlistFrame"_s);
        sheet.setFrame(frame, nullptr, {});
        break;
    }
    case ChatPage::Kind::Channel: {
        auto* frame = new TChannelFrame(*page, m_chat);
        sheet.setFrame(frame, frame->inputLine(), {frame->topicView(), frame->outputView()});
        break;
    }
    case ChatPage::Kind::Private: {
        auto* frame = new TPrivMsgFrame(*page, m_chat);
        sheet.setFrame(frame, frame->inputLine(), {frame->outputView()});
        break;
    }
    }
    // Page keys work in every built input line and view because each gets this frame as event
    // filter; the Hotlist sheet hands over no input line and no views, so nothing there is
    // filtered.
    if (sheet.inputLine())
        sheet.inputLine()->installEventFilter(this);
    for (TFatMemo* view : sheet.views())
        view->installEventFilter(this);
}

void TServerFrame::buildServerMessages(TChatPageSheet& sheet)
{
    auto* frame = new QWidget;
    m_output = ChatViews::NewOutputView(sheet.page()->output(), u"ServerMsgFatMemo"_s, frame);
    m_output->setAccessibleName(u"Server chat"_s);
    m_input = new TInputMemo(*sheet.page(), m_chatPages, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_input);

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"ServerFramePopupMenu"_s);
    m_menu->addAction(u"Disconnect"_s, this, [this] {
        // The user's own disconnect: "Not connected", no reconnect.
        TServers& servers = m_chatPages.servers();
        // The index is copied, so the queued call does not read this frame when it runs.
        const int serverIndex = m_serverIndex;
        QMetaObject::invokeMethod(
            &servers, [&servers, serverIndex] { servers.disconnectByUser(serverIndex); },
            Qt::QueuedConnection);
    });
    m_output->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_output, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_output->viewport()->mapToGlobal(pos)); });
    sheet.setFrame(frame, m_input, {m_output});
}

void TServerFrame::insertPage(int index, ChatPage* page)
{
    TChatPageSheet* sheet = createSheet(page);
    // Parked until it is the current page (see showSheet).
    sheet->setUpdatesEnabled(false);
    {
        // insertTab can move the tab widget's current index (the first tab becomes current, and
        // inserting before the current tab shifts its index); m_following keeps that change from
        // being written back, and the page's own current index is then reapplied.
        const QScopedValueRollback following(m_following, true);
        m_windowPageControl->insertTab(index, sheet, tabCaption(page->caption()));
        if (m_page && m_windowPageControl->currentIndex() != m_page->currentIndex())
            m_windowPageControl->setCurrentIndex(m_page->currentIndex());
    }
    // The connection uses this frame as context, so it ends when the frame is destroyed;
    // updateHighlight looks the sheet up again on every change.
    connect(page, &ChatPage::highlightedChanged, this, [this, page] { updateHighlight(page); });
    updateHighlight(page);
}

void TServerFrame::removePage(int index, ChatPage* page)
{
    // The given index is tried first; if the tab there is not this page's sheet, the sheet is
    // found by page, and the tab is removed at the sheet's actual index.
    QWidget* sheet = m_windowPageControl->widget(index);
    if (!sheet || sheetOf(page) != sheet)
        sheet = sheetOf(page);
    if (!sheet)
        return;
    const QScopedValueRollback following(m_following, true);
    m_windowPageControl->removeTab(m_windowPageControl->indexOf(sheet));
    // removeTab only takes the sheet out of the tab widget, so it is deleted separately here.
    sheet->deleteLater();
}

TChatPageSheet* TServerFrame::sheetAt(int index) const
{
    return qobject_cast<TChatPageSheet*>(m_windowPageControl->widget(index));
}

TChatPageSheet* TServerFrame::sheetOf(const ChatPage* page) const
{
    for (int index = 0; index < m_windowPageControl->count(); ++index) {
        TChatPageSheet* sheet = sheetAt(index);
        if (sheet && sheet->page() == page)
            return sheet;
    }
    return nullptr;
}

void TServerFrame::followCurrent(int index)
{
    // With the focus on the page that goes, the switch would look for a new focus through the
    // whole window's focus chain; the new page's input line gets it below anyway.
    QWidget* focused = window()->focusWidget();
    QWidget* leaving = m_windowPageControl->currentWidget();
    if (focused && leaving && leaving->isAncestorOf(focused) &&
        index != m_windowPageControl->currentIndex())
        focused->clearFocus();
    {
        const QScopedValueRollback following(m_following, true);
        m_windowPageControl->setCurrentIndex(index);
    }
    // After the switch the new current page's input line takes the focus, if it and the window are
    // visible.
    focusInput();
}

void TServerFrame::showSheet(int index)
{
    // Switching pages turns updates off and on again for the whole page stack, and Qt walks
    // every widget below a widget whose updates change, except below one whose updates are
    // off of its own. So every page but the shown one is kept with its updates off: a switch
    // then walks the two pages involved, however many there are.
    QWidget* shown = m_windowPageControl->widget(index);
    // Nothing changes when the shown sheet is already this one, so each sheet's updates are
    // switched at most once per change.
    if (shown == m_shownSheet)
        return;
    if (shown)
        shown->setUpdatesEnabled(true);
    if (m_shownSheet)
        m_shownSheet->setUpdatesEnabled(false);
    m_shownSheet = shown;
}

void TServerFrame::onTabChanged(int index)
{
    showSheet(index);
    // The shown sheet always follows the tab; only a change the user made, not one following the
    // page, goes back to the page.
    if (m_following || !m_page)
        return;
    m_page->setCurrentIndex(index);
}

void TServerFrame::updateHighlight(ChatPage* page)
{
    TChatPageSheet* sheet = sheetOf(page);
    if (!sheet)
        return;
    const int index = m_windowPageControl->indexOf(sheet);
    // An invalid QColor resets the tab's text to the tab bar's default colour.
    m_windowPageControl->tabBar()->setTabTextColor(index, page->isHighlighted() ? HighlightColor
                                                                                : QColor());
}

void TServerFrame::showServerMessages()
{
    if (m_page)
        m_page->setCurrentIndex(ServerPage::ServerMessagesPage);
}

void TServerFrame::focusInput()
{
    if (TChatPageSheet* sheet = sheetAt(m_windowPageControl->currentIndex()))
        focusPageInput(sheet->page());
}

void TServerFrame::focusPageInput(ChatPage* page)
{
    TChatPageSheet* sheet = sheetOf(page);
    // A page not on screen is left unbuilt.
    if (!sheet || !window()->isVisible() || !sheet->isVisible() || !sheet->inputLine())
        return;
    // The sheet can be visible while its input line is hidden; the focus is only set on a visible
    // line.
    if (sheet->inputLine()->isVisible())
        sheet->inputLine()->setFocus();
}

int TServerFrame::pageKeyNumber(const QKeyEvent* event, bool* connection)
{
    // Example: Alt+3 on the main row has no other modifier, Alt is set and Ctrl is not, so the
    // digit 3 goes to InputLine::PageNumberForDigit and *connection becomes false.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Keypad digits do not count, nor do combinations with further modifiers.
    if (modifiers & (Qt::KeypadModifier | Qt::ShiftModifier | Qt::MetaModifier))
        return -1;
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Exactly one of Alt and Ctrl must be held: both or neither is no page key.
    if (alt == ctrl)
        return -1;
    const int key = event->key();
    if (key < Qt::Key_0 || key > Qt::Key_9)
        return -1;
    if (connection)
        *connection = ctrl;
    // Qt::Key_0 to Qt::Key_9 are consecutive codes, so the subtraction gives the digit 0 to 9.
    return InputLine::PageNumberForDigit(key - Qt::Key_0);
}

bool TServerFrame::eventFilter(QObject* watched, QEvent* event)
{
    // ShortcutOverride is handled as well, because a shortcut bound to the same key would
    // otherwise take it before the KeyPress arrives.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool connection = false;
        const int number = pageKeyNumber(key, &connection);
        if (number >= 0) {
            // Claim the key before any shortcut can, then act on the press itself.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (connection)
                Q_EMIT connectionPageRequested(number);
            else if (m_page && number < m_page->count())
                m_page->setCurrentIndex(number);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
