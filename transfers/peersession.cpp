#include "transfers/peersession.h"

#include "protocol/messagetypes.h"
#include "protocol/wireformat.h"
#include "protocol/wiretext.h"
#include "transfers/download.h"
#include "transfers/incomingconnection.h"
#include "transfers/partialfile.h"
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
        // "GET" goes out once the partial file is open and its length known.
        openPartialFile();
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
    const PeerWire::ReplyParse reply = PeerWire::ParseReply(m_in, expectedReplySize());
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
        // The rest may be in the socket already, with no readyRead to come for it.
        readIncomingData(false);
    } else {
        if (*number > m_file.size()) {
            fail(InvalidRequestReason);
            return;
        }
        beginSending(m_file.size(), *number);
    }
}

qint64 PeerSession::expectedReplySize() const
{
    // Only a fetch reads a size; a push reads the peer's offset, which we cannot foresee.
    if (m_part != Part::Fetch || !m_transfer)
        return -1;
    return static_cast<const TDownload*>(m_transfer.data())->expectedSize();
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
    m_sizeText = sizeText;
    m_transfer->SetStatus(TransferStatus::Connecting);
    if (!m_transfer)
        return;
    // The offset goes out once the partial file is open and its length known.
    openPartialFile();
}

void PeerSession::onPartialOpened(qint64 size)
{
    if (m_phase != Phase::Opening)
        return;
    m_offset = size;
    if (m_part == Part::Fetch) {
        TTransfer* transfer = m_transfer;
        const QByteArray nick = transfer->environment().ownNickname(transfer->serverIndex());
        m_phase = Phase::Reply;
        sendText("GET");
        sendText(PeerWire::BuildRequestLine(nick, transfer->fileName(), m_offset));
        // A peer that answered early left its bytes in the socket.
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
        return;
    }
    const std::optional<qint64> fileSize = PeerWire::ToNumber(m_sizeText);
    if (!fileSize) {
        fail(InvalidRequestReason);
        return;
    }
    beginReceiving(*fileSize);
    if (m_phase == Phase::Data || m_phase == Phase::Done)
        sendText(QByteArray::number(m_offset));
    if (m_phase == Phase::Data && m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void PeerSession::onDiskFailed(const QString& reason)
{
    if (m_phase == Phase::Opening && m_part == Part::AcceptSend) {
        TTransfer* download = m_transfer;
        download->environment().send(download->serverIndex(), MessageType::TransferFirewallError,
                                     {download->nick(), '"' + download->fileName() + '"'});
        refuse("FILE ERROR", reason);
        return;
    }
    fail(reason);
}

// --- Data phase ---

void PeerSession::beginReceiving(qint64 size)
{
    m_size = size;
    m_position = m_offset;
    m_received = m_offset;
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
    const qint64 wanted = std::min<qint64>(bytes.size(), m_size - m_received);
    if (wanted <= 0)
        return;
    // Bytes beyond the announced size are not part of the file.
    m_partial->write(wanted == bytes.size() ? bytes : bytes.left(qsizetype(wanted)));
    m_received += wanted;
    m_idle->start();
    // The disk is behind: the peer waits (the socket's buffer fills, then TCP holds it back).
    if (m_partial->queuedBytes() >= DiskQueueCap)
        m_paused = true;
}

void PeerSession::readIncomingData(bool evenWhenPaused)
{
    while (m_phase == Phase::Data && (evenWhenPaused || !m_paused) &&
           m_socket->bytesAvailable() > 0)
        receiveData(m_socket->read(ReadBufferSize));
}

void PeerSession::onPartialWritten(qint64 bytes)
{
    if (m_phase != Phase::Data)
        return;
    m_position += bytes;
    m_idle->start();
    m_transfer->addProgress(bytes);
    if (m_position >= m_size) {
        complete();
        return;
    }
    if (m_paused && m_partial->queuedBytes() <= DiskQueueCap / 2) {
        m_paused = false;
        readIncomingData(false);
    }
}

bool PeerSession::receivedEverything()
{
    if (m_phase != Phase::Data || !isReceiving())
        return false;
    // What the socket still holds is taken whatever the disk's pace: the peer has gone.
    readIncomingData(true);
    return m_received >= m_size;
}

void PeerSession::pump()
{
    // packet_size was a pacing unit; blocks of at least SendBlock keep the number of reads,
    // socket writes and event-loop turns per megabyte low.
    const qint64 block = std::max<qint64>(SendBlock, m_transfer->environment().packetSize());
    while (m_phase == Phase::Data && m_position < m_size &&
           m_socket->bytesToWrite() < WriteQueueCap) {
        // A fresh block each time: the socket keeps it as it is instead of copying it.
        QByteArray buffer(qsizetype(std::min(block, m_size - m_position)), Qt::Uninitialized);
        const qint64 got = m_file.read(buffer.data(), buffer.size());
        if (got <= 0) {
            // The file shrank or cannot be read: never loop on it.
            fail(got < 0 ? m_file.errorString() : u"File shrank"_s);
            return;
        }
        buffer.truncate(qsizetype(got));
        m_position += got;
        m_socket->write(buffer);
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
    case Phase::Opening:
        // Left in the socket until the partial file is open.
        break;
    case Phase::Data:
        if (isReceiving()) {
            readIncomingData(false);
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
    // A peer that closes after its last byte has done its part; the disk finishes ours.
    if (m_phase == Phase::Done || receivedEverything() || takeWhatArrived())
        return;
    if (MayPass(error))
        failMayPass(ReasonFromSocketError(m_socket->errorString()));
    else
        fail(ReasonFromSocketError(m_socket->errorString()));
}

void PeerSession::onDisconnected()
{
    if (m_phase == Phase::Done || receivedEverything() || takeWhatArrived())
        return;
    failMayPass(u"Connection closed by peer"_s);
}

bool PeerSession::takeWhatArrived()
{
    // What arrived before the close still counts (a size and the last data, or an error text).
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_phase == Phase::Reply && !m_in.isEmpty())
        readReply(true);
    return m_phase == Phase::Done;
}

// --- Files ---

void PeerSession::openPartialFile()
{
    m_phase = Phase::Opening;
    const QByteArray path = static_cast<TDownload*>(m_transfer.data())->incompletePath();
    if (path.isEmpty()) {
        onDiskFailed(u"Invalid file name"_s);
        return;
    }
    m_partial = new PartialFile(m_transfer->environment().disk(), this);
    connect(m_partial, &PartialFile::opened, this, &PeerSession::onPartialOpened);
    connect(m_partial, &PartialFile::written, this, &PeerSession::onPartialWritten);
    connect(m_partial, &PartialFile::failed, this, &PeerSession::onDiskFailed);
    m_partial->open(path);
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
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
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
