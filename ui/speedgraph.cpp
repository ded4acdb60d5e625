/*
 * Draws the download and upload rate history as two polylines over a labelled grid. Samples are
 * announced by the clock's throughputChanged signal; sampleArrived allows at most one repaint per
 * MinimumRepaintMs, arming the single-shot timer for the rest of the interval when the last paint
 * was too recent, and paintEvent restarts the elapsed timer that measures this. While hidden, a
 * sample only costs the visibility check. Each paint reads the history's window, scale maximum and
 * latest timestamp afresh, so no samples are kept here.
 */
#include "ui/speedgraph.h"

#include "protocol/throughputhistory.h"
#include "protocol/uptimeclock.h"

#include <QPainter>
#include <QPolygonF>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor DownColour(0x1f, 0x6f, 0xc0);
const QColor UpColour(0x2e, 0x9d, 0x3a);
constexpr int Margin = 4;
constexpr int SwatchWidth = 14;

QString rateLabel(double kilobytesPerSecond)
{
    // Whole values drop the decimal: 5.0 gives "5 kB/s", 2.5 gives "2.5 kB/s".
    const bool whole = kilobytesPerSecond == double(qint64(kilobytesPerSecond));
    return QString::number(kilobytesPerSecond, 'f', whole ? 0 : 1) + u" kB/s"_s;
}

// The polyline of one rate over the plot: time runs from the window's start at the left to the
// newest sample at the right.
QPolygonF line(const QList<ThroughputHistory::Sample>& samples, qint64 endMs, double scale,
               const QRectF& plot, double ThroughputHistory::Sample::*rate)
{
    QPolygonF points;
    points.reserve(samples.size());
    // A sample at endMs lands on plot.right(), one at startMs on plot.left(), and one halfway
    // between on the middle; older samples fall left of the plot and are cut by the painter's
    // clip.
    const double startMs = double(endMs - ThroughputHistory::WindowMs);
    for (const ThroughputHistory::Sample& sample : samples) {
        const double x = plot.left() + (double(sample.atMs) - startMs) /
                                           double(ThroughputHistory::WindowMs) * plot.width();
        // The rate is a fraction of the scale, clamped at the top: with scale 40, a rate of 10
        // sits a quarter of the height above the bottom, and 60 sits on the top edge.
        const double y = plot.bottom() - std::min(sample.*rate / scale, 1.0) * plot.height();
        points.append(QPointF(x, y));
    }
    return points;
}

} // namespace

SpeedGraph::SpeedGraph(const UptimeClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_history(clock.history())
    , m_deferred(new QTimer(this))
{
    setObjectName(u"SpeedGraph"_s);
    setAccessibleName(u"Download and upload speed, last ten minutes"_s);
    setAutoFillBackground(false);
    // Single shot: one deferred repaint per wait, however many samples arrive during it.
    m_deferred->setSingleShot(true);
    connect(m_deferred, &QTimer::timeout, this, &SpeedGraph::repaintIfShown);
    connect(&clock, &UptimeClock::throughputChanged, this, &SpeedGraph::sampleArrived);
}

QSize SpeedGraph::sizeHint() const
{
    return {400, fontMetrics().height() * 8};
}

QSize SpeedGraph::minimumSizeHint() const
{
    return {200, fontMetrics().height() * 5};
}

void SpeedGraph::sampleArrived()
{
    // Nothing to do while hidden; showing the widget makes Qt paint it, which reads the history as
    // it then is.
    if (!isVisible())
        return;
    // Before the first paint the timer is invalid, so the first sample repaints at once. Example:
    // last paint 300 ms ago, so the timer is set for 700 ms; samples during that wait find it
    // active and leave it be.
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < MinimumRepaintMs) {
        if (!m_deferred->isActive())
            m_deferred->start(int(MinimumRepaintMs - m_sincePaint.elapsed()));
        return;
    }
    update();
}

