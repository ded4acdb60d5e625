#pragma once

// What the chat keeps about one connection: made when the server acknowledges the login and
// dropped when the connection record is released, so that a reconnect (the record lives on
// through its countdown) keeps the marks, pings and ignore set. ChatPages holds the sessions.

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <bitset>

struct ChatSession {
    // The unread set holds page numbers 0 to 255; higher pages are never marked.
    static constexpr int MarkablePages = 256;

    // Page numbers of the server's chat pages with unseen activity.
    std::bitset<MarkablePages> unreadPages;
    // Lines sent from this server's chat input lines; started afresh at each login.
    QStringList inputHistory;
    // Pings still waiting for an answer: send times and nicknames, index by index.
    QStringList pingTimes;
    QStringList pingedNicknames;
    // Nicknames on this server's ignore list.
    QStringList ignoreSet;
    // Channels joined while the server had its most pages open (as the server names them):
    // their lines go to "Server Messages". At most MaxChannelsWithoutPage; the lines of
    // channels joined beyond that are dropped, the joins themselves still shown.
    static constexpr int MaxChannelsWithoutPage = 1000;
    QSet<QByteArray> channelsWithoutPage;
};
