/*
 * Paints the lines of a ChatLineModel from the bottom up, from a bottom line (m_bottom) and the
 * number of its wrapped rows hidden below the view (m_hiddenRows). Model signals only adjust that
 * position and call scheduleSync; sync then works out the topmost allowed position, applies the
 * stick mode and mirrors the result on a scroll bar that counts lines, not pixels. Each line's
 * QTextLayout is cached by the model's line serial and tagged with the generation of the last sync
 * or paint that used it; the whole cache is dropped when width, wrapping, colours or font change.
 * The same placed lines serve painting, hit testing, link clicks and a serial-based selection, and
 * screen readers get text events for inserts, removals and resets.
 */
#include "ui/fatmemo.h"

#include "chat/chatlinemodel.h"
#include "ui/fatmemoaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

namespace {

// Gap between the left edge and the text.
constexpr int Margin = 2;
// Layouts beyond this many are kept only while they were used by the last sync or paint.
constexpr std::size_t LayoutsKeptAnyway = 64;
// Rows scrolled per standard wheel notch of 120 angle units; wheelEvent keeps any remainder for
// finer wheels.
constexpr int RowsPerWheelStep = 3;
// Shortest time between two syncs (and so repaints) while lines keep coming: 40 per second.
constexpr qint64 SyncIntervalMs = 25;
// QTextLayout resolves its format ranges in time that grows with the square of their number
// (10,000 ranges take most of a second). A chat line has a handful; past this many, which
// only a hostile line reaches, the rest of the line is drawn in the view's defaults. Links
// there still work, since clicks are looked up in the model's runs.
constexpr qsizetype MaxFormatRanges = 1000;

} // namespace

TFatMemo::TFatMemo(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_foreground(QColor::fromRgb(TagPalette()[15]))
    , m_background(QColor::fromRgb(TagPalette()[1]))
{
    // The row height is taken from this font here and again on each font change, and kept at least
    // 1 because positions are divided by it.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    setFont(fixed);
    m_rowHeight = qMax(1, QFontMetrics(font()).lineSpacing());

    FatMemoAccessible::install();
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that the text width does not change (and every layout with it) when
    // the view fills up.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    // paintEvent fills the background itself with m_background.
    viewport()->setAutoFillBackground(false);
    // Empty range until the first sync sets it.
    verticalScrollBar()->setRange(0, 0);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TFatMemo::onScrollBarValue);
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] {
        // A direct sync in between clears the flag, so a timeout after it does nothing.
        if (m_syncPending)
            sync();
    });
}

TFatMemo::~TFatMemo() = default;

void TFatMemo::setModel(ChatLineModel* model)
{
    if (model == m_model)
        return;
    // Screen readers hear the old text go before the old model's connections are cut.
    if (m_model)
        modelAboutToBeReset();
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        m_modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); }),
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    [this](const QModelIndex&, int first, int last) {
                        rowsAboutToBeRemoved(first, last);
                    }),
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int last) { rowsRemoved(first, last); }),
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                    &TFatMemo::modelAboutToBeReset),
            connect(model, &QAbstractItemModel::modelReset, this, &TFatMemo::modelReset),
            connect(model, &QObject::destroyed, this, &TFatMemo::modelReset),
        };
    }
    // Resets position, stick mode, selection and caches for the new model, or to empty when it is
    // null.
    modelReset();
}

void TFatMemo::setStick(Stick stick)
{
    m_stick = stick;
    // With an empty model the position is left as it is; sync settles it.
    if (stick == Stick::Bottom && m_model && m_model->lineCount() > 0) {
        m_bottom = m_model->lineCount() - 1;
        m_hiddenRows = 0;
    }
    scheduleSync();
    viewport()->update();
}

void TFatMemo::setWordWrap(bool wrap)
{
    if (wrap == m_wordWrap)
        return;
    m_wordWrap = wrap;
    // Wrapping changes every line's row count, so no cached layout stays valid.
    dropLayouts();
    scheduleSync();
    viewport()->update();
}

