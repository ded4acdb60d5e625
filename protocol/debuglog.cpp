/*
 * Formats frame and note lines and appends them to a bounded deque per direction. A running
 * character total is kept alongside, so trimming needs no recount. Each append emits lineAdded
 * with the new line. While the log is disabled, add and addNote build no string at all.
 */
#include "protocol/debuglog.h"

#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

DebugLog::DebugLog(QObject* parent)
    : QObject(parent)
{
}

QString DebugLog::formatLine(int serverIndex, qsizetype length, quint32 type,
                             const QByteArray& payload)
{
    // The length is shown as the caller passed it, not recomputed. The text is the payload as
    // WireToDisplay renders it.
    return u"Server: "_s + QString::number(serverIndex) + u" Len: "_s + QString::number(length) +
           u" Msg: "_s + QString::number(type) + u" Text: "_s + WireToDisplay(payload);
}

void DebugLog::add(Direction direction, int serverIndex, qsizetype length, quint32 type,
                   const QByteArray& payload)
{
    if (m_enabled)
        append(direction, formatLine(serverIndex, length, type, payload));
}

void DebugLog::addNote(Direction direction, int serverIndex, const QString& text)
{
    if (m_enabled)
        append(direction, u"Server: "_s + QString::number(serverIndex) + u" Note: "_s + text);
}

void DebugLog::append(Direction direction, const QString& line)
{
    List& target = list(direction);
    // Counts QString size in UTF-16 units, not the payload's bytes.
    target.characters += line.size();
    target.lines.push_back(line);
    // Keep the newest line even when it alone is over the character budget.
    while (target.lines.size() > 1 &&
           (qsizetype(target.lines.size()) > MaxLines || target.characters > MaxCharacters)) {
        target.characters -= target.lines.front().size();
        target.lines.pop_front();
    }
    // Emitted after trimming, so a listener that reads lines() sees the trimmed list.
    Q_EMIT lineAdded(direction, line);
}

QStringList DebugLog::lines(Direction direction) const
{
    const List& source = list(direction);
    return QStringList(source.lines.begin(), source.lines.end());
}

qsizetype DebugLog::lineCount(Direction direction) const
{
    return qsizetype(list(direction).lines.size());
}

QString DebugLog::lastLine(Direction direction) const
{
    const List& source = list(direction);
    return source.lines.empty() ? QString() : source.lines.back();
}
