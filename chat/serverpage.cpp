/*
 * Holds one connection's inner pages in order: the two fixed pages, Server Messages and Hotlist,
 * made in the constructor, then channel and private pages appended later. It also tracks the
 * current page index. Each change to the list or to the current index emits a signal so views stay
 * in step. The hotlist models are owned and replaced through setHotlistModel. The browse list is
 * only observed, through a QPointer that goes null if the model is destroyed.
 */
#include "chat/serverpage.h"

#include "chat/chatlinemodel.h"

#include <QAbstractItemModel>

using namespace Qt::StringLiterals;

ServerPage::ServerPage(int serverIndex, const QString& host, QObject* parent)
    : QObject(parent)
    , m_serverIndex(serverIndex)
    , m_host(host)
{
    // Both fixed pages exist from construction on, so serverMessagesPage and hotlistPage can index
    // the list without checks.
    m_pages.append(new ChatPage(serverIndex, ChatPage::Kind::ServerMessages,
                                ChatPage::ServerMessagesCaption.toString(), this));
    m_pages.append(new ChatPage(serverIndex, ChatPage::Kind::Hotlist,
                                ChatPage::HotlistCaption.toString(), this));
}

ServerPage::~ServerPage() = default;

QString ServerPage::caption() const
{
    // Server index 3 on host "alpha" gives "alpha (3)".
    return m_host + u" ("_s + QString::number(m_serverIndex) + u")"_s;
}

void ServerPage::setHost(const QString& host)
{
    if (host == m_host)
        return;
    m_host = host;
    // The signal goes out only on a real change, carrying the full caption, not just the host.
    Q_EMIT captionChanged(caption());
}

int ServerPage::indexOf(const ChatPage* page) const
{
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i) == page)
            return i;
    }
    return -1;
}

QStringList ServerPage::innerPageNames() const
{
    QStringList names;
    names.reserve(m_pages.size());
    for (const ChatPage* page : m_pages)
        names.append(page->caption());
    return names;
}

ChatLineModel& ServerPage::serverMessages() const
{
    return *serverMessagesPage()->output();
}

ChatPage* ServerPage::appendPage(ChatPage::Kind kind, const QString& caption,
                                 const QByteArray& wireName)
{
    auto* created = new ChatPage(m_serverIndex, kind, caption, this);
    // The default argument is a null array, which leaves the wire name unset; an empty but
    // non-null one is still set.
    if (!wireName.isNull())
        created->setWireName(wireName);
    m_pages.append(created);
    Q_EMIT pageInserted(int(m_pages.size()) - 1, created);
    return created;
}

void ServerPage::removePage(ChatPage* page)
{
    const int index = indexOf(page);
    // Both an unknown page (-1) and the two fixed pages (0 and 1) fall below FirstOwnPage and are
    // left alone.
    if (index < FirstOwnPage)
        return;
    const int oldCurrent = m_current;
    m_pages.removeAt(index);
    // Example with pages 0..5: current 4, remove 2, and current becomes 3 for the same page;
    // remove 4 while it is current, and current becomes 4, the page that was at 5.
    if (oldCurrent > index)
        --m_current; // the same page stays current at its new position
    else if (oldCurrent == index)
        m_current = int(m_pages.size()) - 1;
    Q_EMIT pageRemoved(index, page);
    // The signal is needed even when the number stays the same, because a different page now sits
    // at that index.
    if (oldCurrent >= index)
        Q_EMIT currentIndexChanged(m_current);
    // Views drop their references in pageRemoved; the page may be on the stack of the caller.
    page->deleteLater();
}

void ServerPage::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_pages.size() || index == m_current)
        return;
    m_current = index;
    Q_EMIT currentIndexChanged(m_current);
}

void ServerPage::setHotlistModel(HotlistList list, QAbstractItemModel* model)
{
    // Setting the model already in place returns early, so the model in use is never deleted.
    if (list < 0 || list >= HotlistListCount || m_hotlistModels[list] == model)
        return;
    QAbstractItemModel* old = m_hotlistModels[list];
    m_hotlistModels[list] = model;
    if (model)
        model->setParent(this);
    // Views are told before the old model is scheduled for deletion, and deleteLater keeps it
    // alive until control returns to the event loop.
    Q_EMIT hotlistModelChanged(list);
    if (old)
        old->deleteLater();
}

QAbstractItemModel* ServerPage::hotlistModel(HotlistList list) const
{
    if (list < 0 || list >= HotlistListCount)
        return nullptr;
    return m_hotlistModels[list];
}

void ServerPage::setBrowseList(QAbstractItemModel* model)
{
    // Assigning to the QPointer means a model destroyed elsewhere reads back as null.
    if (m_browseList == model)
        return;
    m_browseList = model;
    Q_EMIT browseListChanged();
}