void TFatMemo::setDefaultColors(const QColor& foreground, const QColor& background)
{
    m_foreground = foreground;
    m_background = background;
    // Cached char formats hold resolved colours, so they go along with the layouts built from
    // them.
    m_formats.clear();
    dropLayouts();
    viewport()->update();
}

bool TFatMemo::isAtBottom() const
{
    const int count = m_model ? m_model->lineCount() : 0;
    // At the bottom means the last line shows with none of its rows hidden; an empty or missing
    // model always counts.
    return count == 0 || (m_bottom >= count - 1 && m_hiddenRows == 0);
}

// --- Model changes --------------------------------------------------------------------------

void TFatMemo::rowsInserted(int first, int last)
{
    // Screen readers hear the new lines; the text is only made while one listens.
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, FatMemoAnnounce::rowsOffset(*m_model, first),
                                         FatMemoAnnounce::rowsText(*m_model, first, last));
        QAccessible::updateAccessibility(&event);
    }
    // Stuck to the bottom, the view follows each new last line.
    if (m_stick == Stick::Bottom) {
        m_bottom = m_model->lineCount() - 1;
        m_hiddenRows = 0;
    } else if (m_bottom < 0) {
        // Every line the user was reading has been dropped: hold on to the oldest, as when
        // they go one by one.
        m_bottom = 0;
        m_hiddenRows = 0;
    }
    // Nothing is laid out here: a burst of lines costs one sync and one paint afterwards.
    scheduleSync();
}

void TFatMemo::rowsAboutToBeRemoved(int first, int last)
{
    if (!QAccessible::isActive())
        return;
    // Lines go from the top only, so the line break after the last one goes with them.
    QString text = FatMemoAnnounce::rowsText(*m_model, first, last);
    // No break is added when every line goes, since the last line has none after it.
    if (first == 0 && last + 1 < m_model->lineCount())
        text += u'\n';
    QAccessibleTextRemoveEvent event(this, FatMemoAnnounce::rowsOffset(*m_model, first), text);
    QAccessible::updateAccessibility(&event);
}

void TFatMemo::rowsRemoved(int first, int last)
{
    const int count = m_model ? m_model->lineCount() : 0;
    const int removed = last - first + 1;
    // e.g. with m_bottom 10 and rows 0..2 removed, the same line is now row 7.
    if (m_bottom > last) {
        // The lines on screen stay on screen: only their row numbers moved.
        m_bottom -= removed;
    } else if (m_bottom >= first) {
        // The line at the bottom went: show what is left in its place.
        m_bottom = qMax(0, first - 1);
        m_hiddenRows = 0;
    }
    // Clamp a position past the end, and follow the end when stuck to the bottom.
    if (m_stick == Stick::Bottom || m_bottom >= count) {
        m_bottom = count - 1;
        m_hiddenRows = 0;
    }
    if (count == 0)
        m_bottom = -1;
    scheduleSync();
}

void TFatMemo::modelAboutToBeReset()
{
    // Nothing to announce for an empty model.
    if (!QAccessible::isActive() || m_model->lineCount() == 0)
        return;
    QAccessibleTextRemoveEvent event(
        this, 0, FatMemoAnnounce::rowsText(*m_model, 0, m_model->lineCount() - 1));
    QAccessible::updateAccessibility(&event);
}

void TFatMemo::modelReset()
{
    if (QAccessible::isActive() && m_model && m_model->lineCount() > 0) {
        QAccessibleTextInsertEvent event(
            this, 0, FatMemoAnnounce::rowsText(*m_model, 0, m_model->lineCount() - 1));
        QAccessible::updateAccessibility(&event);
    }

    // New content is shown from its end, stuck to the bottom, with no selection and no pending
    // link press.
    m_bottom = m_model ? m_model->lineCount() - 1 : -1;
    m_hiddenRows = 0;
    m_stick = Stick::Bottom;
    m_anchor = m_caret = TextPoint{};
    m_pressed = m_dragging = false;
    m_pressLinkSerial = -1;
    dropLayouts();
    scheduleSync();
}

