// RoutingServer's transfer negotiation, as real servers route it between two users:
//
//   203 nick "path"         downloader asks        → 607 to the uploader: nick "path" speed
//                                                    (206 nick "path" back when nick is not on)
//   608 nick "path"         uploader accepts       → 204 to the downloader: uploader ip port
//                                                    "path" digest speed
//   619 nick "path" limit   uploader's queue full  → 620 to the downloader: uploader "path"
//                                                    size limit
//   500 nick "path"         downloader asks a firewalled uploader to push
//                                                  → 501 to the uploader: downloader ip port
//                                                    "path" digest speed
//   218, 219, 220, 221      transfer counters: taken and forgotten
//
// Addresses go out as the decimal of the 32-bit IPv4 number whose lowest byte is the first
// octet. The path is quoted again on the way on; the server keeps nothing of a transfer.

#include "protocol/wireformat.h"
#include "tests/support/routingserver.h"
#include "tests/support/routingserver_p.h"

#include <QtEndian>

namespace {

constexpr quint16 MsgDownloadRequest = 203;
constexpr quint16 MsgDownloadAck = 204;
constexpr quint16 MsgDownloadError = 206;
constexpr quint16 MsgPushRequest = 500;
constexpr quint16 MsgPush = 501;
constexpr quint16 MsgUploadRequest = 607;
constexpr quint16 MsgUploadAccept = 608;
constexpr quint16 MsgQueueLimit = 619;
constexpr quint16 MsgRemoteQueueLimit = 620;
constexpr quint16 TransferCounters[] = {218, 219, 220, 221};

const QByteArray ZeroDigest(32, '0');

QByteArray Quoted(const QByteArray& path)
{
    return '"' + path + '"';
}

// The wire form of an address: the first octet in the lowest byte.
QByteArray WireAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return QByteArray::number(isV4 ? qbswap(v4) : 0u);
}

} // namespace

void RoutingServer::installTransferHandlers()
{
    setHandler(MsgDownloadRequest, Access::LoggedIn, [this](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 2);
        Session* uploader = findUser(f[0]);
        if (!uploader) {
            send(session, MsgDownloadError, f[0] + ' ' + Quoted(f[1]));
            return;
        }
        send(*uploader, MsgUploadRequest,
             session.nickname + ' ' + Quoted(f[1]) + ' ' + QByteArray::number(session.lineSpeed));
    });
    setHandler(MsgUploadAccept, Access::LoggedIn, [this](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 2);
        if (Session* downloader = findUser(f[0]))
            send(*downloader, MsgDownloadAck,
                 session.nickname + ' ' + WireAddress(session.address) + ' ' +
                     QByteArray::number(session.dataPort) + ' ' + Quoted(f[1]) + ' ' + ZeroDigest +
                     ' ' + QByteArray::number(session.lineSpeed));
    });
    setHandler(MsgQueueLimit, Access::LoggedIn, [this](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 3);
        const SharedFile file = session.shares.value(f[1]);
        if (Session* downloader = findUser(f[0]))
            send(*downloader, MsgRemoteQueueLimit,
                 session.nickname + ' ' + Quoted(f[1]) + ' ' + QByteArray::number(file.size) + ' ' +
                     f[2]);
    });
    setHandler(MsgPushRequest, Access::LoggedIn, [this](Session& session, const QByteArray& p) {
        const QByteArrayList f = SplitFields(p, 2);
        Session* uploader = findUser(f[0]);
        if (!uploader) {
            send(session, MsgDownloadError, f[0] + ' ' + Quoted(f[1]));
            return;
        }
        send(*uploader, MsgPush,
             session.nickname + ' ' + WireAddress(session.address) + ' ' +
                 QByteArray::number(session.dataPort) + ' ' + Quoted(f[1]) + ' ' + ZeroDigest +
                 ' ' + QByteArray::number(session.lineSpeed));
    });
    for (const quint16 type : TransferCounters)
        setHandler(type, Access::LoggedIn, [](Session&, const QByteArray&) {});
}
