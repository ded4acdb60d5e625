#pragma once

// The server's short answers about users, each shown in an information box that never
// blocks, so the connection goes on while the box is up: hotlist and ignore-list refusals
// (302, 324, 325), the ignore list cleared by the server (326, which also empties the list),
// a user's line speed (601) and the whowas answer (605).

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class IgnoreList;
class MessageDispatcher;
class UserPrompts;

class ChatAnswers final {
    Q_DISABLE_COPY_MOVE(ChatAnswers)

public:
    ChatAnswers(MessageDispatcher& dispatcher, IgnoreList& ignoreList, UserPrompts& prompts);

    // The box texts, for the handlers and their tests.
    static QString lineSpeedText(const QByteArrayList& fields);
    static QString whowasText(const QByteArrayList& fields);
    // The last-online time of a whowas answer: seconds since 1970-01-01 00:00 taken as they
    // are, with no time-zone change, as "ddd MMM dd HH:mm yyyy " in English (e.g.
    // "Thu Jan 01 00:00 1970 "). Text that is not such a number is shown as it came.
    static QString formatLastOnline(const QByteArray& seconds);

private:
    void ignoreListCleared(int serverIndex, const QByteArray& payload);

    IgnoreList& m_ignoreList;
    UserPrompts& m_prompts;
};
