/*
 * Turns the server's transfer messages into state changes on the download and upload lists, and
 * hands peers that reach the data port to the right transfer. registerWith binds each handler to a
 * message type and a field count, and the dispatcher then calls that handler with the message's
 * fields. Each handler looks the transfer up by server, nick and file name, and ignores a message
 * with no match without a log line. A message whose numeric field does not parse is logged and
 * dropped. route does the same kind of lookup for an incoming GET or SEND, then starts a
 * PeerSession or closes the socket.
 */
#include "transfers/transfermessages.h"

#include "protocol/dataport.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "transfers/download.h"
#include "transfers/downloads.h"
#include "transfers/incomingconnection.h"
#include "transfers/peersession.h"
#include "transfers/transferenvironment.h"
#include "transfers/upload.h"
#include "transfers/uploads.h"

#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcTransfers, "tavolin.transfers")

namespace {

// Parses a port field; a field that is not a number, or is above 65535, gives no value. For
// example "6699" gives 6699, while "70000" and "abc" give nothing. "0" gives 0, which callers
// treat as no listening port.
std::optional<quint16> ToPort(const QByteArray& text)
{
    const std::optional<qint64> port = PeerWire::ToNumber(text);
    if (!port || *port > 65535)
        return std::nullopt;
    return quint16(*port);
}

} // namespace

TransferMessages::TransferMessages(TransferEnvironment& environment, TDownloads& downloads,
                                   TUploads& uploads)
    : m_environment(environment)
    , m_downloads(downloads)
    , m_uploads(uploads)
{
}

void TransferMessages::registerWith(MessageDispatcher& dispatcher)
{
    // Adapts a member handler to the dispatcher's signature, passing on only the message's fields.
    const auto bind = [this](void (TransferMessages::*handler)(int, const QByteArrayList&)) {
        return [this, handler](int serverIndex, const MessageInput& input) {
            (this->*handler)(serverIndex, input.fields);
        };
    };
    // The handlers read fields by index up to the count given here (HandleDownloadAck reads
    // fields[5]), so a count and its handler must change together.
    dispatcher.registerHandler(MessageType::DownloadAck, MessageShape::fields(6),
                               bind(&TransferMessages::HandleDownloadAck));
    dispatcher.registerHandler(MessageType::PushRequest, MessageShape::fields(6),
                               bind(&TransferMessages::HandleAltDownloadAck));
    dispatcher.registerHandler(MessageType::DownloadError, MessageShape::fields(2),
                               bind(&TransferMessages::HandleGetError));
    dispatcher.registerHandler(MessageType::RemoteQueueLimit, MessageShape::fields(4),
                               bind(&TransferMessages::HandleRemoteQueue));
    // Servers send 607 with or without the line speed.
    dispatcher.registerHandler(MessageType::UploadRequest, MessageShape::fields(3),
                               bind(&TransferMessages::HandleUploadRequest));
}

void TransferMessages::dropped(int serverIndex, int type, const char* why)
{
    // A dropped message only produces a debug line in the transfers category; the caller returns
    // and the server connection goes on.
    qCDebug(lcTransfers, "Server %d: message %d dropped: %s", serverIndex, type, why);
}

void TransferMessages::HandleDownloadAck(int serverIndex, const QByteArrayList& fields)
{
    // fields[0] and fields[3] pick the most recent download from this server with that nick and
    // file. An aborted one is left alone, so a late answer does not restart it.
    TDownload* download = m_downloads.findLast(serverIndex, fields[0], fields[3]);
    if (!download || download->status() == TransferStatus::Aborted)
        return;
    // The port is checked before anything is stored, so a malformed message changes nothing.
    const std::optional<quint16> port = ToPort(fields[2]);
    if (!port) {
        dropped(serverIndex, MessageType::DownloadAck, "port is not a number");
        return;
    }
    download->setMd5(fields[4]);
    download->setLineSpeed(fields[5].toInt());
    // A non-zero port means the peer listens, so we connect to it.
    if (*port != 0) {
        download->setDirection(TTransfer::Direction0);
        download->setPeer(fields[1], *port);
        download->SetStatus(TransferStatus::Connecting);
        PeerSession::startFetch(download);
        return;
    }
    // The peer cannot be reached, but we have a data port, so the server is asked to have the peer
    // connect to us. The file name is sent wrapped in quotes.
    if (m_environment.dataPort().port() != 0) {
        download->setDirection(TTransfer::Direction1);
        m_environment.send(serverIndex, MessageType::FirewalledDownloadRequest,
                           {download->nick(), '"' + download->fileName() + '"'});
        download->SetStatus(TransferStatus::WaitingForIncoming);
        return;
    }
    // The slot and the time-out stay: the time-out ends the attempt.
    const QString reason = QStringLiteral("Both parts are firewalled");
    download->setResult(reason, FailureCause::BothFirewalled);
    download->SetStatus(TransferStatus::Error, reason);
}

