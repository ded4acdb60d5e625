/*
 * Keeps one ServerPage and one ChatSession per server index, opening both on each login
 * acknowledgement and dropping both when the connection record is released. The output model of
 * every inner page is watched. An appended row sets the unread bit of that page's position in the
 * session's bitset, unless that page is current. Making a page current clears its bit, and
 * removing a page shifts the higher bits down. RefreshActivity turns the bits into tab highlights
 * and the " Act:" text. Input from a page becomes either a commandEntered signal or a message sent
 * through the shared ChatSender.
 */
#include "chat/chatpages.h"

#include "chat/chatlinemodel.h"
#include "protocol/loginhandler.h"
#include "protocol/messagetypes.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

namespace {

// Only inner pages at positions below this can carry an unread mark.
constexpr int MarkablePages = ChatSession::MarkablePages;

} // namespace

ChatPages::ChatPages(TServers& servers, LoginHandler& login, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_sender(servers)
{
    // Runs on every acknowledgement, including the one after a reconnect.
    connect(&login, &LoginHandler::loginAcknowledged, this, &ChatPages::startSession);
    connect(&m_servers, &TServers::recordReleased, this, &ChatPages::closeServerPage);
}

ChatPages::~ChatPages() = default;

void ChatPages::startSession(int serverIndex)
{
    // A reconnect finds the session of the record it kept; only the input history and the
    // channels (the server forgot them) start afresh with each login.
    ChatSession& session = m_sessions[serverIndex];
    // operator[] makes the session on the first login and returns the kept one afterwards. Its
    // unread marks survive the reconnect.
    session.inputHistory.clear();
    session.channelsWithoutPage.clear();
    // The page exists before sessionStarted is emitted, so listeners can look it up at once.
    openServerPage(serverIndex);
    Q_EMIT sessionStarted(serverIndex);
}

ChatSession* ChatPages::session(int serverIndex)
{
    const auto it = m_sessions.find(serverIndex);
    // The pointer stays valid until closeServerPage erases the entry.
    return it == m_sessions.end() ? nullptr : &it->second;
}

const ChatSession* ChatPages::session(int serverIndex) const
{
    const auto it = m_sessions.find(serverIndex);
    return it == m_sessions.end() ? nullptr : &it->second;
}

void ChatPages::BringChatTabForward()
{
    Q_EMIT chatTabWanted();
}

void ChatPages::BringServerPageForward(int serverIndex)
{
    Q_EMIT serverPageWanted(serverIndex);
}

void ChatPages::RequestBrowse(int serverIndex, const QByteArray& wireNickname)
{
    Q_EMIT browseRequested(serverIndex, wireNickname);
}

ServerPage* ChatPages::page(int serverIndex) const
{
    // A linear scan in creation order. openServerPage reuses an existing page, so an index matches
    // at most one page.
    for (ServerPage* page : m_pages) {
        if (page->serverIndex() == serverIndex)
            return page;
    }
    return nullptr;
}

ServerPage* ChatPages::openServerPage(int serverIndex)
{
    // Read on every call, so a page reused after a reconnect picks up the server cell's current
    // host.
    const QString host = m_servers.serverList().cell(serverIndex, ServerListModel::ServerColumn);
    if (ServerPage* existing = page(serverIndex)) {
        existing->setHost(host);
        return existing;
    }
    auto* created = new ServerPage(serverIndex, host, this);
    // Pages present at creation are watched here, and later pages are watched through
    // pageInserted.
    for (ChatPage* inner : created->pages())
        watchPage(inner);
    connect(created, &ServerPage::pageInserted, this,
            [this](int, ChatPage* inner) { watchPage(inner); });
    connect(created, &ServerPage::pageRemoved, this, [this, created](int index, ChatPage*) {
        // Marks follow their pages: the removed page's mark goes, the marks of the pages
        // after it move down with them.
        ChatSession* session = this->session(created->serverIndex());
        // A removed page at or past the limit has only unmarkable pages after it, so no bit moves.
        if (!session || index >= MarkablePages)
            return;
        std::bitset<MarkablePages>& unread = session->unreadPages;
        // Example: marks on pages 0, 2 and 3 (0b1101), and page 2 is removed. below keeps bit 0
        // (0b0001), above is (0b1101 >> 3) << 2 = 0b0100, so the result 0b0101 keeps page 0 and
        // moves page 3's mark to 2.
        const std::bitset<MarkablePages> below =
            index == 0 ? std::bitset<MarkablePages>()
                       : (unread << (MarkablePages - index)) >> (MarkablePages - index);
        const std::bitset<MarkablePages> above = (unread >> (index + 1)) << index;
        unread = below | above;
    });
    connect(created, &ServerPage::currentIndexChanged, this,
            [this, created](int index) { onCurrentIndexChanged(created, index); });
    m_pages.append(created);
    Q_EMIT pageAdded(created);
    return created;
}

void ChatPages::closeServerPage(int serverIndex)
{
    // Erased even when no page exists, so the session never outlives the record.
    m_sessions.erase(serverIndex);
    ServerPage* gone = page(serverIndex);
    if (!gone)
        return;
    m_pages.removeOne(gone);
    Q_EMIT pageRemoved(serverIndex);
    // Views drop their references in pageRemoved; the object may still be on the stack of the
    // signal that released the record.
    gone->disconnect(this);
    gone->deleteLater();
}

void ChatPages::watchPage(ChatPage* page)
{
    // A page without an output model is never watched, so it never gets an unread mark.
    if (ChatLineModel* output = page->output()) {
        connect(output, &QAbstractItemModel::rowsInserted, this,
                [this, page] { onLinesAdded(page); });
    }
}

ChatPage* ChatPages::FindChannelPage(int serverIndex, const QByteArray& wireChannel) const
{
    const ServerPage* serverPage = page(serverIndex);
    if (!serverPage)
        return nullptr;
    for (ChatPage* inner : serverPage->pages()) {
        // Channel names are compared byte for byte. The first matching page in page order wins.
        if (inner->isChannel() && inner->wireName() == wireChannel)
            return inner;
    }
    return nullptr;
}

ChatPage* ChatPages::FindPrivatePage(int serverIndex, const QByteArray& wireNickname) const
{
    const ServerPage* serverPage = page(serverIndex);
    if (!serverPage)
        return nullptr;
    for (ChatPage* inner : serverPage->pages()) {
        if (inner->isPrivate() && SameNickname(inner->wireName(), wireNickname))
            return inner;
    }
    return nullptr;
}

bool ChatPages::SameNickname(const QByteArray& a, const QByteArray& b)
{
    // Example: "Bob" and "bob" match here. The single bytes 0xC4 and 0xE4 compare equal under
    // Latin-1 folding but are not ASCII, so they fall through. They are not valid UTF-8, so the
    // result is false.
    if (a.compare(b, Qt::CaseInsensitive) == 0 && a.size() == b.size()) {
        // Latin-1 folding in compare() is a guess for non-UTF-8 bytes: ASCII only there.
        bool asciiOnly = true;
        for (qsizetype i = 0; i < a.size() && asciiOnly; ++i)
            asciiOnly = a[i] == b[i] || (uchar(a[i]) < 0x80 && uchar(b[i]) < 0x80);
        if (asciiOnly)
            return true;
    }
    if (!QUtf8StringView(a).isValidUtf8() || !QUtf8StringView(b).isValidUtf8())
        return false;
    // Both names are decoded and case-folded. Unlike the check above, this path does not require
    // equal byte lengths.
    return QString::fromUtf8(a).toCaseFolded() == QString::fromUtf8(b).toCaseFolded();
}

bool ChatPages::isFull(int serverIndex) const
{
    const ServerPage* serverPage = page(serverIndex);
    // The leading FirstOwnPage pages are not counted. The server is full at 300 channel and
    // private pages.
    return serverPage && serverPage->count() - ServerPage::FirstOwnPage >= MaxOwnPages;
}

ChatPage* ChatPages::AddChannelPage(int serverIndex, const QByteArray& wireChannel)
{
    ServerPage* serverPage = page(serverIndex);
    if (!serverPage || isFull(serverIndex))
        return nullptr;
    // The caption carries the decoded name, while wireName keeps the original bytes for sends.
    return serverPage->appendPage(ChatPage::Kind::Channel,
                                  ChatPage::ChannelPrefix.toString() + WireToDisplay(wireChannel),
                                  wireChannel);
}

ChatPage* ChatPages::AddPrivatePage(int serverIndex, const QByteArray& wireNickname)
{
    ServerPage* serverPage = page(serverIndex);
    if (!serverPage || isFull(serverIndex))
        return nullptr;
    return serverPage->appendPage(ChatPage::Kind::Private,
                                  ChatPage::PrivatePrefix.toString() + WireToDisplay(wireNickname),
                                  wireNickname);
}

ChatPage* ChatPages::OpenPrivatePage(int serverIndex, const QByteArray& wireNickname)
{
    ChatPage* found = FindPrivatePage(serverIndex, wireNickname);
    // Stays null when the server has no page or is full. ShowPage then does nothing and the caller
    // gets null.
    if (!found)
        found = AddPrivatePage(serverIndex, wireNickname);
    ShowPage(found);
    return found;
}

void ChatPages::ShowPage(ChatPage* page)
{
    if (!page)
        return;
    if (ServerPage* serverPage = this->page(page->serverIndex()))
        serverPage->setCurrentPage(page);
    // The focus is requested even when the server page lookup fails.
    FocusInput(page);
}

void ChatPages::FocusInput(ChatPage* page)
{
    if (page)
        Q_EMIT inputFocusRequested(page);
}

void ChatPages::RemovePage(ChatPage* page)
{
    if (!page)
        return;
    if (ServerPage* serverPage = this->page(page->serverIndex()))
        serverPage->removePage(page);
}

void ChatPages::AddOutputLine(ChatPage* page, QByteArrayView taggedLine)
{
    // The model's rowsInserted then reaches onLinesAdded through watchPage, which applies the
    // unread rule.
    if (page && page->output())
        page->output()->appendLine(taggedLine);
}

void ChatPages::onLinesAdded(ChatPage* page)
{
    const ServerPage* serverPage = this->page(page->serverIndex());
    ChatSession* session = this->session(page->serverIndex());
    if (!serverPage || !session)
        return;
    const int number = serverPage->indexOf(page);
    if (number < 0 || number >= MarkablePages)
        return;
    // A page that is already marked or is current needs no refresh, so a burst of lines emits
    // activityChanged at most once per page.
    if (session->unreadPages.test(size_t(number)) || number == serverPage->currentIndex())
        return;
    session->unreadPages.set(size_t(number));
    RefreshActivity(page->serverIndex());
}

void ChatPages::onCurrentIndexChanged(ServerPage* serverPage, int index)
{
    if (ChatSession* session = this->session(serverPage->serverIndex())) {
        if (index >= 0 && index < MarkablePages)
            session->unreadPages.reset(size_t(index));
    }
    RefreshActivity(serverPage->serverIndex());
}

void ChatPages::RefreshActivity(int serverIndex)
{
    const ServerPage* serverPage = page(serverIndex);
    const ChatSession* session = this->session(serverIndex);
    if (!serverPage || !session)
        return;
    const std::bitset<MarkablePages>& unread = session->unreadPages;
    QList<int> marked;
    for (int number = 0; number < serverPage->count(); ++number) {
        const bool isMarked = number < MarkablePages && unread.test(size_t(number));
        // Every inner page's highlight is set, so pages past the markable limit are always shown
        // unhighlighted.
        serverPage->page(number)->setHighlighted(isMarked);
        if (isMarked)
            marked.append(number);
    }
    m_activityText = ActivityText(marked);
    Q_EMIT activityChanged(m_activityText);
}

QString ChatPages::ActivityText(const QList<int>& markedPages)
{
    if (markedPages.isEmpty())
        return {};
    QStringList numbers;
    numbers.reserve(markedPages.size());
    for (int number : markedPages)
        numbers.append(QString::number(number + 1));
    // Example: marked pages {2, 4} give " Act: 3, 5".
    return u" Act: "_s + numbers.join(u", "_s);
}

void ChatPages::SubmitInput(ChatPage* page, const QString& text)
{
    if (!page)
        return;
    const int serverIndex = page->serverIndex();
    if (ChatSession* session = this->session(serverIndex))
        session->inputHistory.append(text);
    if (text.startsWith(u'/')) {
        // Example: "/join" becomes "/join ", giving command "join" and empty arguments. "/msg bob
        // hi" gives "msg" and "bob hi". "/" alone gives an empty command.
        const QString line = text.contains(u' ') ? text : text + u' ';
        const qsizetype space = line.indexOf(u' ');
        Q_EMIT commandEntered(serverIndex, line.mid(1, space - 1), line.mid(space + 1));
        return;
    }
    switch (page->kind()) {
    case ChatPage::Kind::Private:
        // The target is the page's wire bytes, and the text is converted by DisplayToWire.
        m_sender.send(serverIndex, MessageType::PrivateMessage,
                      {page->wireName(), DisplayToWire(text)});
        break;
    case ChatPage::Kind::Channel:
        // An empty line goes out too: the server decides what to make of it.
        m_sender.send(serverIndex, MessageType::PublicMessage,
                      {page->wireName(), DisplayToWire(text)});
        break;
    case ChatPage::Kind::ServerMessages:
    case ChatPage::Kind::Hotlist:
        break;
    }
}

void ChatPages::SubmitServerInput(int serverIndex, const QString& text)
{
    // Without a server page the input is dropped and not kept in the history.
    if (ServerPage* serverPage = page(serverIndex))
        SubmitInput(serverPage->serverMessagesPage(), text);
}

void ChatPages::SendWhois(int serverIndex, const QByteArray& wireNickname)
{
    m_sender.send(serverIndex, MessageType::WhoisRequest, {wireNickname});
}

void ChatPages::SendHotlistAdd(int serverIndex, const QByteArray& wireNickname)
{
    m_sender.send(serverIndex, MessageType::HotlistAdd, {wireNickname});
}

void ChatPages::SendIgnore(int serverIndex, const QByteArray& wireNickname)
{
    m_sender.send(serverIndex, MessageType::Ignore, {wireNickname});
}

void ChatPages::LeaveChannel(ChatPage* page)
{
    // Only channel pages send the leave message, and the page stays open here.
    if (page && page->isChannel())
        m_sender.send(page->serverIndex(), MessageType::Part, {page->wireName()});
}