// --- Layouts --------------------------------------------------------------------------------

int TFatMemo::textWidth() const
{
    // Never below 1, so a tiny or hidden viewport still gives layouts a positive width.
    return qMax(1, viewport()->width() - 2 * Margin);
}

void TFatMemo::dropLayouts()
{
    m_layouts.clear();
    // The width the next layouts are made for; sync, paint and resize compare the current width
    // against it.
    m_layoutWidth = textWidth();
}

void TFatMemo::evictLayouts() const
{
    // Up to the threshold nothing is evicted, so scrolling back over recent lines reuses their
    // layouts.
    if (m_layouts.size() <= LayoutsKeptAnyway)
        return;
    // Keeps layouts used by this or the previous generation; e.g. at generation 10 an entry last
    // used at 8 goes and one used at 9 stays.
    std::erase_if(m_layouts,
                  [this](const auto& entry) { return entry.second.used + 1 < m_generation; });
}

QColor TFatMemo::resolve(qint8 colour) const
{
    // The two default markers map to the view's colours, 0 to 15 index the tag palette, and any
    // other value falls back to the foreground.
    if (colour == FormatRun::DefaultForeground)
        return m_foreground;
    if (colour == FormatRun::DefaultBackground)
        return m_background;
    if (colour >= 0 && colour < 16)
        return QColor::fromRgb(TagPalette()[colour]);
    return m_foreground;
}

QTextCharFormat TFatMemo::formatFor(qint8 foreground, qint8 background, quint8 styles) const
{
    // Packs the three bytes into one key; the signed colours go through quint8 so negative markers
    // do not sign-extend over the other fields.
    const quint32 key =
        quint32(quint8(foreground)) | quint32(quint8(background)) << 8 | quint32(styles) << 16;
    auto found = m_formats.constFind(key);
    if (found != m_formats.cend())
        return *found;
    QTextCharFormat format;
    // Default colours are left unset: text then takes the pen set in paintEvent, and the
    // viewport's own fill shows behind it.
    if (foreground != FormatRun::DefaultForeground)
        format.setForeground(resolve(foreground));
    if (background != FormatRun::DefaultBackground)
        format.setBackground(resolve(background));
    const FontStyles fontStyles = FontStyles::fromInt(styles);
    if (fontStyles.testFlag(FontStyle::Bold))
        format.setFontWeight(QFont::Bold);
    if (fontStyles.testFlag(FontStyle::Underline))
        format.setFontUnderline(true);
    m_formats.insert(key, format);
    return format;
}

TFatMemo::CachedLayout& TFatMemo::layoutFor(int row) const
{
    // Cached by serial rather than row, so entries stay valid when dropped lines shift the row
    // numbers.
    const qint64 serial = m_model->lineSerial(row);
    auto found = m_layouts.find(serial);
    if (found != m_layouts.end()) {
        found->second.used = m_generation;
        return found->second;
    }

    const TaggedLineParts& parts = m_model->parts(row);
    // Laid out with the view's font on the viewport, so the metrics match what is painted.
    auto layout = std::make_unique<QTextLayout>(parts.text, font(), viewport());
    QTextOption option;
    // A word longer than the view (a pasted URL, a hostile 10,000-character word) is broken
    // anywhere rather than cut off.
    option.setWrapMode(m_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(qMin(parts.runs.size(), MaxFormatRanges));
    for (qsizetype i = 0; i < parts.runs.size() && formats.size() < MaxFormatRanges; ++i) {
        const FormatRun& run = parts.runs.at(i);
        // Runs that change nothing are skipped and so do not count toward MaxFormatRanges.
        if (run.foreground == FormatRun::DefaultForeground &&
            run.background == FormatRun::DefaultBackground && run.styles == 0)
            continue;
        // A run reaches to the next run's start, or to the end of the text for the last run.
        const qsizetype end =
            i + 1 < parts.runs.size() ? parts.runs.at(i + 1).start : parts.text.size();
        formats.append({run.start, int(end - run.start),
                        formatFor(run.foreground, run.background, run.styles)});
    }
    layout->setFormats(formats);

    const qreal width = textWidth();
    int rows = 0;
    layout->beginLayout();
    // Each QTextLine gets the full text width and sits one row below the one before, so a line
    // spans rows times m_rowHeight.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, qreal(rows) * m_rowHeight));
        ++rows;
    }
    layout->endLayout();

    CachedLayout& entry = m_layouts[serial];
    entry.layout = std::move(layout);
    // At least one row even when no QTextLine was made, so placement and scroll arithmetic never
    // see zero.
    entry.rows = qMax(1, rows);
    entry.used = m_generation;
    return entry;
}

