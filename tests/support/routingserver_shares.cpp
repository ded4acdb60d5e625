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

// Every field of a payload, quote-aware, however many there are (a folder batch holds more
// than SplitFields would cut).
QByteArrayList AllFields(const QByteArray& payload)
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

} // namespace

// --- Message table ---

// Shares only count towards the statistics; a client's files are kept by path so that a
// repeated announcement or an unshare keeps the totals right.
void RoutingServer::installShareHandlers()
{
    const auto share = [](Session& session, const QByteArray& path, const QByteArray& size) {
        if (!path.isEmpty() && session.shares.size() < MaxSharesPerUser)
            session.shares.insert(path, qMax<qint64>(0, size.toLongLong()));
    };
    setHandler(MsgShareFile, Access::LoggedIn, [share](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 6); // path digest size bitrate rate duration
        share(session, f[0], f[2]);
    });
    setHandler(MsgShareGeneric, Access::LoggedIn, [share](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 4); // path size digest kind
        share(session, f[0], f[1]);
    });
    setHandler(MsgShareFolder, Access::LoggedIn, [share](Session& session, const QByteArray& p) {
        // folder, then per file: name digest size bitrate rate duration
        const QByteArrayList f = AllFields(p);
        for (qsizetype i = 1; i + 5 < f.size(); i += 6)
            share(session, f[0] + '\\' + f[i], f[i + 2]);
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
        for (const qint64 size : session->shares)
            bytes += size;
    }
    return QByteArray::number(userCount()) + ' ' + QByteArray::number(files) + ' ' +
           QByteArray::number(bytes / (qint64(1) << 30));
}
