#pragma once

// A search of every connected server: the requests (200) go out, the results (201) fill the
// results table and the ends (202) are counted off the pending list until none is left.
//
// The pending list holds one entry per request sent (a server index appears once per request;
// a file type of "Any" sends several, see searchquery.h). A search runs while the list is in
// use: from Start until every entry got its end or the user stops. A connection that ends
// while pending stays in the list, so such a search ends only by Stop. Results and ends from a
// connection that is not pending are ignored.
//
// SearchMemo's lines are kept here: "Searching for ..." and "Found: N file(s)" per search, then
// "Searching finished." or "Search stopped.". The found count is kept as a number and the
// "Found:" line is rewritten from it once per batch of rows.

#include "sharing/searchquery.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

class DebugLog;
class MessageDispatcher;
class SearchResultsModel;
class TServers;
struct MessageInput;

class Search final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Search)

public:
    // SearchMemo keeps at most this many lines; the oldest go first.
    static constexpr qsizetype MaxMemoLines = 1000;

    Search(TServers& servers, MessageDispatcher& dispatcher, QObject* parent = nullptr);
    ~Search() override;

    SearchResultsModel& results() const { return *m_results; }
    bool isRunning() const { return m_running; }
    // The caption of SearchButton: "Search" or "Stop".
    QString buttonCaption() const;
    // One server index per request awaiting its end, in the order they were sent.
    QList<int> pending() const { return m_pending; }
    QStringList memoLines() const { return m_memo; }
    qsizetype foundCount() const { return m_found; }

    // SearchButton and Enter: Start while idle, Stop while running.
    void Toggle(const SearchForm& form);
    void Start(const SearchForm& form);
    void Stop();

Q_SIGNALS:
    void runningChanged(bool running);
    void memoLineAppended(const QString& line);
    void memoLastLineReplaced(const QString& line);

private:
    void onResult(int serverIndex, const MessageInput& input); // 201
    void onEnd(int serverIndex);                               // 202
    bool isPrivileged(int serverIndex) const;
    void setRunning(bool running);
    void appendMemo(const QString& line);
    void updateFoundLine();

    TServers& m_servers;
    SearchResultsModel* m_results = nullptr;
    QList<int> m_pending;
    QStringList m_memo;
    bool m_running = false;
    qsizetype m_found = 0;
    bool m_limitReached = false;
    // Remote path + '\n' + dotted address of every row that has an address: a second result
    // for the same file of the same host is dropped without a scan of the rows.
    QSet<QByteArray> m_seen;
};
