#include "transfers/peersession.h"

#include "protocol/messagetypes.h"
#include "protocol/wireformat.h"
#include "protocol/wiretext.h"
#include "transfers/download.h"
#include "transfers/incomingconnection.h"
#include "transfers/transferenvironment.h"
#include "transfers/transferlist.h"
#include "transfers/upload.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString NotSharedReason = u"File not shared"_s;
const QString InvalidRequestReason = u"Invalid request"_s;

// Network trouble that a later try may not meet: the peer or the way to it was down, slow or
// cut off. Errors of our own socket layer are not among them.
bool MayPass(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return true;
    default:
        return false;
    }
}

} // namespace

PeerSession::PeerSession(Part part, TTransfer* transfer, QTcpSocket* socket)
    : QObject(&transfer->list())
    , m_part(part)
    , m_transfer(transfer)
    , m_socket(socket)
    , m_settle(new QTimer(this))
    , m_idle(new QTimer(this))
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadBufferSize);
    m_settle->setSingleShot(true);
    m_settle->setInterval(transfer->environment().numberSettleMs());
    m_idle->setSingleShot(true);
    m_idle->setInterval(transfer->environment().dataIdleMs());
    connect(m_settle, &QTimer::timeout, this, &PeerSession::onSettled);
    connect(m_idle, &QTimer::timeout, this, &PeerSession::onIdle);
    connect(m_socket, &QTcpSocket::readyRead, this, &PeerSession::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PeerSession::onBytesWritten);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PeerSession::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &PeerSession::onDisconnected);
    transfer->setWorker(this);
}

PeerSession::~PeerSession() = default;

PeerSession* PeerSession::startFetch(TDownload* download)
{
    auto* session = new PeerSession(Part::Fetch, download, new QTcpSocket);
    session->connectToPeer();
    return session;
}

PeerSession* PeerSession::startPush(TUpload* upload)
{
    auto* session = new PeerSession(Part::Push, upload, new QTcpSocket);
    session->connectToPeer();
    return session;
}

PeerSession* PeerSession::serveGet(TUpload* upload, QTcpSocket* socket, const QByteArray& offset)
{
    auto* session = new PeerSession(Part::ServeGet, upload, socket);
    session->startServeGet(offset);
    return session;
}

PeerSession* PeerSession::acceptSend(TDownload* download, QTcpSocket* socket,
                                     const QByteArray& size)
{
    auto* session = new PeerSession(Part::AcceptSend, download, socket);
    session->startAcceptSend(size);
    return session;
}

void PeerSession::stop()
{
    m_transfer = nullptr;
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_settle->stop();
    m_idle->stop();
    m_file.close();
    closeSocket(false);
    deleteLater();
}

QString PeerSession::SocketErrorText(const QString& errorString)
{
    QString reason = errorString;
    const qsizetype stop = reason.indexOf(u'.');
    if (stop >= 0)
        reason.truncate(stop);
    reason = reason.trimmed();
    return reason.isEmpty() ? u"Connection failed"_s : reason;
}

// --- Outgoing ---

void PeerSession::connectToPeer()
{
    m_phase = Phase::Connecting;
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_phase = Phase::Greeting; });
    const QHostAddress host(QString::fromLatin1(DecimalToDottedIp(m_transfer->peerAddress())));
    m_socket->connectToHost(host, m_transfer->peerPort());
}

void PeerSession::readGreeting()
{
    m_in += m_socket->readAll();
    if (!m_in.contains('1')) {
        if (m_in.size() > PeerWire::MaxLineLength)
            fail(u"Invalid greeting"_s);
        return;
    }
    // Everything up to and with the greeting is dropped.
    m_in.clear();
    afterGreeting();
}

void PeerSession::afterGreeting()
{
    TTransfer* transfer = m_transfer;
    const QByteArray nick = transfer->environment().ownNickname(transfer->serverIndex());
    QString error;
    if (m_part == Part::Fetch) {
        if (!openPartialFile(&error)) {
            fail(error);
            return;
        }
        m_phase = Phase::Reply;
        sendText("GET");
        sendText(PeerWire::BuildRequestLine(nick, transfer->fileName(), m_file.size()));
        return;
    }
    bool notShared = false;
    if (!openSharedFile(&error, &notShared)) {
        refuse("FILE NOT SHARED", NotSharedReason);
        return;
    }
    m_phase = Phase::Reply;
    sendText("SEND");
    sendText(PeerWire::BuildRequestLine(nick, transfer->fileName(), m_file.size()));
}

