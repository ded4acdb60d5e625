#pragma once

// The base of the search results and browse tables: rows that arrive by the thousand from the
// network and are never changed once shown.
//
// Rows are queued as they are read and go into the table once per event-loop turn (one
// insertion for the whole batch), so that a burst of results costs one view update per turn
// rather than one per row. The table holds at most `capacity` rows; queueRow refuses more.
//
// Sorting: sort() orders the rows by a column (the subclass says how two rows compare); while
// a sort column is set, every batch is sorted and merged in, so the table stays ordered at a
// cost linear in its size per batch.

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <numeric>

template <typename Row> class RowTableModel : public QAbstractTableModel {
public:
    RowTableModel(int columnCount, qsizetype capacity, QObject* parent)
        : QAbstractTableModel(parent)
        , m_columnCount(columnCount)
        , m_capacity(capacity)
    {
        m_flushTimer.setSingleShot(true);
        m_flushTimer.setInterval(0);
        QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] { flushRows(); });
    }

    qsizetype capacity() const { return m_capacity; }
    // Rows shown plus rows queued.
    qsizetype totalRows() const { return m_rows.size() + m_queued.size(); }
    bool isFull() const { return totalRows() >= m_capacity; }
    const Row& rowAt(int row) const { return m_rows.at(row); }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // False (and nothing queued) when the table is full.
    bool queueRow(Row row)
    {
        if (isFull())
            return false;
        m_queued.append(std::move(row));
        if (!m_flushTimer.isActive())
            m_flushTimer.start();
        return true;
    }

    // Shows the queued rows now.
    void flushRows()
    {
        m_flushTimer.stop();
        if (m_queued.isEmpty())
            return;
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(m_queued.size()) - 1);
        m_rows.append(std::move(m_queued));
        m_queued = {};
        endInsertRows();
        if (m_sortColumn >= 0)
            reorder(first);
        rowsFlushed();
    }

    void clearRows()
    {
        m_flushTimer.stop();
        m_queued.clear();
        if (m_rows.isEmpty())
            return;
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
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
        reorder(0);
    }

protected:
    // Whether `a` goes before `b` in ascending order of the column.
    virtual bool rowLess(const Row& a, const Row& b, int column) const = 0;
    // Called after each batch went in.
    virtual void rowsFlushed() {}

private:
    bool ordered(const Row& a, const Row& b) const
    {
        return m_sortOrder == Qt::AscendingOrder ? rowLess(a, b, m_sortColumn)
                                                 : rowLess(b, a, m_sortColumn);
    }

    // Rows before `sortedCount` are in order already: the rest is sorted and merged in.
    void reorder(int sortedCount)
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<int> order(m_rows.size());
        std::iota(order.begin(), order.end(), 0);
        const auto less = [this](int a, int b) { return ordered(m_rows[a], m_rows[b]); };
        std::stable_sort(order.begin() + sortedCount, order.end(), less);
        std::inplace_merge(order.begin(), order.begin() + sortedCount, order.end(), less);

        QList<Row> sorted;
        sorted.reserve(m_rows.size());
        QList<int> newRowOf(m_rows.size());
        for (int position = 0; position < order.size(); ++position) {
            sorted.append(std::move(m_rows[order[position]]));
            newRowOf[order[position]] = position;
        }
        m_rows = std::move(sorted);

        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from)
            to.append(this->index(newRowOf.value(index.row()), index.column()));
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    const int m_columnCount;
    const qsizetype m_capacity;
    QList<Row> m_rows;
    QList<Row> m_queued;
    QTimer m_flushTimer;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
