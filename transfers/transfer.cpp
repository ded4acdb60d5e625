/*
 * Implements what both directions share. SetStatus stores a status, runs that direction's entry
 * action and then has the list refresh the row. Finish ends an attempt: it hands any held slot to
 * the next queued transfer and turns the stored result into Completed or Error. A single-shot
 * timer ends a stalled attempt as "Timed out". The position, start offset and start time recorded
 * during the data phase feed UpdateProgress, which the list's tick calls to rebuild the row texts.
 */
#include "transfers/transfer.h"

#include "protocol/wireformat.h"
#include "protocol/wiretext.h"
#include "transfers/peersession.h"
#include "transfers/transferenvironment.h"
#include "transfers/transferlist.h"

#include <QLocale>
#include <QTimer>
#include <array>

using namespace Qt::StringLiterals;

namespace {

QString KilobytesText(qint64 bytes)
{
    // Integer division truncates, so 1500 bytes shows as "1kb" and anything under 1024 as "0kb".
    return QString::number(bytes / 1024) + u"kb"_s;
}

// "512kb/50%": what is on disk, and its share of the whole.
QString ProgressText(qint64 position, qint64 size)
{
    // A size that is not yet known (0) gives 0% instead of dividing by zero; 524288 of 1048576
    // bytes gives "512kb/50%".
    const qint64 percent = size > 0 ? position * 100 / size : 0;
    return KilobytesText(position) + u"/"_s + QString::number(percent) + u"%"_s;
}

} // namespace

TTransfer::TTransfer(TTransferList& list, TransferKind kind, const QByteArray& fileName,
                     const QByteArray& nick, int serverIndex)
    : QObject(&list)
    , m_list(list)
    , m_kind(kind)
    , m_serverIndex(serverIndex)
    , m_nick(nick)
    , m_fileName(fileName)
    , m_timeout(new QTimer(this))
    , m_sizeText(u"-"_s)
    , m_progressText(u"0kb/0%"_s)
    , m_speedText(u"-"_s)
    , m_elapsedText(u"00:00"_s)
    , m_remainingText(u"-"_s)
{
    // Each startTimeout arms a single deadline and stopTimeout cancels it, so OnTimeout fires at
    // most once per arming.
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &TTransfer::OnTimeout);
}

TTransfer::~TTransfer()
{
    // A removed transfer takes its slot with it and leaves no session behind.
    closeWorker();
    if (m_holdsSlot)
        giveBackSlot();
}

TransferEnvironment& TTransfer::environment() const
{
    return m_list.environment();
}

QByteArray TTransfer::fileNamePart() const
{
    return m_fileName.mid(m_fileName.lastIndexOf('\\') + 1);
}

QByteArray TTransfer::folderPart() const
{
    return m_fileName.left(m_fileName.lastIndexOf('\\') + 1);
}

void TTransfer::setPeer(const QByteArray& address, quint16 port)
{
    m_peerAddress = address;
    m_peerPort = port;
}

void TTransfer::SetStatus(TransferStatus status, const QString& reason)
{
    m_status = status;
    // The reason is kept only for Error, so entering any other status clears a stale error text.
    m_reason = status == TransferStatus::Error ? reason : QString();
    // The entry action runs before changed(), so the row refresh already shows whatever the action
    // set.
    entryAction(status);
    changed();
}

void TTransfer::Finish()
{
    stopTimeout();
    // The final figures must be computed while m_streamOpen is still true; UpdateProgress returns
    // early once it is false.
    UpdateProgress();
    stopProgress();
    m_streamOpen = false;
    if (m_holdsSlot)
        giveBackSlot();
    // The slot is given back before StartNext, so the next queued transfer can take it at once.
    m_list.StartNext();
    m_remainingText = u"-"_s;
    // An aborted transfer keeps that status; only its row is refreshed.
    if (m_status == TransferStatus::Aborted) {
        changed();
        return;
    }
    // Any result other than exactly "Completed" becomes the error reason, for example "Timed out".
    if (m_result == u"Completed"_s)
        SetStatus(TransferStatus::Completed);
    else
        SetStatus(TransferStatus::Error, m_result);
}

void TTransfer::OnTimeout()
{
    // The time-out that ends a both-firewalled attempt still ends it for that reason.
    const FailureCause cause = m_failureCause == FailureCause::BothFirewalled
                                   ? FailureCause::BothFirewalled
                                   : FailureCause::MayPass;
    setResult(u"Timed out"_s, cause);
    Finish();
}

void TTransfer::restoreState(TransferStatus status, const QString& reason, qint64 size,
                             qint64 position)
{
    m_status = status;
    m_reason = status == TransferStatus::Error ? reason : QString();
    setColour(StatusColour(status));
    m_size = size;
    m_position = position;
    if (size > 0) {
        setSizeText(size);
        // Without a known size the initial "-" and "0kb/0%" texts stay as they are.
        m_progressText = ProgressText(position, size);
    }
    changed();
}

bool TTransfer::isTimeoutRunning() const
{
    return m_timeout->isActive();
}

