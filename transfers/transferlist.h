#pragma once

// The list of downloads or uploads (TDownloads, TUploads derive from it) and its table for the
// Transfers page: one row per transfer, in the order they were added. Owns its transfers.
//
// It keeps the slot count of its kind and the limit shown by the page's spin control. The
// progress of running transfers is recomputed on one 1-second tick for the whole list, which
// then emits one ranged dataChanged over the rows that changed; status changes update their
// own row at once.

#include "transfers/transferstatus.h"

#include <QAbstractTableModel>
#include <QList>
#include <array>

class QTimer;
class TTransfer;
class TransferEnvironment;

class TTransferList : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTransferList)

public:
    enum Column {
        StatusColumn = 0,
        FileColumn,
        UserColumn,
        SizeColumn,
        ProgressColumn,
        SpeedColumn,
        ElapsedColumn,
        RemainingColumn,
        FolderColumn,
        ColumnCount
    };
    static constexpr std::array<int, ColumnCount> ColumnWidths{105, 250, 100, 80, 80,
                                                               80,  80,  80,  250};
    enum Role { RawValueRole = Qt::UserRole + 1 };
    static constexpr int ProgressTickMs = 1000;
    // The spin controls' range.
    static constexpr int MinimumLimit = 1;
    static constexpr int MaximumLimit = 100;

    ~TTransferList() override;

    TransferKind kind() const { return m_kind; }
    TransferEnvironment& environment() const { return m_environment; }

    int Count() const { return int(m_transfers.size()); }
    TTransfer* Get(int index) const { return m_transfers.value(index); }
    int indexOf(const TTransfer* transfer) const;

    // Slots in use.
    int activeCount() const { return m_active; }
    // The limit shown by the page's spin control (max_downloads / max_uploads, default 3).
    int limit() const;
    // The spin control changed: stored and written to disk; raising it starts one queued
    // transfer. Values outside 1..100 are clamped.
    void setLimit(int limit);

    // Promotes the first queued transfer when a slot is free (at most one per call).
    virtual void StartNext() = 0;
    // Aborts when waiting or running, then removes it.
    void Delete(int index);
    // User commands on a row (nothing when the index is out of range or the status does not
    // allow it).
    void Abort(int index);
    // Removes the row and frees the transfer.
    void Remove(int index);
    // The program's close: every transfer is aborted and removed, first to last.
    void AbortAndRemoveAll();

    // --- For the transfers ---
    void takeSlot() { ++m_active; }
    void giveBackSlot() { --m_active; }
    void transferChanged(TTransfer* transfer);
    void progressStarted();

    // --- Table ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QString cell(int row, Column column) const;

    // One progress tick (the timer's; tests call it directly).
    void progressTick();

protected:
    TTransferList(TransferKind kind, TransferEnvironment& environment, QObject* parent);
    void append(TTransfer* transfer);
    // The first queued transfer, or null.
    TTransfer* firstQueued() const;

private:
    const TransferKind m_kind;
    TransferEnvironment& m_environment;
    QList<TTransfer*> m_transfers;
    int m_active = 0;
    QTimer* m_progressTimer = nullptr;
};