QList<TFatMemo::Placed> TFatMemo::placedLines() const
{
    QList<Placed> placed;
    if (!m_model || m_bottom < 0)
        return placed;
    // Starts at the viewport's bottom edge pushed down by the hidden rows, then stacks lines
    // upward until one reaches the top; e.g. height 100, row height 20, one hidden row and a 2-row
    // bottom line put that line's top at 80. The list runs from the bottom line upward.
    int edge = viewport()->height() + m_hiddenRows * m_rowHeight;
    // qMin guards a bottom row that lies past the model's end between a change and the next sync.
    for (int row = qMin(m_bottom, m_model->lineCount() - 1); row >= 0 && edge > 0; --row) {
        const int top = edge - rowsOf(row) * m_rowHeight;
        placed.append({row, top});
        edge = top;
    }
    return placed;
}

// --- Position and scroll bar ----------------------------------------------------------------

void TFatMemo::scheduleSync()
{
    // Changes made before the timer fires share one sync.
    if (m_syncPending)
        return;
    m_syncPending = true;
    // The first change after a quiet spell shows at once; during a flood the view catches up
    // at most once per SyncInterval, so that appending stays cheap however fast lines come.
    const qint64 since = m_lastSync.isValid() ? m_lastSync.elapsed() : SyncIntervalMs;
    // e.g. 10 ms after the last sync the timer waits 15 ms; 25 ms or more after it, or before any
    // sync, it fires at once.
    m_syncTimer.start(int(qBound<qint64>(0, SyncIntervalMs - since, SyncIntervalMs)));
}

