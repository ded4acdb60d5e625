#pragma once

// The base of the search results and browse tables: rows that arrive by the thousand from the
// network and are never changed once shown.
//
// Rows are queued as they are read and go into the table in batches, one insertion per batch.
// The first rows after a quiet spell go in on the next event-loop turn; while a burst lasts,
// a batch goes in at most every FlushIntervalMs. Each batch costs the views a relayout and a
// repaint of the visible rows, which costs far more than a row, so a burst of 100,000 rows
// makes a handful of view updates a second rather than one per turn. The table holds at most
// `capacity` rows; queueRow refuses more.
//
// Sorting: sort() orders the rows by a column: a text column by its text without regard to
// letter case, a number column as the subclass compares it. While a sort column is set, every
// batch is sorted and merged in, so the table stays ordered at a cost linear in its size per
// batch. Ties keep their arrival order.
//
// The rows themselves stay where they arrived; the table's order is a list of their positions,
// so sorting moves integers, never rows.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <utility>

template <typename Row> class RowTableModel : public QAbstractTableModel {
public:
    static constexpr qint64 FlushIntervalMs = 200;
    // Sorting a batch in costs n log n in the batch: a sorted table takes a long burst in
    // slices of at most this many rows, one per event-loop turn.
    static constexpr qsizetype MaxSortedBatch = 20'000;

    RowTableModel(int columnCount, qsizetype capacity, QObject* parent)
        : QAbstractTableModel(parent)
        , m_columnCount(columnCount)
        , m_capacity(capacity)
    {
        m_flushTimer.setSingleShot(true);
        QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] { flushRows(); });
    }

    qsizetype capacity() const { return m_capacity; }
    // Rows shown plus rows queued.
    qsizetype totalRows() const { return m_rows.size(); }
    qsizetype queuedRows() const { return m_rows.size() - m_order.size(); }
    bool isFull() const { return totalRows() >= m_capacity; }
    // A shown row, by its position in the table's current order.
    const Row& rowAt(int row) const { return m_rows.at(m_order.at(row)); }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // False (and nothing queued) when the table is full.
    bool queueRow(Row row)
    {
        if (isFull())
            return false;
        m_rows.append(std::move(row));
        if (!m_flushTimer.isActive())
            m_flushTimer.start(int(qMax<qint64>(0, FlushIntervalMs - msecsSinceFlush())));
        return true;
    }

    // Shows the queued rows now; in a sorted table, the first MaxSortedBatch of them now and
    // the rest on the next turns.
    void flushRows()
    {
        m_flushTimer.stop();
        if (queuedRows() == 0)
            return;
        const int first = int(m_order.size());
        const qsizetype batch =
            m_sortColumn >= 0 ? qMin(queuedRows(), MaxSortedBatch) : queuedRows();
        beginInsertRows({}, first, first + int(batch) - 1);
        m_order.resize(first + batch);
        std::iota(m_order.begin() + first, m_order.end(), first);
        endInsertRows();
        if (m_sortColumn >= 0)
            reorder(first);
        m_sinceFlush.start();
        if (queuedRows() > 0)
            m_flushTimer.start(0);
        rowsFlushed();
    }

    void clearRows()
    {
        m_flushTimer.stop();
        m_sinceFlush.invalidate();
        const bool shown = !m_order.isEmpty();
        if (shown)
            beginResetModel();
        m_rows.clear();
        m_order.clear();
        m_sortKeys.clear();
        if (shown)
            endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_order.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_columnCount;
    }

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override
    {
        if (column < 0 || column >= m_columnCount)
            return;
        m_sortColumn = column;
        m_sortOrder = order;
        m_sortKeys.clear();
        reorder(0);
    }

protected:
    // Text columns sort by their text without regard to letter case; the others by rowLess.
    virtual bool isTextColumn(int column) const = 0;
    virtual QString columnText(const Row& row, int column) const = 0;
    // Whether `a` goes before `b` in ascending order of a number column.
    virtual bool rowLess(const Row& a, const Row& b, int column) const = 0;
    // Called after each batch went in.
    virtual void rowsFlushed() {}

private:
    qint64 msecsSinceFlush() const
    {
        return m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : FlushIntervalMs;
    }

    // Case-folded keys, made once per row, compare at the cost of a plain comparison; folding
    // while comparing would cost that at each of the n log n comparisons of a sort.
    void addSortKeys()
    {
        if (!isTextColumn(m_sortColumn)) {
            m_sortKeys.clear();
            return;
        }
        m_sortKeys.reserve(m_order.size());
        for (qsizetype row = m_sortKeys.size(); row < m_order.size(); ++row)
            m_sortKeys.append(columnText(m_rows[row], m_sortColumn).toCaseFolded());
    }

    // Whether arrival `a` goes before arrival `b` in the current order.
    bool before(int a, int b) const
    {
        if (m_sortOrder == Qt::DescendingOrder)
            std::swap(a, b);
        if (!m_sortKeys.isEmpty())
            return m_sortKeys[a] < m_sortKeys[b];
        return rowLess(m_rows[a], m_rows[b], m_sortColumn);
    }

    // Table rows before `sortedCount` are in order already: the rest is sorted and merged in.
    void reorder(int sortedCount)
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        addSortKeys();
        const QModelIndexList from = persistentIndexList();
        QList<int> arrivalOf; // of the persistent indexes' rows, before the move
        arrivalOf.reserve(from.size());
        for (const QModelIndex& index : from)
            arrivalOf.append(m_order.value(index.row()));

        const auto less = [this](int a, int b) { return before(a, b); };
        std::stable_sort(m_order.begin() + sortedCount, m_order.end(), less);
        std::inplace_merge(m_order.begin(), m_order.begin() + sortedCount, m_order.end(), less);

        if (!from.isEmpty()) {
            QList<int> positionOf(m_order.size());
            for (int position = 0; position < m_order.size(); ++position)
                positionOf[m_order[position]] = position;
            QModelIndexList to;
            to.reserve(from.size());
            for (qsizetype i = 0; i < from.size(); ++i)
                to.append(index(positionOf.value(arrivalOf[i]), from[i].column()));
            changePersistentIndexList(from, to);
        }
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    const int m_columnCount;
    const qsizetype m_capacity;
    // Every row in arrival order; those past m_order's size are queued, not shown yet.
    QList<Row> m_rows;
    // The arrival number of each shown row, in table order.
    QList<int> m_order;
    // By arrival: the case-folded text of each shown row while a text column is the sort
    // column; empty otherwise.
    QStringList m_sortKeys;
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush; // invalid until the first batch after a clear
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
