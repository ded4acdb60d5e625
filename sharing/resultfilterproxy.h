#pragma once

// What a search results view or a browse view shows of its list: the rows the filter bar lets
// through, each File cell marked when the file is here already.
//
// The proxy filters and never sorts by itself: a header click is handed to the list, which
// sorts its rows and keeps new batches in order, and the proxy follows its order. So the
// list's sorting and its row cap hold as they are; view rows map to list rows through
// mapToSource().
//
// A new filter re-reads every row once (invalidate(), one layout change, so a view relays out
// once however the shown rows are scattered); rows that arrive later are filtered as they come.
//
// "Already have it": a row whose file name and size match a file of the LocalFileIndex shows
// a mark instead of its own icon in the File column, and a tooltip naming the local file
// (AlreadyHaveRole gives the path alone). The marks are looked up when a cell is drawn, so
// their cost is that of the rows on screen.
//
// The view's "Download Folder" goes through the proxy too (DownloadFolder), to whoever the
// core set: the view knows the proxy only.

#include "sharing/resultfilter.h"

#include <QIcon>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <functional>

class BrowseModel;
class LocalFileIndex;

class ResultFilterProxy final : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultFilterProxy)

public:
    enum Role { AlreadyHaveRole = Qt::UserRole + 20 };

    // What the proxy needs of one list row.
    struct RowFields {
        FilterFields filter;
        QStringView file; // the file name, for the marks
        qint64 size = 0;  // bytes
    };
    using RowReader = std::function<RowFields(int sourceRow)>;
    // Turns the tooltip's plain text into what the view may show (the widgets escape it).
    using ToolTipFormat = std::function<QString(const QString& text)>;

    ResultFilterProxy(QAbstractItemModel& list, int fileColumn, RowReader reader,
                      LocalFileIndex* localFiles, QObject* parent = nullptr);

    const ResultFilter& filter() const { return m_filter; }
    void setFilter(const ResultFilter& filter);
    void setToolTipFormat(ToolTipFormat format) { m_toolTipFormat = std::move(format); }
    using FolderDownloader = std::function<void(int sourceRow)>;
    void setFolderDownloader(FolderDownloader downloader)
    {
        m_folderDownloader = std::move(downloader);
    }
    bool canDownloadFolders() const { return bool(m_folderDownloader); }
    // "Download Folder" on view row `row`.
    void DownloadFolder(int row) const;

    // The list row that view row `row` shows, or -1.
    int sourceRow(int row) const;
    // The local file that the list row matches; empty when none.
    QString localFileOf(int sourceRow) const;

    // The mark of a file that is here already.
    static QIcon AlreadyHaveIcon();
    static QString AlreadyHaveText(const QString& localPath);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void marksChanged();

    const int m_fileColumn;
    RowReader m_reader;
    QPointer<LocalFileIndex> m_localFiles;
    ResultFilter m_filter;
    ToolTipFormat m_toolTipFormat;
    FolderDownloader m_folderDownloader;
};

// The proxy a browse list's view shows: made on first use as the list's child (so it goes with
// the list), with the marks of `localFiles` when given then. Every row of a browse list is the
// browsed user's, so User matches the list's nickname.
ResultFilterProxy& BrowseFilterOf(BrowseModel& list, LocalFileIndex* localFiles = nullptr);