void TFatMemo::sync()
{
    // Clearing the flag and stopping the timer first lets a direct call stand in for a queued one;
    // m_lastSync restarts the rate limit's clock.
    m_syncPending = false;
    m_syncTimer.stop();
    m_lastSync.start();
    // Layouts used from here on are marked with the new generation, which evictLayouts keeps.
    ++m_generation;
    const int count = m_model ? m_model->lineCount() : 0;
    if (count == 0) {
        m_bottom = -1;
        m_hiddenRows = 0;
        m_topLine = m_topHidden = 0;
    } else {
        if (textWidth() != m_layoutWidth)
            dropLayouts();
        m_topLine = 0;
        m_topHidden = 0;
        // A hidden view is not laid out; it is synced again when it is shown.
        if (isVisible()) {
            // The topmost position: the first lines fill the view, the first row of the first
            // line whole (when the height is no multiple of the row height, that leaves a gap
            // of less than a row above it rather than half a row cut off).
            const int height = viewport()->height();
            // If all lines together do not fill the view, the topmost position is the last line:
            // there is nothing to scroll up to.
            m_topLine = count - 1;
            qint64 filled = 0;
            for (int row = 0; row < count; ++row) {
                const int rows = rowsOf(row);
                filled += qint64(rows) * m_rowHeight;
                if (filled >= height) {
                    m_topLine = row;
                    // Rows of this line that stick out above the view, rounded up; e.g. height 90,
                    // row height 20 and lines of 1, 1 and 3 rows: filled reaches 100 at the third
                    // line, and (100 - 90 + 19) / 20 gives 1 hidden row.
                    m_topHidden = int((filled - height + m_rowHeight - 1) / m_rowHeight);
                    // If rounding up would hide the whole line, the position moves to the line
                    // before it with nothing hidden.
                    if (m_topHidden >= rows && row > 0) {
                        --m_topLine;
                        m_topHidden = 0;
                    }
                    // At most rows - 1 are hidden, so at least one row of the bottom line shows.
                    m_topHidden = qMin(m_topHidden, rows - 1);
                    break;
                }
            }
        }
        switch (m_stick) {
        case Stick::Bottom:
            m_bottom = count - 1;
            m_hiddenRows = 0;
            break;
        case Stick::Top:
            // Stuck to the top, the view follows the topmost position as it moves.
            m_bottom = m_topLine;
            m_hiddenRows = m_topHidden;
            break;
        case Stick::None:
            // With no stick the user's position is kept and only repaired when it lies outside the
            // model.
            if (m_bottom < 0 || m_bottom >= count) {
                m_bottom = count - 1;
                m_hiddenRows = 0;
            }
            break;
        }
        // No position may lie above the topmost one, which would leave empty space above the first
        // line.
        if (m_bottom < m_topLine || (m_bottom == m_topLine && m_hiddenRows > m_topHidden)) {
            m_bottom = m_topLine;
            m_hiddenRows = m_topHidden;
        }
        // Only when visible, like the top position, which is worked out only then.
        if (isVisible())
            m_hiddenRows = qMin(m_hiddenRows, rowsOf(m_bottom) - 1);
    }

    QScrollBar* bar = verticalScrollBar();
    // The flag makes onScrollBarValue ignore the valueChanged these calls emit.
    m_settingScrollBar = true;
    // The bar counts lines: its minimum is the topmost allowed bottom line and its value is
    // m_bottom, so hidden rows do not show on it.
    bar->setRange(m_topLine, qMax(m_topLine, count - 1));
    // A page step is the number of whole rows in view.
    bar->setPageStep(qMax(1, viewport()->height() / m_rowHeight));
    bar->setSingleStep(1);
    bar->setValue(qMax(m_bottom, 0));
    m_settingScrollBar = false;
    evictLayouts();
    viewport()->update();
}

void TFatMemo::userMoved()
{
    // Each user move decides the stick again: back at the bottom the view follows new lines,
    // anywhere else it stays put; Stick::Top never survives a user move.
    m_stick = isAtBottom() ? Stick::Bottom : Stick::None;
    m_settingScrollBar = true;
    verticalScrollBar()->setValue(qMax(m_bottom, 0));
    m_settingScrollBar = false;
    viewport()->update();
    Q_EMIT scrolled();
}

void TFatMemo::onScrollBarValue(int value)
{
    if (m_settingScrollBar || !m_model || m_model->lineCount() == 0)
        return;
    // Dragging to the bar's minimum lands on the exact topmost position with its hidden rows; any
    // other value shows its whole line.
    if (value <= m_topLine) {
        m_bottom = m_topLine;
        m_hiddenRows = m_topHidden;
    } else {
        m_bottom = qMin(value, m_model->lineCount() - 1);
        m_hiddenRows = 0;
    }
    userMoved();
}