void TransferMessages::HandleAltDownloadAck(int serverIndex, const QByteArrayList& fields)
{
    // Uses the same lookup as the download ack: the last upload from this server with nick
    // fields[0] and file fields[3].
    TUpload* upload = m_uploads.findLast(serverIndex, fields[0], fields[3]);
    if (!upload)
        return;
    const std::optional<quint16> port = ToPort(fields[2]);
    // Port 0 is refused here as well, because we have to connect to the port given.
    if (!port || *port == 0) {
        dropped(serverIndex, MessageType::PushRequest, "no usable port");
        return;
    }
    // Only an accepted upload is pushed: a queued or ended one holds no slot.
    if (!upload->holdsSlot())
        return;
    upload->setPeer(fields[1], *port);
    upload->setMd5(fields[4]);
    // A session already attached to the upload is stopped first, so only one session works on it.
    if (PeerSession* old = upload->worker())
        old->stop();
    PeerSession::startPush(upload);
}

void TransferMessages::HandleGetError(int, const QByteArrayList& fields)
{
    // The server index is ignored (the parameter is unnamed), and the first matching download is
    // taken, not the last.
    TDownload* download = m_downloads.findFirstAnyServer(fields[0], fields[1]);
    if (!download)
        return;
    // Only an attempt that is waiting for the server ends here.
    if (download->status() != TransferStatus::GettingInfo)
        return;
    download->setResult(QStringLiteral("File not available"), FailureCause::MayPass);
    download->Finish();
}

void TransferMessages::HandleRemoteQueue(int serverIndex, const QByteArrayList& fields)
{
    TDownload* download = m_downloads.findFirst(serverIndex, fields[0], fields[1]);
    if (!download || download->status() == TransferStatus::Aborted)
        return;
    // fields[2] must parse as a number before the row is changed. It is then passed to
    // setSizeText.
    const std::optional<qint64> size = PeerWire::ToNumber(fields[2]);
    if (!size) {
        dropped(serverIndex, MessageType::RemoteQueueLimit, "size is not a number");
        return;
    }
    download->setSizeText(*size);
    download->SetStatus(TransferStatus::RemotelyQueued);
}

void TransferMessages::HandleUploadRequest(int serverIndex, const QByteArrayList& fields)
{
    // A request without a nick or a file name makes no upload. Anything else is added, and
    // AddUpload decides whether it is accepted or queued.
    if (fields[0].isEmpty() || fields[1].isEmpty()) {
        dropped(serverIndex, MessageType::UploadRequest, "no nick or file");
        return;
    }
    m_uploads.AddUpload(serverIndex, fields[0], fields[1]);
}

void TransferMessages::route(QTcpSocket* socket, PeerWire::Command command,
                             const PeerWire::RequestLine& line, QObject* keeper)
{
    // GET means the peer wants a file from us, so only the upload list is searched, across every
    // server. Any other command is looked up among the downloads.
    if (command == PeerWire::Command::Get) {
        TUpload* upload = m_uploads.findLastAnyServer(line.nick, line.fileName);
        // With no matching transfer, the socket is closed without a reply.
        if (!upload) {
            CloseWhenSent(socket, keeper);
            return;
        }
        // A match in any other state, for example Queued or Transferring, gets INVALID REQUEST
        // before the close, so an early or repeated request starts no session.
        if (upload->status() != TransferStatus::WaitingForIncoming &&
            upload->status() != TransferStatus::GettingInfo) {
            socket->write(QByteArrayLiteral("INVALID REQUEST"));
            CloseWhenSent(socket, keeper);
            return;
        }
        // line.number from the request line is handed to the session together with the socket.
        PeerSession::serveGet(upload, socket, line.number);
        return;
    }
    // SEND follows the same steps as GET, but against the most recent matching download.
    TDownload* download = m_downloads.findLastAnyServer(line.nick, line.fileName);
    if (!download) {
        CloseWhenSent(socket, keeper);
        return;
    }
    if (download->status() != TransferStatus::WaitingForIncoming &&
        download->status() != TransferStatus::GettingInfo) {
        socket->write(QByteArrayLiteral("INVALID REQUEST"));
        CloseWhenSent(socket, keeper);
        return;
    }
    PeerSession::acceptSend(download, socket, line.number);
}
