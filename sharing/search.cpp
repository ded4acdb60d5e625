/*
 * Runs one search at a time across every server record. Start sends each query to each server and
 * adds one pending entry per query. Result messages queue rows in the results model, and end
 * messages remove pending entries until none remain. A memo of status lines is kept; while a
 * search runs, its last line is the "Found:" count, refreshed whenever the model shows a batch.
 * Results from a server with no pending entry are ignored.
 */
#include "sharing/search.h"

#include "protocol/debuglog.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/wireformat.h"
#include "protocol/wiretext.h"
#include "sharing/remotefile.h"
#include "sharing/searchresultsmodel.h"

using namespace Qt::StringLiterals;

Search::Search(TServers& servers, MessageDispatcher& dispatcher, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_results(new SearchResultsModel(this))
{
    // Results are registered with a nine-field shape, which is the field layout ParseSearchResult
    // reads.
    dispatcher.registerHandler(
        MessageType::SearchResult, MessageShape::fields(9),
        [this](int serverIndex, const MessageInput& input) { onResult(serverIndex, input); });
    dispatcher.registerHandler(
        MessageType::SearchEnd, MessageShape::none(),
        [this](int serverIndex, const MessageInput&) { onEnd(serverIndex); });
    // Each shown batch refreshes the Found line, so the count moves with the table rather than
    // once per result.
    connect(m_results, &SearchResultsModel::batchShown, this, &Search::updateFoundLine);
}

Search::~Search() = default;

QString Search::buttonCaption() const
{
    return m_running ? u"Stop"_s : u"Search"_s;
}

void Search::Toggle(const SearchForm& form)
{
    if (m_running)
        Stop();
    else
        Start(form);
}

void Search::Start(const SearchForm& form)
{
    setRunning(true);
    // The rows, duplicate keys, counters and pending entries of the previous search are dropped
    // before any new query is sent.
    m_results->clearRows();
    m_seen.clear();
    m_found = 0;
    m_limitReached = false;
    m_pending.clear();

    const QByteArrayList queries = BuildSearchQueries(form);
    const QString words = u"Searching for \""_s + form.searchFor + u'"';
    appendMemo(form.excluding.isEmpty() ? words + u"..."_s
                                        : words + u" excluding \""_s + form.excluding + u"\"..."_s);
    appendMemo(u"Found: 0 file(s)"_s);
    for (const TServer* record : m_servers.records()) {
        for (const QByteArray& query : queries) {
            m_servers.SendToServer(record->serverIndex(), MessageType::Search, {query});
            // There is one entry per query, so a server sent two queries must end twice. For
            // example, 3 servers with 2 queries each give 6 entries.
            m_pending.append(record->serverIndex());
        }
    }
}

void Search::Stop()
{
    m_pending.clear();
    // Queued rows are shown at once, so the table is complete when the search stops.
    m_results->flushRows();
    setRunning(false);
    appendMemo(u"Search stopped."_s);
}

void Search::onResult(int serverIndex, const MessageInput& input)
{
    // A result from a server with no pending entry, including any result that arrives after Stop
    // or after that server's ends, is dropped.
    if (!m_pending.contains(serverIndex))
        return;
    const std::optional<RemoteFile> file = ParseSearchResult(input.fields);
    if (!file) {
        m_servers.debugLog().addNote(DebugLog::Direction::Incoming, serverIndex,
                                     u"search result dropped: a number field is malformed"_s);
        return;
    }
    QString ip;
    // Only when the user level is privileged is the address shown and results deduplicated by path
    // plus dotted address. Otherwise every result is kept and ip stays empty.
    if (isPrivileged(serverIndex)) {
        const QByteArray dotted = DecimalToDottedIp(file->address);
        const QByteArray key = file->path + '\n' + dotted;
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        ip = QString::fromLatin1(dotted);
    }
    // At the row cap, the limit note is added once, and every further result is dropped without
    // being counted.
    if (m_results->isFull()) {
        if (!m_limitReached) {
            m_limitReached = true;
            updateFoundLine();
        }
        return;
    }
    SearchResultRow row;
    // The number is the count before this row, so rows are numbered 0, 1, 2 in arrival order.
    row.number = int(m_found);
    row.file = WireToDisplay(file->file());
    row.user = WireToDisplay(file->nickname);
    row.bitrate = file->bitrate;
    row.duration = file->duration;
    // The size in KB is truncated: 2047 bytes give 1.
    row.sizeKb = file->size / 1024;
    row.lineSpeed = file->lineSpeed;
    row.serverIndex = serverIndex;
    row.sampleRate = file->sampleRate;
    row.ip = ip;
    row.folder = WireToDisplay(file->folder());
    row.nickname = file->nickname;
    row.remotePath = file->path;
    row.size = file->size;
    m_results->queueRow(std::move(row));
    ++m_found;
}

void Search::onEnd(int serverIndex)
{
    // An end from a server with no pending entry removes nothing and is ignored.
    if (!m_pending.removeOne(serverIndex))
        return;
    if (!m_pending.isEmpty())
        return;
    m_results->flushRows();
    setRunning(false);
    appendMemo(u"Searching finished."_s);
}

bool Search::isPrivileged(int serverIndex) const
{
    const TServer* record = m_servers.FindServer(serverIndex);
    if (!record)
        return false;
    const QString level = record->userLevel();
    // Levels compare ignoring letter case, so "admin" counts as Admin.
    for (const QStringView privileged : {u"Moderator", u"Admin", u"Elite"}) {
        if (level.compare(privileged, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void Search::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void Search::appendMemo(const QString& line)
{
    m_memo.append(line);
    // The memo grows by one line at a time, so dropping one line keeps it at MaxMemoLines.
    if (m_memo.size() > MaxMemoLines)
        m_memo.removeFirst();
    Q_EMIT memoLineAppended(line);
}

// The "Found:" line is the last memo line while a search runs; after the end it stays as it
// was (the end flushed the last rows before its own line went in).
void Search::updateFoundLine()
{
    // After the search has ended, the last line is a closing message, which this check keeps from
    // being overwritten.
    if (!m_running || m_memo.isEmpty())
        return;
    QString line = u"Found: "_s + QString::number(m_found) + u" file(s)"_s;
    if (m_limitReached)
        line += u" (the first "_s + QString::number(SearchResultsModel::MaxRows) +
                u" are shown; later results are dropped)"_s;
    // An unchanged line emits nothing, so views are not told of a change that did not happen.
    if (m_memo.last() == line)
        return;
    m_memo.last() = line;
    Q_EMIT memoLastLineReplaced(line);
}