void TFatMemo::scrollRows(int rows)
{
    if (!m_model || m_model->lineCount() == 0 || rows == 0)
        return;
    // Synced first, so the topmost limit and the row counts match the current model and width.
    sync();
    const int count = m_model->lineCount();
    if (rows > 0) {
        // Positive rows scroll up: hidden rows grow, and each full line's worth moves the bottom
        // up one line; e.g. a 2-row bottom line with 1 hidden, scrolled by 3, gives 4, minus 2
        // leaves 2 hidden on a 3-row line above.
        m_hiddenRows += rows;
        while (m_bottom > 0 && m_hiddenRows >= rowsOf(m_bottom)) {
            m_hiddenRows -= rowsOf(m_bottom);
            --m_bottom;
        }
        m_hiddenRows = qMin(m_hiddenRows, rowsOf(m_bottom) - 1);
        if (m_bottom < m_topLine || (m_bottom == m_topLine && m_hiddenRows > m_topHidden)) {
            m_bottom = m_topLine;
            m_hiddenRows = m_topHidden;
        }
    } else {
        // Negative rows scroll down: the deficit is paid back by moving to the next line and
        // hiding all its rows, and at the last line what is left is clamped to 0.
        m_hiddenRows += rows;
        while (m_hiddenRows < 0 && m_bottom < count - 1) {
            ++m_bottom;
            m_hiddenRows += rowsOf(m_bottom);
        }
        m_hiddenRows = qMax(0, m_hiddenRows);
    }
    userMoved();
}

void TFatMemo::scrollToTop()
{
    if (!m_model || m_model->lineCount() == 0)
        return;
    sync();
    m_bottom = m_topLine;
    m_hiddenRows = m_topHidden;
    userMoved();
}

void TFatMemo::scrollToBottom()
{
    if (!m_model || m_model->lineCount() == 0)
        return;
    // No sync is needed: the last line with nothing hidden is always a valid position.
    m_bottom = m_model->lineCount() - 1;
    m_hiddenRows = 0;
    userMoved();
}

// --- Events ---------------------------------------------------------------------------------

void TFatMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The background is filled before the early return, so an empty view is still painted.
    painter.fillRect(event->rect(), m_background);
    if (!m_model || m_bottom < 0)
        return;
    if (textWidth() != m_layoutWidth)
        dropLayouts();
    // Marks the layouts this paint uses as current for evictLayouts.
    ++m_generation;
    painter.setPen(m_foreground);

    TextPoint first;
    TextPoint last;
    const bool selection = orderedSelection(&first, &last);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));

    for (const Placed& placed : placedLines()) {
        CachedLayout& entry = layoutFor(placed.row);
        const QRect area(0, placed.top, viewport()->width(), entry.rows * m_rowHeight);
        if (!area.intersects(event->rect()))
            continue;
        QList<QTextLayout::FormatRange> highlight;
        const qint64 serial = m_model->lineSerial(placed.row);
        // The selection is held as serials and cursor positions, so lines between the first and
        // last serial are selected whole.
        if (selection && serial >= first.serial && serial <= last.serial) {
            const int size = int(m_model->parts(placed.row).text.size());
            const int from = serial == first.serial ? first.pos : 0;
            const int to = serial == last.serial ? last.pos : size;
            // An empty span, such as a selection ending at position 0 of its last line, highlights
            // nothing there.
            if (to > from)
                highlight.append({from, to - from, selected});
        }
        // The clip rect lets the layout skip rows outside the damaged area.
        entry.layout->draw(&painter, QPointF(Margin, placed.top), highlight, QRectF(event->rect()));
    }
    evictLayouts();
}

void TFatMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (textWidth() != m_layoutWidth)
        dropLayouts();
    sync();
}

void TFatMemo::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    sync();
}

void TFatMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = qMax(1, QFontMetrics(font()).lineSpacing());
        dropLayouts();
        scheduleSync();
    }
}

void TFatMemo::scrollContentsBy(int, int)
{
    // Scroll bar moves are handled in onScrollBarValue; the view always repaints whole.
}

void TFatMemo::wheelEvent(QWheelEvent* event)
{
    m_wheelDelta += event->angleDelta().y();
    // e.g. a 120-unit notch gives 3 rows; a 30-unit step gives 0 and is kept, and a second one
    // makes 60, which gives 1 row and leaves 20.
    const int rows = m_wheelDelta * RowsPerWheelStep / 120;
    if (rows != 0) {
        m_wheelDelta -= rows * 120 / RowsPerWheelStep;
        scrollRows(rows);
    }
    event->accept();
}

