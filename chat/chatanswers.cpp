/*
 * Registers dispatcher handlers for several server replies and shows each as an information
 * prompt. Most of them are built by the box helper from a function that turns the input into text.
 * The reply that clears the ignore list also clears the local ignore list for that server before
 * it reports the count.
 */
#include "chat/chatanswers.h"

#include "chat/ignorelist.h"
#include "config/fixedtables.h"
#include "config/userprompts.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/wiretext.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

using namespace Qt::StringLiterals;

ChatAnswers::ChatAnswers(MessageDispatcher& dispatcher, IgnoreList& ignoreList,
                         UserPrompts& prompts)
    : m_ignoreList(ignoreList)
    , m_prompts(prompts)
{
    using namespace MessageType;
    // box ignores the server index and forwards each reply to one prompt, with the text built by
    // the given function.
    const auto box = [this](auto text) {
        return [this, text](int, const MessageInput& input) { m_prompts.information(text(input)); };
    };
    dispatcher.registerHandler(
        HotlistRefused, MessageShape::whole(), box([](const MessageInput& in) {
            return u"Cannot add user "_s + WireToDisplay(in.text) + u" to the hotlist"_s;
        }));
    dispatcher.registerHandler(NotIgnored, MessageShape::whole(), box([](const MessageInput& in) {
                                   return u"User "_s + WireToDisplay(in.text) +
                                          u" is not ignored"_s;
                               }));
    dispatcher.registerHandler(
        AlreadyIgnored, MessageShape::whole(), box([](const MessageInput& in) {
            return u"User "_s + WireToDisplay(in.text) + u" is already ignored"_s;
        }));
    dispatcher.registerHandler(IgnoreListCleared, MessageShape::whole(),
                               [this](int serverIndex, const MessageInput& input) {
                                   ignoreListCleared(serverIndex, input.text);
                               });
    dispatcher.registerHandler(LineSpeed, MessageShape::fields(2), box([](const MessageInput& in) {
                                   return lineSpeedText(in.fields);
                               }));
    dispatcher.registerHandler(Whowas, MessageShape::fields(3),
                               box([](const MessageInput& in) { return whowasText(in.fields); }));
}

void ChatAnswers::ignoreListCleared(int serverIndex, const QByteArray& payload)
{
    // The local list is cleared first; the payload is only shown as the number of users removed.
    m_ignoreList.ClearIgnoreList(serverIndex);
    m_prompts.information(u"Removed "_s + WireToDisplay(payload) + u" user(s) from ignore list"_s);
}

QString ChatAnswers::lineSpeedText(const QByteArrayList& fields)
{
    // value() gives an empty field when one is missing, so a short reply still yields a sentence
    // instead of reading out of range.
    return u"User "_s + WireToDisplay(fields.value(0)) + u"'s speed is "_s +
           LineSpeedNameFromText(QByteArrayView(fields.value(1)));
}

QString ChatAnswers::whowasText(const QByteArrayList& fields)
{
    // One value per line, the labels padded so that the values line up.
    return u"Whowas\nUser:        "_s + WireToDisplay(fields.value(0)) + u"\nStatus:      "_s +
           WireToDisplay(fields.value(1)) + u"\nLast Online: "_s +
           formatLastOnline(fields.value(2));
}

QString ChatAnswers::formatLastOnline(const QByteArray& seconds)
{
    bool ok = false;
    // Surrounding whitespace is trimmed before parsing, so " 0 " is read as 0.
    const qint64 value = seconds.trimmed().toLongLong(&ok);
    if (ok) {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(value, QTimeZone::utc());
        // Years beyond four digits do not fit the pattern; such a value is not a real time.
        if (time.isValid() && time.date().year() >= 1 && time.date().year() <= 9999)
            return QLocale::c().toString(time, u"ddd MMM dd HH:mm yyyy "_s);
    }
    // A field that is not a number, or a time outside years 1..9999, is shown as received. For
    // example, "0" instead gives "Thu Jan 01 00:00 1970 ".
    return WireToDisplay(seconds);
}