void PeerSession::readReply(bool settled)
{
    if (m_part == Part::Fetch || m_part == Part::Push)
        m_in += m_socket->read(PeerWire::MaxLineLength);
    const PeerWire::ReplyParse reply = PeerWire::ParseReply(m_in);
    if (reply.state == PeerWire::State::Incomplete)
        return;
    if (reply.isText) {
        // An error text: take what came once the peer is quiet (or gone).
        if (!settled && m_in.size() < PeerWire::MaxErrorTextLength) {
            m_settle->start();
            return;
        }
        fail(WireToDisplay(TrimSpaces(m_in.left(PeerWire::MaxErrorTextLength)).trimmed()));
        return;
    }
    if (reply.state == PeerWire::State::NumberOpen && !settled) {
        m_settle->start();
        return;
    }
    m_settle->stop();
    const std::optional<qint64> number = PeerWire::ToNumber(reply.digits);
    if (!number) {
        fail(InvalidRequestReason);
        return;
    }
    const QByteArray data = m_in.mid(reply.used);
    m_in.clear();
    if (m_part == Part::Fetch) {
        beginReceiving(*number);
        if (m_phase == Phase::Data && !data.isEmpty())
            receiveData(data);
        else if (m_phase == Phase::Data && m_socket->bytesAvailable() > 0)
            onReadyRead();
    } else {
        if (*number > m_file.size()) {
            fail(InvalidRequestReason);
            return;
        }
        beginSending(m_file.size(), *number);
    }
}

// --- Incoming ---

void PeerSession::startServeGet(const QByteArray& offsetText)
{
    m_phase = Phase::Reply;
    QString error;
    bool notShared = false;
    if (!openSharedFile(&error, &notShared)) {
        if (notShared) {
            refuse("FILE NOT SHARED", NotSharedReason);
        } else {
            TTransfer* upload = m_transfer;
            upload->environment().send(upload->serverIndex(), MessageType::TransferFirewallError,
                                       {upload->nick(), '"' + upload->fileName() + '"'});
            refuse("FILE ERROR", error);
        }
        return;
    }
    const std::optional<qint64> offset = PeerWire::ToNumber(offsetText);
    if (!offset || *offset > m_file.size()) {
        refuse("INVALID REQUEST", InvalidRequestReason);
        return;
    }
    beginSending(m_file.size(), *offset);
}

void PeerSession::startAcceptSend(const QByteArray& sizeText)
{
    m_phase = Phase::Reply;
    TTransfer* download = m_transfer;
    download->SetStatus(TransferStatus::Connecting);
    if (!m_transfer)
        return;
    QString error;
    if (!openPartialFile(&error)) {
        download->environment().send(download->serverIndex(), MessageType::TransferFirewallError,
                                     {download->nick(), '"' + download->fileName() + '"'});
        refuse("FILE ERROR", error);
        return;
    }
    const std::optional<qint64> size = PeerWire::ToNumber(sizeText);
    if (!size) {
        fail(InvalidRequestReason);
        return;
    }
    const qint64 offset = m_file.size();
    beginReceiving(*size);
    if (m_phase == Phase::Data || m_phase == Phase::Done)
        sendText(QByteArray::number(offset));
}

// --- Data phase ---

void PeerSession::beginReceiving(qint64 size)
{
    m_size = size;
    m_position = m_file.size();
    m_phase = Phase::Data;
    m_idle->start();
    m_transfer->beginDataPhase(size, m_position);
    // A partial file as long as the peer's file is already complete.
    if (m_transfer && m_position >= m_size)
        complete();
}

void PeerSession::beginSending(qint64 size, qint64 offset)
{
    if (!m_file.seek(offset)) {
        fail(m_file.errorString());
        return;
    }
    m_size = size;
    m_position = offset;
    m_phase = Phase::Data;
    m_idle->start();
    m_transfer->beginDataPhase(size, offset);
    if (!m_transfer)
        return;
    if (m_part == Part::ServeGet)
        sendText(QByteArray::number(size));
    pump();
}

void PeerSession::receiveData(const QByteArray& bytes)
{
    const qint64 wanted = std::min<qint64>(bytes.size(), m_size - m_position);
    if (wanted <= 0)
        return;
    // Bytes beyond the announced size are not part of the file.
    if (m_file.write(bytes.constData(), wanted) != wanted) {
        fail(m_file.errorString());
        return;
    }
    m_position += wanted;
    m_idle->start();
    m_transfer->addProgress(wanted);
    if (m_position >= m_size)
        complete();
}