void TFatMemo::keyPressEvent(QKeyEvent* event)
{
    // A page is the rows in view less one, so one row of context stays; at least 1.
    const int pageRows = qMax(1, viewport()->height() / m_rowHeight - 1);
    if (event->matches(QKeySequence::Copy)) {
        copySelection(QClipboard::Clipboard);
    } else if (event->key() == Qt::Key_PageUp) {
        scrollRows(pageRows);
    } else if (event->key() == Qt::Key_PageDown) {
        scrollRows(-pageRows);
    } else if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        scrollRows(1);
    } else if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        scrollRows(-1);
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        scrollToTop();
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        scrollToBottom();
    } else {
        // Everything else (page switching keys among them) is for the page around the view.
        event->ignore();
        return;
    }
    event->accept();
}

// --- Hit testing, links and selection -------------------------------------------------------

TFatMemo::Hit TFatMemo::hitTest(const QPoint& point) const
{
    for (const Placed& placed : placedLines()) {
        const CachedLayout& entry = layoutFor(placed.row);
        // Only the line whose band of rows holds the point is tested.
        if (point.y() < placed.top || point.y() >= placed.top + entry.rows * m_rowHeight)
            continue;
        Hit hit;
        hit.row = placed.row;
        // The row within the line comes from the y offset; without a QTextLine there, the hit
        // carries only the row.
        const QTextLine line = entry.layout->lineAt((point.y() - placed.top) / m_rowHeight);
        if (!line.isValid())
            return hit;
        const qreal x = point.x() - Margin;
        // hit.cursor, the nearest gap between characters, drives selection; hit.pos is set only
        // over a character and drives links.
        hit.cursor = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
        if (x >= 0 && x < line.naturalTextWidth()) {
            const int pos = line.xToCursor(x, QTextLine::CursorOnCharacter);
            if (pos >= line.textStart() && pos < line.textStart() + line.textLength())
                hit.pos = pos;
        }
        return hit;
    }
    return {};
}

QString TFatMemo::linkOfHit(const Hit& hit, qint32* key) const
{
    if (!m_model || hit.row < 0 || hit.pos < 0)
        return {};
    const TaggedLineParts& parts = m_model->parts(hit.row);
    const qsizetype run = parts.runAt(hit.pos);
    // A link value of 0 marks a run that is not a link.
    if (run < 0 || parts.runs.at(run).link == 0)
        return {};
    const qint32 link = parts.runs.at(run).link;
    if (key)
        *key = link;
    return m_model->linkTarget(hit.row, link);
}

QString TFatMemo::linkAt(const QPoint& viewportPoint) const
{
    return linkOfHit(hitTest(viewportPoint));
}

QPoint TFatMemo::characterCenter(int row, int pos) const
{
    for (const Placed& placed : placedLines()) {
        if (placed.row != row)
            continue;
        const CachedLayout& entry = layoutFor(row);
        const QTextLine line = entry.layout->lineForTextPosition(pos);
        if (!line.isValid())
            return {};
        // The character's centre lies halfway between its two cursor positions; rows not on screen
        // or a centre outside the viewport give a null QPoint.
        const qreal left = line.cursorToX(pos);
        const qreal right = line.cursorToX(pos + 1);
        const QPoint center(Margin + int((left + right) / 2),
                            placed.top + line.lineNumber() * m_rowHeight + m_rowHeight / 2);
        return viewport()->rect().contains(center) ? center : QPoint();
    }
    return {};
}

TFatMemo::TextPoint TFatMemo::textPointAt(const QPoint& point) const
{
    const Hit hit = hitTest(point);
    if (hit.row >= 0)
        return {m_model->lineSerial(hit.row), hit.cursor};
    const QList<Placed> placed = placedLines();
    if (placed.isEmpty())
        return {};
    // Beside the lines: above the topmost one counts as its start, below as the end.
    if (point.y() < placed.last().top)
        return {m_model->lineSerial(placed.last().row), 0};
    // Otherwise the point lies below the lines; placed.first() is the bottom line, so the point
    // takes its end.
    const int row = placed.first().row;
    return {m_model->lineSerial(row), int(m_model->parts(row).text.size())};
}

