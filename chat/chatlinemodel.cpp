#include "chat/chatlinemodel.h"

ChatLineModel::ChatLineModel(QObject* parent)
    : ChatLineModel(DefaultMaxLines, parent)
{
}

ChatLineModel::ChatLineModel(int maxLines, QObject* parent)
    : QAbstractListModel(parent)
    , m_maxLines(qMax(1, maxLines))
{
}

QByteArray ChatLineModel::storedText(int i) const
{
    if (i < 0 || i >= m_lines.size())
        return {};
    return m_lines.at(i).tagged;
}

const TaggedLineParts& ChatLineModel::parts(int i) const
{
    static const TaggedLineParts none;
    if (i < 0 || i >= m_lines.size())
        return none;
    return m_lines.at(i).parts;
}

QString ChatLineModel::linkTarget(int i, qint32 link) const
{
    if (i < 0 || i >= m_lines.size())
        return {};
    return LinkTarget(m_lines.at(i).tagged, link);
}

int ChatLineModel::rowOfSerial(qint64 serial) const
{
    const qint64 row = serial - m_firstSerial;
    return row >= 0 && row < m_lines.size() ? int(row) : -1;
}

ChatLine ChatLineModel::makeLine(QByteArrayView taggedLine)
{
    // A copy of exactly the line's size: the caller's buffer may have been grown piecemeal and
    // carry spare capacity, which 200,000 stored lines would multiply.
    return ChatLine{taggedLine.toByteArray(), ConvertTaggedLine(taggedLine)};
}

qsizetype ChatLineModel::costOf(const ChatLine& line)
{
    return line.tagged.size() + line.parts.text.size() * qsizetype(sizeof(QChar)) +
           line.parts.runs.size() * qsizetype(sizeof(FormatRun));
}

void ChatLineModel::makeRoomFor(qsizetype incoming, qsizetype incomingCost)
{
    qsizetype drop = qBound<qsizetype>(0, m_lines.size() + incoming - m_maxLines, m_lines.size());
    qsizetype cost = m_cost;
    for (qsizetype i = 0; i < drop; ++i)
        cost -= costOf(m_lines.at(i));
    while (drop < m_lines.size() && cost + incomingCost > MaxCost)
        cost -= costOf(m_lines.at(drop++));
    if (drop == 0)
        return;
    beginRemoveRows({}, 0, int(drop) - 1);
    m_lines.remove(0, drop);
    m_cost = cost;
    m_firstSerial += drop;
    endRemoveRows();
}

void ChatLineModel::appendLine(QByteArrayView taggedLine)
{
    ChatLine line = makeLine(taggedLine);
    const qsizetype lineCost = costOf(line);
    makeRoomFor(1, lineCost);
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(std::move(line));
    m_cost += lineCost;
    endInsertRows();
}

void ChatLineModel::appendLines(const QList<QByteArray>& taggedLines)
{
    if (taggedLines.isEmpty())
        return;
    // Lines that the cap would drop at once are never converted or inserted; their serial
    // numbers are used up all the same, as if they had come and gone.
    const qsizetype skipped = qMax<qsizetype>(0, taggedLines.size() - m_maxLines);
    QList<ChatLine> batch;
    batch.reserve(taggedLines.size() - skipped);
    qsizetype batchCost = 0;
    for (qsizetype i = skipped; i < taggedLines.size(); ++i) {
        batch.append(makeLine(taggedLines.at(i)));
        batchCost += costOf(batch.constLast());
    }
    // A batch over the cost alone keeps its newest lines (at least the last one).
    qsizetype overCost = 0;
    while (overCost + 1 < batch.size() && batchCost > MaxCost)
        batchCost -= costOf(batch.at(overCost++));
    batch.remove(0, overCost);

    // With lines skipped the batch alone fills the model, so no older line is left whose
    // serial number this could shift.
    makeRoomFor(batch.size(), overCost > 0 ? MaxCost + 1 : batchCost);
    m_firstSerial += skipped + overCost;
    const int first = int(m_lines.size());
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    m_lines.append(std::move(batch));
    m_cost += batchCost;
    endInsertRows();
}

void ChatLineModel::clear()
{
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_firstSerial += m_lines.size();
    m_lines.clear();
    m_cost = 0;
    endResetModel();
}

int ChatLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ChatLineModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatLine& line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.parts.text;
    case TaggedTextRole:
        return line.tagged;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatLineModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(TaggedTextRole, QByteArrayLiteral("taggedText"));
    return names;
}
