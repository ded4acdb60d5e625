#pragma once

// The browse list of one connection (BrowseElTree) and what its status bar (BrowseStatusBar)
// shows: whose files these are, how many and how many kilobytes, and whether the list is
// complete. The nickname and the counts are kept here as values; the four panel texts are
// made from them.
//
// At most MaxRows rows are kept; files beyond that are neither shown nor counted.

#include "sharing/rowtablemodel.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <array>
#include <functional>

class IconCache;
struct DownloadRequest;

struct BrowseRow {
    QString file;
    int bitrate = 0;
    qint64 duration = 0; // seconds
    qint64 sizeKb = 0;
    int sampleRate = 0;
    QString folder;
    int icon = -1;         // position in the icon cache
    QByteArray remotePath; // as the peer sent it
    qint64 size = 0;
};
Q_DECLARE_TYPEINFO(BrowseRow, Q_RELOCATABLE_TYPE);

class BrowseModel final : public RowTableModel<BrowseRow> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowseModel)

public:
    enum Column {
        FileColumn = 0,
        BitrateColumn,
        LengthColumn,
        SizeColumn,
        FreqColumn,
        FolderColumn,
        ColumnCount
    };
    static constexpr std::array<int, ColumnCount> ColumnWidths{350, 60, 60, 60, 60, 250};
    enum Role { RawValueRole = Qt::UserRole + 1 };
    static constexpr int PanelCount = 4;
    static constexpr std::array<int, PanelCount> PanelWidths{160, 100, 100, 50};
    static constexpr qsizetype MaxRows = 100'000;

    enum class State { Idle, Browsing, Finished };

    BrowseModel(int serverIndex, IconCache& icons, QObject* parent = nullptr);

    int serverIndex() const { return m_serverIndex; }
    State state() const { return m_state; }
    // The user whose files were asked for last (as sent), empty before the first browse.
    QByteArray nickname() const { return m_nickname; }
    qint64 fileCount() const { return m_fileCount; }
    qint64 kilobytes() const { return m_kilobytes; }
    // "Browsing: nick", "N files", "N kB" (or "N MB" once finished), "Browsing..." or
    // "Browse finished."; all empty before the first browse.
    QString panelText(int panel) const;

    // A new browse of `nickname`: the rows go, the counts start at 0.
    void begin(const QByteArray& nickname);
    // Adds a file of the browse that runs (or ran) on this connection, with its name as the
    // peer sent it (for the icon); false when the list is full.
    bool addFile(BrowseRow row, QByteArrayView wireFileName);
    // The end of the list: the rows come out at once and the kilobytes turn into megabytes.
    void finish();
    // Back to the empty list and empty panels.
    void reset();

    // Who takes the downloads of the list's rows.
    using Downloader = std::function<void(const DownloadRequest& request)>;
    void setDownloader(Downloader downloader) { m_downloader = std::move(downloader); }
    // The double click on a row: the browsed user's file, from this connection.
    void DownloadRow(int row) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void panelsChanged();

protected:
    bool isTextColumn(int column) const override;
    QString columnText(const BrowseRow& row, int column) const override;
    bool rowLess(const BrowseRow& a, const BrowseRow& b, int column) const override;
    void rowsFlushed() override { Q_EMIT panelsChanged(); }

private:
    const int m_serverIndex;
    IconCache& m_icons;
    State m_state = State::Idle;
    QByteArray m_nickname;
    qint64 m_fileCount = 0;
    qint64 m_kilobytes = 0;
    Downloader m_downloader;
};