bool TFatMemo::orderedSelection(TextPoint* first, TextPoint* last) const
{
    if (m_anchor.serial < 0 || m_caret.serial < 0 || m_anchor == m_caret)
        return false;
    // Ordered by serial, then by position within the same line.
    const bool anchorFirst = m_anchor.serial < m_caret.serial ||
                             (m_anchor.serial == m_caret.serial && m_anchor.pos < m_caret.pos);
    *first = anchorFirst ? m_anchor : m_caret;
    *last = anchorFirst ? m_caret : m_anchor;
    return true;
}

QString TFatMemo::selectedText() const
{
    TextPoint first;
    TextPoint last;
    if (!m_model || !orderedSelection(&first, &last))
        return {};
    // Serials map back to rows; if the last line has already been dropped there is no text.
    const int lastRow = m_model->rowOfSerial(last.serial);
    if (lastRow < 0)
        return {};
    // The selection may have begun on a line that has since been dropped.
    int firstRow = m_model->rowOfSerial(first.serial);
    if (firstRow < 0) {
        firstRow = 0;
        first.pos = 0;
    }
    QStringList lines;
    for (int row = firstRow; row <= lastRow; ++row) {
        const QString& text = m_model->parts(row).text;
        const int from = row == firstRow ? first.pos : 0;
        const int to = row == lastRow ? last.pos : int(text.size());
        // Rows are joined with newlines; qMax keeps a start past the end from giving a negative
        // length.
        lines.append(text.mid(from, qMax(0, to - from)));
    }
    return lines.join(u'\n');
}

void TFatMemo::clearSelection()
{
    m_anchor = m_caret = TextPoint{};
    viewport()->update();
}

void TFatMemo::copySelection(QClipboard::Mode mode) const
{
    const QString text = selectedText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard)
        return;
    // Selection mode is the primary selection, which not every platform has.
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    clipboard->setText(text, mode);
}

void TFatMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_model) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = point;
    const Hit hit = hitTest(point);
    qint32 key = 0;
    // A press on a link records its line serial and link key; the release must match both to count
    // as a click.
    const bool onLink = !linkOfHit(hit, &key).isEmpty();
    m_pressLinkSerial = onLink ? m_model->lineSerial(hit.row) : -1;
    m_pressLinkKey = key;
    // Each press starts a new empty selection at the pressed point, clearing the old one.
    m_anchor = m_caret = textPointAt(point);
    viewport()->update();
    event->accept();
}

void TFatMemo::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // Dragging starts only past the platform's drag distance, so a small jitter during a link
        // click does not select.
        if (!m_dragging &&
            (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging) {
            m_caret = textPointAt(point);
            viewport()->update();
        }
    } else {
        // Without a press, hovering over a link shows the pointing hand.
        if (linkAt(point).isEmpty())
            viewport()->unsetCursor();
        else
            viewport()->setCursor(Qt::PointingHandCursor);
    }
    event->accept();
}

void TFatMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        // A finished drag puts its text in the primary selection; the Copy key copies to the
        // clipboard.
        copySelection(QClipboard::Selection);
    } else if (m_pressLinkSerial >= 0 && m_model) {
        const Hit hit = hitTest(event->position().toPoint());
        qint32 key = 0;
        const QString target = linkOfHit(hit, &key);
        // A click is a press and a release on the same link.
        if (!target.isEmpty() && m_model->lineSerial(hit.row) == m_pressLinkSerial &&
            key == m_pressLinkKey) {
            m_pressLinkSerial = -1;
            Q_EMIT linkActivated(target);
        }
    }
    // Cleared on every left release, so a later release never matches a stale press.
    m_pressLinkSerial = -1;
    event->accept();
}