void PeerSession::pump()
{
    const qint64 block = m_transfer->environment().packetSize();
    QByteArray buffer;
    while (m_phase == Phase::Data && m_position < m_size &&
           m_socket->bytesToWrite() < WriteQueueCap) {
        buffer.resize(qsizetype(std::min(block, m_size - m_position)));
        const qint64 got = m_file.read(buffer.data(), buffer.size());
        if (got <= 0) {
            // The file shrank or cannot be read: never loop on it.
            fail(got < 0 ? m_file.errorString() : u"File shrank"_s);
            return;
        }
        m_position += got;
        m_socket->write(buffer.constData(), got);
        m_transfer->addProgress(got);
    }
    if (m_phase == Phase::Data && m_position >= m_size && m_socket->bytesToWrite() == 0)
        complete();
}

// --- Socket events ---

void PeerSession::onReadyRead()
{
    switch (m_phase) {
    case Phase::Greeting:
        readGreeting();
        break;
    case Phase::Reply:
        readReply(false);
        break;
    case Phase::Data:
        if (m_part == Part::Fetch || m_part == Part::AcceptSend) {
            while (m_phase == Phase::Data && m_socket->bytesAvailable() > 0)
                receiveData(m_socket->read(ReadBufferSize));
        } else {
            // A peer has nothing to say while it receives.
            m_socket->read(ReadBufferSize);
        }
        break;
    default:
        m_socket->readAll();
        break;
    }
}

void PeerSession::onBytesWritten()
{
    if (m_phase != Phase::Data)
        return;
    m_idle->start();
    if (m_part == Part::Push || m_part == Part::ServeGet)
        pump();
}

void PeerSession::onSettled()
{
    if (m_phase == Phase::Reply)
        readReply(true);
}

void PeerSession::onIdle()
{
    failMayPass(u"Timed out"_s);
}

void PeerSession::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_phase == Phase::Done)
        return;
    // What arrived before the close still counts (a size and the last data, or an error text).
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_phase == Phase::Reply && !m_in.isEmpty())
        readReply(true);
    if (m_phase == Phase::Done)
        return;
    if (MayPass(error))
        failMayPass(SocketErrorText(m_socket->errorString()));
    else
        fail(SocketErrorText(m_socket->errorString()));
}

void PeerSession::onDisconnected()
{
    if (m_phase == Phase::Done)
        return;
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_phase == Phase::Reply && !m_in.isEmpty())
        readReply(true);
    if (m_phase != Phase::Done)
        failMayPass(u"Connection closed by peer"_s);
}

// --- Files ---

bool PeerSession::openPartialFile(QString* error)
{
    const QByteArray path = static_cast<TDownload*>(m_transfer.data())->incompletePath();
    if (path.isEmpty()) {
        *error = u"Invalid file name"_s;
        return false;
    }
    m_file.setFileName(QFile::decodeName(path));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    return true;
}

bool PeerSession::openSharedFile(QString* error, bool* notShared)
{
    const QByteArray path = static_cast<TUpload*>(m_transfer.data())->localSharedPath();
    if (path.isEmpty()) {
        *notShared = true;
        *error = NotSharedReason;
        return false;
    }
    m_file.setFileName(QFile::decodeName(path));
    if (!m_file.open(QIODevice::ReadOnly)) {
        *error = m_file.errorString();
        return false;
    }
    return true;
}

// --- Ending ---

void PeerSession::sendText(const QByteArray& text)
{
    m_socket->write(text);
}

void PeerSession::refuse(const QByteArray& reply, const QString& reason)
{
    sendText(reply);
    fail(reason);
}

void PeerSession::complete()
{
    endAttempt(u"Completed"_s);
}

void PeerSession::fail(const QString& reason)
{
    endAttempt(reason);
}

void PeerSession::failMayPass(const QString& reason)
{
    m_failureCause = FailureCause::MayPass;
    endAttempt(reason);
}

void PeerSession::endAttempt(const QString& result)
{
    if (m_phase == Phase::Done)
        return;
    const bool completed = result == u"Completed"_s;
    m_phase = Phase::Done;
    m_settle->stop();
    m_idle->stop();
    m_file.close();
    // Whatever is still queued (an error text, the last data) goes out before the close.
    closeSocket(true);
    if (TTransfer* transfer = m_transfer) {
        m_transfer = nullptr;
        if (transfer->worker() == this)
            transfer->setWorker(nullptr);
        transfer->setResult(completed ? u"Completed"_s : result, m_failureCause);
        transfer->Finish();
    }
    deleteLater();
}

void PeerSession::closeSocket(bool graceful)
{
    m_socket->disconnect(this);
    if (graceful) {
        // The socket outlives the session until its queue is written out.
        CloseWhenSent(m_socket, parent());
        return;
    }
    m_socket->abort();
}
