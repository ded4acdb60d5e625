// RoutingServer's search and browse, over the files the users announced.
//
// Search (200): the request is read the way real servers read it: "FILENAME CONTAINS" words
// must each be a whole word of the path (words are runs of letters and digits, compared
// without case), "FILENAME EXCLUDES" words must not be; MAX_RESULTS (0: the server's own
// limit), LINESPEED, BITRATE and FREQ take "AT LEAST", "EQUAL TO" or "AT BEST"; TYPE takes
// AUDIO, VIDEO, IMAGE, TEXT or APPLICATION (no TYPE: MP3 files). Anything else is refused with
// a 404 notice, and every request ends with 202. A user's own files are not offered to them.
//
// Browse (211): one 212 per file of the named user, then 213 (only the 213 when the user is
// not on).

#include "protocol/wireformat.h"
#include "tests/support/routingserver.h"
#include "tests/support/routingserver_p.h"

#include <QSet>
#include <QtEndian>
#include <variant>

using namespace RoutingServerMessages;

namespace {

constexpr quint16 MsgSearch = 200;
constexpr quint16 MsgSearchResult = 201;
constexpr quint16 MsgSearchEnd = 202;
constexpr quint16 MsgBrowse = 211;
constexpr quint16 MsgBrowseEntry = 212;
constexpr quint16 MsgBrowseEnd = 213;

// What MAX_RESULTS 0 stands for.
constexpr int ServerMaxResults = 200;

const QByteArray ZeroDigest(32, '0');

QSet<QByteArray> Words(const QByteArray& text)
{
    QSet<QByteArray> words;
    QByteArray word;
    for (const char c : text + ' ') {
        if (QChar::isLetterOrNumber(uchar(c))) {
            word.append(char(QChar::toLower(uchar(c))));
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

struct Limit {
    int compare = 0; // 0 none, 1 at least, 2 equal to, 3 at best
    qint64 value = 0;
    bool admits(qint64 actual) const
    {
        return compare == 0 || (compare == 1 && actual >= value) ||
               (compare == 2 && actual == value) || (compare == 3 && actual <= value);
    }
};

struct Query {
    QSet<QByteArray> contains;
    QSet<QByteArray> excludes;
    int maxResults = ServerMaxResults;
    Limit lineSpeed;
    Limit bitrate;
    Limit sampleRate;
    QByteArray kind = QByteArrayLiteral("mp3");
};

int CompareCode(const QByteArray& word)
{
    const QByteArray upper = word.toUpper();
    if (upper == "AT LEAST")
        return 1;
    if (upper == "EQUAL TO")
        return 2;
    if (upper == "AT BEST")
        return 3;
    return 0;
}

// The query, or the text of the refusal.
std::variant<Query, QByteArray> ParseQuery(const QByteArray& payload)
{
    static const QSet<QByteArray> kinds{"audio", "video", "image", "text", "application"};
    const QByteArrayList f = AllFields(payload);
    Query query;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QByteArray key = f[i].toUpper();
        const QByteArray next = f.value(i + 1);
        if (key == "FILENAME" && i + 2 < f.size()) {
            const QByteArray how = next.toUpper();
            if (how != "CONTAINS" && how != "EXCLUDES")
                return QByteArrayLiteral("invalid search request");
            (how == "CONTAINS" ? query.contains : query.excludes).unite(Words(f[i + 2]));
            i += 2;
        } else if (key == "MAX_RESULTS" && i + 1 < f.size()) {
            const int max = next.toInt();
            query.maxResults = max > 0 ? qMin(max, ServerMaxResults) : ServerMaxResults;
            i += 1;
        } else if ((key == "LINESPEED" || key == "BITRATE" || key == "FREQ") && i + 2 < f.size()) {
            Limit& limit = key == "LINESPEED" ? query.lineSpeed
                           : key == "BITRATE" ? query.bitrate
                                              : query.sampleRate;
            limit = {CompareCode(next), f[i + 2].toLongLong()};
            if (limit.compare == 0)
                return QByteArrayLiteral("invalid search request");
            i += 2;
        } else if (key == "TYPE" && i + 1 < f.size()) {
            if (!kinds.contains(next.toLower()))
                return next + ": invalid type for search";
            query.kind = next.toLower();
            i += 1;
        } else {
            return QByteArrayLiteral("invalid search request");
        }
    }
    if (query.contains.isEmpty())
        return QByteArrayLiteral("invalid search request");
    return query;
}

bool Matches(const Query& query, const QByteArray& path, const RoutingServer::SharedFile& file,
             int lineSpeed)
{
    if (file.kind != query.kind || !query.lineSpeed.admits(lineSpeed) ||
        !query.bitrate.admits(file.bitrate) || !query.sampleRate.admits(file.sampleRate))
        return false;
    const QSet<QByteArray> words = Words(path);
    return words.contains(query.contains) && !words.intersects(query.excludes);
}

// The address as the protocol carries it: a decimal number whose lowest byte is the first
// octet.
QByteArray DecimalAddress(const QHostAddress& address)
{
    return QByteArray::number(qFromBigEndian(quint32(address.toIPv4Address())));
}

} // namespace

void RoutingServer::installSearchHandlers()
{
    setHandler(MsgSearch, Access::LoggedIn,
               [this](Session& session, const QByteArray& p) { handleSearch(session, p); });
    setHandler(MsgBrowse, Access::LoggedIn,
               [this](Session& session, const QByteArray& p) { handleBrowse(session, p); });
}

void RoutingServer::handleSearch(Session& session, const QByteArray& payload)
{
    const auto parsed = ParseQuery(payload);
    if (const QByteArray* refusal = std::get_if<QByteArray>(&parsed)) {
        send(session, MsgNotice, *refusal);
        send(session, MsgSearchEnd);
        return;
    }
    const Query& query = std::get<Query>(parsed);
    int found = 0;
    for (const quint64 id : sessionIds()) {
        const Session* owner = findSession(id);
        if (!owner || owner == &session)
            continue;
        for (auto file = owner->shares.cbegin(); file != owner->shares.cend(); ++file) {
            if (found >= query.maxResults)
                break;
            if (!Matches(query, file.key(), file.value(), owner->lineSpeed))
                continue;
            send(session, MsgSearchResult,
                 '"' + file.key() + "\" " + ZeroDigest + ' ' + QByteArray::number(file->size) +
                     ' ' + QByteArray::number(file->bitrate) + ' ' +
                     QByteArray::number(file->sampleRate) + ' ' +
                     QByteArray::number(file->duration) + ' ' + owner->nickname + ' ' +
                     DecimalAddress(owner->address) + ' ' + QByteArray::number(owner->lineSpeed));
            ++found;
        }
    }
    send(session, MsgSearchEnd);
}

void RoutingServer::handleBrowse(Session& session, const QByteArray& payload)
{
    const QByteArray nickname = SplitFields(payload, 1).value(0);
    if (const Session* owner = findUser(nickname)) {
        for (auto file = owner->shares.cbegin(); file != owner->shares.cend(); ++file)
            send(session, MsgBrowseEntry,
                 owner->nickname + " \"" + file.key() + "\" " + ZeroDigest + ' ' +
                     QByteArray::number(file->size) + ' ' + QByteArray::number(file->bitrate) +
                     ' ' + QByteArray::number(file->sampleRate) + ' ' +
                     QByteArray::number(file->duration));
    }
    send(session, MsgBrowseEnd);
}