void TTransfer::beginDataPhase(qint64 size, qint64 startOffset)
{
    m_size = size;
    m_startOffset = startOffset;
    // The position starts at the resume offset, so bytes already on disk show in Progress but not
    // in the speed; resuming at 400000 of 1000000 bytes counts done from 400000.
    m_position = startOffset;
    m_streamOpen = true;
    SetStatus(TransferStatus::Transferring);
}

void TTransfer::addProgress(qint64 bytes)
{
    m_position += bytes;
    // Each chunk also goes into the program-wide total for its direction.
    if (m_kind == TransferKind::Download)
        environment().addReceived(bytes);
    else
        environment().addSent(bytes);
}

void TTransfer::setSizeText(qint64 bytes)
{
    m_sizeText = KilobytesText(bytes);
}

bool TTransfer::UpdateProgress()
{
    if (!m_streamOpen)
        return false;
    const QDateTime now = environment().now();
    const qint64 done = m_position - m_startOffset;
    const qint64 elapsedMs = m_startTime.msecsTo(now);
    // A stream with no new bytes since it opened leaves every text as it was.
    if (done <= 0)
        return false;
    // The bytes are known at once; a rate needs time to have passed (a small file on a fast
    // link may finish within the same millisecond, and still shows how much it holds).
    std::array<QString, 4> texts{ProgressText(m_position, m_size), m_speedText, m_elapsedText,
                                 m_remainingText};
    if (elapsedMs > 0) {
        const double seconds = double(elapsedMs) / 1000.0;
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Clamped at zero, so a position past the size never yields a negative remaining time.
        const qint64 left = std::max<qint64>(0, m_size - m_position);
        // Example: 204800 bytes in 2000 ms gives 204800 / 2 / 1024 = "100.00kb/s"; with 409600
        // bytes left, the remaining time is 2 * 409600 / 204800 = 4 s. Without group separators,
        // 1234.5 prints as "1234.50" instead of "1,234.50".
        texts[1] = locale.toString(double(done) / seconds / 1024.0, 'f', 2) + u"kb/s"_s;
        texts[2] = FormatMinSec(qint64(seconds));
        texts[3] = FormatMinSec(qint64(seconds * double(left) / double(done)));
    }
    const bool changed = texts[0] != m_progressText || texts[1] != m_speedText ||
                         texts[2] != m_elapsedText || texts[3] != m_remainingText;
    m_progressText = texts[0];
    m_speedText = texts[1];
    m_elapsedText = texts[2];
    m_remainingText = texts[3];
    return changed;
}

void TTransfer::startTimeout()
{
    m_timeout->start(environment().timeoutMs());
}

void TTransfer::stopTimeout()
{
    m_timeout->stop();
}

void TTransfer::takeSlot()
{
    // Taking twice is a no-op, so the list's active count rises only once per attempt.
    if (m_holdsSlot)
        return;
    m_holdsSlot = true;
    m_list.takeSlot();
}

void TTransfer::giveBackSlot()
{
    // Giving back only a held slot keeps the list's count from dropping below the number of
    // holders.
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    m_list.giveBackSlot();
}

void TTransfer::startProgress()
{
    m_startTime = environment().now();
    m_progressRunning = true;
    m_list.progressStarted();
}

void TTransfer::closeWorker()
{
    if (PeerSession* session = m_worker) {
        // Clearing the pointer before stop() means anything that runs during stop finds no worker
        // and does not stop the session again.
        m_worker = nullptr;
        session->stop();
    }
}

void TTransfer::enterAborted()
{
    closeWorker();
    m_speedText = u"-"_s;
    m_remainingText = u"-"_s;
    stopTimeout();
    stopProgress();
    m_streamOpen = false;
    // Only a transfer that held a slot frees one, so only then does the next queued transfer get
    // started.
    if (m_holdsSlot) {
        giveBackSlot();
        m_list.StartNext();
    }
}

void TTransfer::enterError()
{
    closeWorker();
    m_speedText = u"-"_s;
}

bool TTransfer::enterSharedStatus(TransferStatus status, int startingMessage)
{
    switch (status) {
    case TransferStatus::Transferring:
        // Entering Transferring shows the size, announces the start to the server, starts the
        // progress clock and cancels the connect time-out.
        setSizeText(size());
        sendToServer(startingMessage);
        startProgress();
        stopTimeout();
        return true;
    case TransferStatus::Aborted:
        enterAborted();
        return true;
    case TransferStatus::Error:
        enterError();
        return true;
    case TransferStatus::Completed:
        // On completion the worker is only forgotten, not stopped, before the direction's Complete
        // runs.
        setWorker(nullptr);
        Complete();
        return true;
    default:
        return false;
    }
}

void TTransfer::sendToServer(int messageType, const QByteArrayList& fields)
{
    environment().send(m_serverIndex, messageType, fields);
}

QByteArrayList TTransfer::nickAndQuotedFile() const
{
    // The file name is wrapped in double quotes, backslashes and all, as one field after the nick.
    return {m_nick, '"' + m_fileName + '"'};
}

void TTransfer::setColour(const QColor& colour)
{
    // An invalid colour leaves the current one in place.
    if (colour.isValid())
        m_colour = colour;
}

void TTransfer::changed()
{
    // The list finds the row by pointer, so a transfer that is not in the list reports nothing.
    m_list.transferChanged(this);
}
