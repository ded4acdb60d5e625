#include "ui/linesmemo.h"

#include "chat/chatlines.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <utility>

namespace {

// One line is one block: line breaks inside a received line would split it and put the view
// out of step with its model.
QString oneBlock(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    text.replace(QChar::ParagraphSeparator, u' ');
    text.replace(QChar::LineSeparator, u' ');
    return text;
}

} // namespace

LinesMemo::LinesMemo(ChatLines& lines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_lines(&lines)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    connect(&lines, &QAbstractItemModel::rowsInserted, this, &LinesMemo::scheduleCatchUp);
    connect(&lines, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // The model only ever trims its oldest lines.
                if (first == 0)
                    m_removedFirst += last - first + 1;
                else
                    m_rebuild = true;
                scheduleCatchUp();
            });
    connect(&lines, &QAbstractItemModel::modelReset, this, [this] {
        m_rebuild = true;
        scheduleCatchUp();
    });
    rebuild();
}

void LinesMemo::scheduleCatchUp()
{
    if (m_catchUpQueued)
        return;
    m_catchUpQueued = true;
    QMetaObject::invokeMethod(this, &LinesMemo::catchUp, Qt::QueuedConnection);
}

void LinesMemo::catchUp()
{
    m_catchUpQueued = false;
    const qsizetype removed = std::exchange(m_removedFirst, 0);
    if (std::exchange(m_rebuild, false) || removed >= m_shown || !m_lines) {
        rebuild();
        return;
    }
    removeFirstRows(int(removed));
    if (m_lines->count() > m_shown)
        appendRows(m_shown, int(m_lines->count()) - 1);
}

void LinesMemo::appendRows(int first, int last)
{
    if (!m_lines)
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();

    // One insertion for all rows: the document makes a block at each line break.
    QString text;
    for (int row = first; row <= last; ++row) {
        if (m_shown > 0)
            text += u'\n';
        text += oneBlock(m_lines->line(row));
        ++m_shown;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(document()->characterCount() - 1);
    cursor.insertText(text);
    cursor.endEditBlock();

    if (atBottom)
        bar->setValue(bar->maximum());
}

void LinesMemo::removeFirstRows(int count)
{
    if (count <= 0)
        return;
    if (count >= m_shown) {
        rebuild();
        return;
    }
    // Positions are set inside an edit block: outside one, every cursor move lays out the
    // block it passes to find its x.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(0);
    cursor.setPosition(document()->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    m_shown -= count;
}

void LinesMemo::rebuild()
{
    clear();
    m_shown = 0;
    if (m_lines && !m_lines->isEmpty())
        appendRows(0, int(m_lines->count()) - 1);
}
