/*
 * Drives the uptime and throughput texts from a one-second timer, which the constructor creates
 * but only start() runs. Each tick recomputes the uptime from the injected clock and emits
 * uptimeChanged only when the text differs. On even clock seconds, sample() reads the counters and
 * computes rates over the time that really passed. It then rebuilds the texts, appends the rates
 * to the history and remembers the totals for the next sample. The constructor fills every text
 * with zeros, so the getters are usable before the first tick.
 */
#include "protocol/uptimeclock.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The sampling interval when the clock gives no usable elapsed time (a clock that was set
// back, or two samples within one millisecond).
constexpr qint64 NominalSampleMs = 2000;

double rate(quint64 now, quint64 before, qint64 elapsedMs)
{
    // Totals only grow; a smaller total means the counters started over.
    const quint64 moved = now >= before ? now - before : 0;
    // For example, 204800 bytes over 2000 ms gives 204800 * 1000 / 1024 / 2000 = 100 kB/s, and a
    // total that shrank gives 0.
    return double(moved) * 1000.0 / 1024.0 / double(elapsedMs);
}

} // namespace

UptimeClock::UptimeClock(Now now, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_timer(new QTimer(this))
{
    // The injected clock is read once for the start time, which also serves as the first sample's
    // reference point.
    m_startTime = m_now();
    // The first sample measures from the start.
    m_lastSampleTime = m_startTime;
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, &UptimeClock::tick);
    m_uptime = formatUptime(0);
    m_down = throughputText(u"Down"_s, 0, 0.0, 0);
    m_up = throughputText(u"Up"_s, 0, 0.0, 0);
    m_trayTip = trayTipText(0, 0.0, 0, 0.0);
}

void UptimeClock::start()
{
    m_timer->start();
}

void UptimeClock::stop()
{
    m_timer->stop();
}

bool UptimeClock::isRunning() const
{
    return m_timer->isActive();
}

QString UptimeClock::formatUptime(qint64 seconds)
{
    // A clock set back before the start would give a negative count, which shows as 00:00:00.
    seconds = qMax<qint64>(0, seconds);
    // Hours do not wrap at 24: 93601 seconds gives 26:00:01.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    return QString::number(hours).rightJustified(2, u'0') + u':' +
           QString::number(minutes).rightJustified(2, u'0') + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0');
}

QString UptimeClock::throughputText(const QString& label, int active, double kilobytesPerSecond,
                                    quint64 totalBytes)
{
    // Totals are divided by 1048576, so 5242880 bytes shows as "5.00MB".
    return label + u": "_s + QString::number(active) + u" ("_s +
           QString::asprintf("%.1f", kilobytesPerSecond) + u"kB/s) "_s +
           QString::asprintf("%.2f", double(totalBytes) / 1048576.0) + u"MB"_s;
}

QString UptimeClock::trayTipText(int downloads, double downRate, int uploads, double upRate)
{
    const QString tip = u"Tavolin v0.2\rD: "_s + QString::number(downloads) + u" ("_s +
                        QString::asprintf("%.1f", downRate) + u") U: "_s +
                        QString::number(uploads) + u" ("_s + QString::asprintf("%.1f", upRate) +
                        u")"_s;
    // The tip is cut to MaxTrayTipLength UTF-16 units.
    return tip.left(MaxTrayTipLength);
}

void UptimeClock::tick()
{
    const QDateTime now = m_now();
    // Uptime comes from the wall clock on every tick, not from a count of ticks, so a late or
    // missed tick does not make it drift.
    const QString uptime = formatUptime(m_startTime.secsTo(now));
    if (uptime != m_uptime) {
        m_uptime = uptime;
        Q_EMIT uptimeChanged(m_uptime);
    }
    // Odd seconds only refresh the uptime. If a tick misses an even second the gap grows, and the
    // measured elapsed time in sample() covers that.
    if (now.time().second() % 2 != 0)
        return;
    sample(now);
}

void UptimeClock::sample(const QDateTime& now)
{
    // Without a counter source every figure reads 0.
    const Counters counters = m_counters ? m_counters() : Counters{};
    qint64 elapsedMs = m_lastSampleTime.msecsTo(now);
    // A zero or negative interval would divide by zero or flip the sign, so the nominal two
    // seconds are used instead.
    if (elapsedMs <= 0)
        elapsedMs = NominalSampleMs;
    const double down = rate(counters.bytesReceived, m_lastReceived, elapsedMs);
    const double up = rate(counters.bytesSent, m_lastSent, elapsedMs);

    m_trayTip = trayTipText(counters.activeDownloads, down, counters.activeUploads, up);
    m_down = throughputText(u"Down"_s, counters.activeDownloads, down, counters.bytesReceived);
    m_up = throughputText(u"Up"_s, counters.activeUploads, up, counters.bytesSent);
    m_history.append(now.toMSecsSinceEpoch(), down, up);

    // These are updated only after the rates are computed, so the next sample measures from this
    // one.
    m_lastSampleTime = now;
    m_lastReceived = counters.bytesReceived;
    m_lastSent = counters.bytesSent;
    // A single signal follows after the texts, the tray tip and the history are all up to date.
    Q_EMIT throughputChanged();
}