void SpeedGraph::repaintIfShown()
{
    // Checked again because the widget may have been hidden while the timer ran.
    if (isVisible())
        update();
}

void SpeedGraph::paintEvent(QPaintEvent*)
{
    // Restarted on every paint, including those Qt starts itself on resize or show, so the
    // throttle counts from the real last paint.
    m_sincePaint.start();
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics = fontMetrics();
    const double scale = m_history.scaleMaximum();
    const int lineHeight = metrics.height();

    // Legend on the top line, the scale's labels to the left, the time labels below.
    const int labelWidth = metrics.horizontalAdvance(rateLabel(scale)) + Margin;
    // The top leaves a margin, the legend line and another margin; the height also leaves the time
    // labels' line below. Example: height 128 and a 16 px line give 128 - 12 - 32 - 1 = 83 px of
    // plot.
    const QRectF plot(Margin + labelWidth, Margin + lineHeight + Margin,
                      width() - 2 * Margin - labelWidth - 1,
                      height() - 3 * Margin - 2 * lineHeight - 1);
    // Too small to read: only the background is drawn.
    if (plot.width() < 10 || plot.height() < 10)
        return;

    painter.setPen(palette().color(QPalette::Text));
    int legendX = int(plot.left());
    const int legendBaseline = Margin + metrics.ascent();
    for (const auto& [text, colour] :
         {std::pair{u"Download"_s, DownColour}, std::pair{u"Upload"_s, UpColour}}) {
        // A 3 px bar centred on the legend line, drawn in the line's colour.
        painter.fillRect(QRect(legendX, Margin + lineHeight / 2 - 1, SwatchWidth, 3), colour);
        legendX += SwatchWidth + Margin;
        painter.drawText(legendX, legendBaseline, text);
        legendX += metrics.horizontalAdvance(text) + 3 * Margin;
    }

    // Grid at 0, half and the whole scale; time marks every two minutes.
    const QColor grid = palette().color(QPalette::Mid);
    for (const double part : {0.0, 0.5, 1.0}) {
        const double y = plot.bottom() - part * plot.height();
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(palette().color(QPalette::Text));
        const QString text = rateLabel(scale * part);
        painter.drawText(QRectF(Margin, y - lineHeight / 2.0, labelWidth - Margin, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // Six marks at 10, 8, 6, 4, 2 and 0 minutes ago; -6 min sits at 4/10 of the width from the
    // left.
    for (int minutesAgo = 10; minutesAgo >= 0; minutesAgo -= 2) {
        const double x = plot.left() + (10 - minutesAgo) / 10.0 * plot.width();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(palette().color(QPalette::Text));
        const QString text = minutesAgo == 0 ? u"now"_s : u"-%1 min"_s.arg(minutesAgo);
        const double textWidth = metrics.horizontalAdvance(text);
        // Keeps a centred label inside the widget: "now" at the right edge is shifted left to end
        // at width().
        const double left = std::max(0.0, std::min(x - textWidth / 2, width() - textWidth));
        painter.drawText(QPointF(left, plot.bottom() + Margin + metrics.ascent()), text);
    }

    const QList<ThroughputHistory::Sample> samples = m_history.window();
    // With no samples, only the grid, labels and legend are drawn.
    if (samples.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip reaches 2 px above and below the plot so a 1.5 px line on the top or bottom edge is
    // not halved, while points left of the plot are cut.
    painter.setClipRect(plot.adjusted(0, -2, 0, 2));
    const qint64 endMs = m_history.latestMs();
    // Upload is drawn first, so download lies on top where they cross.
    painter.setPen(QPen(UpColour, 1.5));
    painter.drawPolyline(line(samples, endMs, scale, plot, &ThroughputHistory::Sample::up));
    painter.setPen(QPen(DownColour, 1.5));
    painter.drawPolyline(line(samples, endMs, scale, plot, &ThroughputHistory::Sample::down));
}
