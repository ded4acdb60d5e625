/*
 * Builds a private page's frame: the page's output view above its input line, and a context menu
 * on the output view whose actions pass the page's server index and nickname to ChatPages.
 */
#include "ui/privmsgframe.h"

#include "chat/chatmodule.h"
#include "chat/chatpage.h"
#include "chat/chatpages.h"
#include "protocol/wiretext.h"
#include "ui/chatpagesheet.h"
#include "ui/fatmemo.h"
#include "ui/inputmemo.h"

#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPrivMsgFrame::TPrivMsgFrame(ChatPage& page, ChatModule& chat, QWidget* parent)
    : QWidget(parent)
    , m_page(&page)
    , m_chatPages(chat.pages())
{
    setObjectName(u"PrivMsgFrame"_s);
    m_output = ChatViews::NewOutputView(page.output(), u"OutputFatMemo"_s, this);
    m_output->setAccessibleName(u"Private messages"_s);
    m_input = new TInputMemo(page, m_chatPages, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_input);

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"PrivMsgPopupMenu"_s);
    // The nickname is read each time an action fires, not at construction; m_page is a QPointer,
    // so once the page is destroyed the actions get an empty QByteArray instead of reading a
    // deleted page.
    const auto nickname = [this] { return m_page ? m_page->wireName() : QByteArray(); };
    // The server index is copied into each lambda at construction, so it stays fixed for the
    // frame's life.
    const int serverIndex = page.serverIndex();
    m_menu->addAction(u"Whois"_s, this, [this, serverIndex, nickname] {
        m_chatPages.SendWhois(serverIndex, nickname());
    });
    m_menu->addAction(u"Browse"_s, this, [this, serverIndex, nickname] {
        m_chatPages.RequestBrowse(serverIndex, nickname());
    });
    m_menu->addAction(u"Hotlist"_s, this, [this, serverIndex, nickname] {
        m_chatPages.SendHotlistAdd(serverIndex, nickname());
    });
    m_menu->addAction(u"Close"_s, this, [this] {
        // Queued: the page (and this frame with it) goes while the menu is still returning.
        QMetaObject::invokeMethod(
            &m_chatPages,
            [chatPages = &m_chatPages, page = m_page] { chatPages->RemovePage(page); },
            Qt::QueuedConnection);
    });
    // With CustomContextMenu the view emits a viewport-relative point, which is mapped to global
    // coordinates before popup.
    m_output->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_output, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_output->viewport()->mapToGlobal(pos)); });
}
