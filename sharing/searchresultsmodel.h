#pragma once

// The search results table (SearchElTree): one row per accepted result, eleven columns. Rows
// are never changed once added. Number columns sort as numbers, text columns without regard to
// letter case; RawValueRole gives the value a column sorts by.
//
// At most MaxRows rows are kept (about 200 bytes each); the search says so in its memo when a
// search reaches the limit.

#include "sharing/rowtablemodel.h"

#include <QByteArray>
#include <QString>
#include <array>

struct SearchResultRow {
    int number = 0; // rows accepted before this one in the same search
    QString file;
    QString user;
    int bitrate = 0;
    qint64 duration = 0; // seconds
    qint64 sizeKb = 0;
    int lineSpeed = 0;
    int serverIndex = 0;
    int sampleRate = 0;
    QString ip; // dotted, or empty for users without a privileged level
    QString folder;
    // As the peer sent them: what a download or a browse asks for.
    QByteArray nickname;
    QByteArray remotePath;
    qint64 size = 0;
};
Q_DECLARE_TYPEINFO(SearchResultRow, Q_RELOCATABLE_TYPE);

class SearchResultsModel final : public RowTableModel<SearchResultRow> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchResultsModel)

public:
    enum Column {
        NumberColumn = 0,
        FileColumn,
        UserColumn,
        BitrateColumn,
        LengthColumn,
        SizeColumn,
        LineColumn,
        ServerColumn,
        FreqColumn,
        IpColumn,
        FolderColumn,
        ColumnCount
    };
    static constexpr std::array<int, ColumnCount> ColumnWidths{40, 350, 100, 60, 60, 60,
                                                               60, 45,  60,  85, 150};
    enum Role { RawValueRole = Qt::UserRole + 1 };
    static constexpr qsizetype MaxRows = 100'000;

    explicit SearchResultsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void batchShown();

protected:
    bool isTextColumn(int column) const override;
    QString columnText(const SearchResultRow& row, int column) const override;
    bool rowLess(const SearchResultRow& a, const SearchResultRow& b, int column) const override;
    void rowsFlushed() override { Q_EMIT batchShown(); }
};
