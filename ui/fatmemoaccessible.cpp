/*
 * Gives assistive technology a read-only text view of a TFatMemo's lines. A factory, installed
 * once, hands each TFatMemo widget a FatMemoAccessible, which answers every text query from one
 * string joining the model's lines with line breaks. That string is cached and rebuilt only when
 * the first line's serial or the line count changes. Offsets into it map back to a model row and
 * position through locate, which characterRect uses. The FatMemoAnnounce helpers produce the same
 * text and offsets for a range of rows, so announced changes line up with this string.
 */
#include "ui/fatmemoaccessible.h"

#include "chat/chatlinemodel.h"
#include "ui/fatmemo.h"

#include <QFontMetrics>

using namespace Qt::StringLiterals;

namespace {

// Returns null for anything but a TFatMemo widget, which leaves that object to the other
// factories; the isWidgetType check keeps the static_cast on a widget.
QAccessibleInterface* fatMemoFactory(const QString& className, QObject* object)
{
    if (className == "TFatMemo"_L1 && object && object->isWidgetType())
        return new FatMemoAccessible(static_cast<TFatMemo*>(object));
    return nullptr;
}

} // namespace

namespace FatMemoAnnounce {

// A row after row 0 carries its leading break even when it is `first`: for lines "ab", "cd", rows
// 0..1 give "ab\ncd" and rows 1..1 give "\ncd".
QString rowsText(const ChatLineModel& model, int first, int last)
{
    QString text;
    for (int row = first; row <= last; ++row) {
        if (row > 0)
            text += u'\n';
        text += model.parts(row).text;
    }
    return text;
}

// Adds each earlier row's length plus its leading break: for "ab", "cd", rowsOffset(1) is 2, where
// "\ncd" begins, and rowsOffset(2) is 5, the whole length.
int rowsOffset(const ChatLineModel& model, int first)
{
    int offset = 0;
    for (int row = 0; row < first; ++row)
        offset += int(model.parts(row).text.size()) + (row > 0 ? 1 : 0);
    return offset;
}

} // namespace FatMemoAnnounce

FatMemoAccessible::FatMemoAccessible(TFatMemo* memo)
    : QAccessibleWidget(memo, QAccessible::EditableText)
{
}

void FatMemoAccessible::install()
{
    // The function-local static is initialised on the first call only, so the comma expression
    // registers the factory once however often install runs.
    static const bool installed = (QAccessible::installFactory(&fatMemoFactory), true);
    Q_UNUSED(installed)
}

TFatMemo* FatMemoAccessible::memo() const
{
    return static_cast<TFatMemo*>(widget());
}

void* FatMemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State FatMemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

const QString& FatMemoAccessible::allText() const
{
    const ChatLineModel* model = memo()->model();
    const int count = model ? model->lineCount() : 0;
    // Lines never change once added, so the first line's serial and the number of lines
    // name the text.
    const qint64 firstSerial = count ? model->lineSerial(0) : -1;
    // With 3 lines, dropping the oldest and adding one keeps the count at 3 but changes the first
    // serial, so the text is still rebuilt.
    if (firstSerial != m_textFirstSerial || count != m_textLineCount) {
        m_text = count ? FatMemoAnnounce::rowsText(*model, 0, count - 1) : QString();
        m_textFirstSerial = firstSerial;
        m_textLineCount = count;
    }
    return m_text;
}

QString FatMemoAccessible::text(int startOffset, int endOffset) const
{
    const QString& all = allText();
    startOffset = qBound(0, startOffset, int(all.size()));
    // A negative end means the end of the text; otherwise both ends are clamped so start <= end <=
    // size. With 10 characters, (8, 20) gives the last 2 and (3, -1) gives the last 7.
    endOffset = endOffset < 0 ? int(all.size()) : qBound(startOffset, endOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int FatMemoAccessible::characterCount() const
{
    return int(allText().size());
}

void FatMemoAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
}

bool FatMemoAccessible::locate(int offset, int* row, int* pos) const
{
    const ChatLineModel* model = memo()->model();
    if (!model || offset < 0)
        return false;
    for (int r = 0, start = 0; r < model->lineCount(); ++r) {
        const int length = int(model->parts(r).text.size());
        // The offset just after a line's last character maps to that line's end rather than the
        // next line. For "ab", "cd": 2 gives row 0 pos 2, 3 gives row 1 pos 0, 5 gives row 1 pos
        // 2, and 6 fails.
        if (offset <= start + length) {
            *row = r;
            *pos = offset - start;
            return true;
        }
        // The extra 1 skips the line break, matching how allText joins the lines.
        start += length + 1;
    }
    return false;
}

// Only characters on screen have a place; others give an empty rectangle, as the interface
// allows.
QRect FatMemoAccessible::characterRect(int offset) const
{
    int row = 0, pos = 0;
    if (!locate(offset, &row, &pos))
        return {};
    const QPoint centre = memo()->characterCenter(row, pos);
    if (centre.isNull())
        return {};
    const QFontMetrics metrics(memo()->font());
    // One average character wide, at least 1 pixel, and one row high, centred on the character in
    // global coordinates.
    QRect rect(0, 0, qMax(1, metrics.averageCharWidth()), memo()->rowHeight());
    rect.moveCenter(memo()->viewport()->mapToGlobal(centre));
    return rect;
}

int FatMemoAccessible::offsetAtPoint(const QPoint&) const
{
    // No offset is reported for any point.
    return -1;
}

QString FatMemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    // Empty attributes over an empty range at the offset itself.
    return {};
}
