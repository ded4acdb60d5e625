// RoutingServer's shares: announced files, kept per client, and the statistics they add up to.

#include "protocol/wireformat.h"
#include "tests/support/routingserver.h"
#include "tests/support/routingserver_p.h"

using namespace RoutingServerMessages;

namespace {

constexpr quint16 MsgShareFile = 100;
constexpr quint16 MsgUnshareFile = 102;
constexpr quint16 MsgUnshareAll = 110;
constexpr quint16 MsgShareFolder = 870;
constexpr quint16 MsgShareGeneric = 10300;

} // namespace

// Every field of a payload, quote-aware, however many there are (a folder batch holds more
// than SplitFields would cut).
QByteArrayList RoutingServerMessages::AllFields(const QByteArray& payload)
{
    QByteArrayList fields{QByteArray()};
    bool quoted = false;
    for (const char c : payload) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            fields.append(QByteArray());
        else
            fields.last().append(c);
    }
    return fields;
}

// --- Message table ---

// Shares only count towards the statistics; a client's files are kept by path so that a
// repeated announcement or an unshare keeps the totals right.
void RoutingServer::installShareHandlers()
{
    const auto share = [](Session& session, const QByteArray& path, const SharedFile& file) {
        if (!path.isEmpty() && session.shares.size() < MaxSharesPerUser)
            session.shares.insert(path, file);
    };
    // size bitrate rate duration, as announced; what is not a number counts as 0.
    const auto mp3 = [](const QByteArrayList& f, qsizetype at) {
        return SharedFile{qMax<qint64>(0, f[at].toLongLong()), f[at + 1].toInt(), f[at + 2].toInt(),
                          qMax<qint64>(0, f[at + 3].toLongLong())};
    };
    setHandler(MsgShareFile, Access::LoggedIn, [share, mp3](Session& session, const QByteArray& p) {
        // path digest size bitrate rate duration
        const QByteArrayList f = SplitFields(p, 6);
        share(session, f[0], mp3(f, 2));
    });
    setHandler(MsgShareGeneric, Access::LoggedIn, [share](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 4); // path size digest kind
        SharedFile file;
        file.size = qMax<qint64>(0, f[1].toLongLong());
        file.kind = f[3].toLower();
        share(session, f[0], file);
    });
    setHandler(MsgShareFolder, Access::LoggedIn,
               [share, mp3](Session& session, const QByteArray& p) {
                   // folder, then per file: name digest size bitrate rate duration
                   const QByteArrayList f = AllFields(p);
                   for (qsizetype i = 1; i + 5 < f.size(); i += 6)
                       share(session, f[0] + '\\' + f[i], mp3(f, i + 2));
               });
    setHandler(MsgUnshareFile, Access::LoggedIn,
               [](Session& session, const QByteArray& p) { session.shares.remove(p); });
    setHandler(MsgUnshareAll, Access::LoggedIn,
               [](Session& session, const QByteArray&) { session.shares.clear(); });
    setHandler(MsgStatistics, Access::LoggedIn, [this](Session& session, const QByteArray&) {
        send(session, MsgStatistics, statistics());
    });
}

QByteArray RoutingServer::statistics() const
{
    qint64 files = 0;
    qint64 bytes = 0;
    for (const Session* session : m_online) {
        files += session->sharedFiles();
        for (const SharedFile& file : session->shares)
            bytes += file.size;
    }
    return QByteArray::number(userCount()) + ' ' + QByteArray::number(files) + ' ' +
           QByteArray::number(bytes / (qint64(1) << 30));
}
