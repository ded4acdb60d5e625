/*
 * Keeps each connection's ignore list in two places: a NicknameList installed as its server page's
 * ignore list model, and the session's ignore set. Both change only when the server confirms an
 * Ignore or Unignore. AddUser and RemoveUser just send the request. The confirmation handlers then
 * update the view and the set together. isIgnored reads the view while the connection has a page
 * and falls back to the set otherwise. ClearIgnoreList empties both at each new session.
 */
#include "chat/ignorelist.h"

#include "chat/chatpages.h"
#include "chat/hotlist.h"
#include "config/userprompts.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

IgnoreList::IgnoreList(MessageDispatcher& dispatcher, ChatPages& chatPages, UserPrompts& prompts,
                       QObject* parent)
    : QObject(parent)
    , m_chatPages(chatPages)
    , m_prompts(prompts)
{
    // Both handlers take the whole payload as one nickname in input.text, still in wire encoding.
    dispatcher.registerHandler(
        MessageType::Ignore, MessageShape::whole(),
        [this](int serverIndex, const MessageInput& input) { ignored(serverIndex, input); });
    dispatcher.registerHandler(
        MessageType::Unignore, MessageShape::whole(),
        [this](int serverIndex, const MessageInput& input) { unignored(serverIndex, input); });

    // Pages made before this object existed get their list here; pages made later get it through
    // pageAdded.
    for (ServerPage* page : m_chatPages.pages())
        installList(page);
    connect(&m_chatPages, &ChatPages::pageAdded, this, &IgnoreList::installList);
    // The view and the set start afresh with each login, together, so that the view always
    // shows what the filter holds.
    connect(&m_chatPages, &ChatPages::sessionStarted, this, &IgnoreList::ClearIgnoreList);
}

void IgnoreList::installList(ServerPage* page)
{
    // setHotlistModel reparents the list to the page and deletes any model it replaces, so nothing
    // here keeps ownership.
    page->setHotlistModel(ServerPage::IgnoreList, new NicknameList({u"Ignore List"_s}));
}

NicknameList* IgnoreList::ignoredUsers(int serverIndex) const
{
    const ServerPage* page = m_chatPages.page(serverIndex);
    // The cast yields null if the slot holds a model of another type, and callers treat that like
    // a missing page.
    return page ? qobject_cast<NicknameList*>(page->hotlistModel(ServerPage::IgnoreList)) : nullptr;
}

bool IgnoreList::isIgnored(int serverIndex, const QString& nickname) const
{
    // The view mirrors the set and finds a nickname in constant time, which matters when a
    // flood of public messages meets a long list; the set is read only while the connection
    // has no chat page.
    if (const NicknameList* list = ignoredUsers(serverIndex))
        return list->contains(nickname);
    const ChatSession* session = m_chatPages.session(serverIndex);
    return session && session->ignoreSet.contains(nickname, Qt::CaseInsensitive);
}

void IgnoreList::AddUser(int serverIndex)
{
    const std::optional<QString> answer = m_prompts.inputText(u"Ignore user"_s, {}, {});
    // A cancelled prompt (no value) or an empty answer sends nothing; the typed text is converted
    // to wire form before it goes out.
    if (answer && !answer->isEmpty())
        m_chatPages.sender().send(serverIndex, MessageType::Ignore, {DisplayToWire(*answer)});
}

void IgnoreList::RemoveUser(int serverIndex, const QByteArray& wireNickname)
{
    m_chatPages.sender().send(serverIndex, MessageType::Unignore, {wireNickname});
}

void IgnoreList::ClearIgnoreList(int serverIndex)
{
    if (NicknameList* list = ignoredUsers(serverIndex))
        list->clear();
    if (ChatSession* session = m_chatPages.session(serverIndex))
        session->ignoreSet.clear();
}

void IgnoreList::ignored(int serverIndex, const MessageInput& input)
{
    const QString nickname = WireToDisplay(input.text);
    // This has to be read before the row is added: afterwards isIgnored would find the nickname in
    // the view and the set would never get it. For example, a first confirmation gives known
    // false, so the row is added and the set is appended; a repeated one gives known true and
    // changes neither.
    const bool known = isIgnored(serverIndex, nickname);
    // The row stores the wire bytes, while the duplicate check uses the display form.
    if (NicknameList* list = ignoredUsers(serverIndex); list && !list->contains(nickname))
        list->addRow(input.text);
    ChatSession* session = m_chatPages.session(serverIndex);
    if (session && !known)
        session->ignoreSet.append(nickname);
}

void IgnoreList::unignored(int serverIndex, const MessageInput& input)
{
    const QString nickname = WireToDisplay(input.text);
    NicknameList* list = ignoredUsers(serverIndex);
    // The set is pruned only when the view actually held the row; without a page or a matching
    // row, nothing changes.
    if (!list || !list->removeRow(nickname))
        return;
    if (ChatSession* session = m_chatPages.session(serverIndex))
        session->ignoreSet.removeIf([&nickname](const QString& entry) {
            return entry.compare(nickname, Qt::CaseInsensitive) == 0;
        });
}
