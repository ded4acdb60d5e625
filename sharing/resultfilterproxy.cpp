/*
 * Implements the filter proxy. Rows are tested through the RowReader against the current
 * ResultFilter, and header sorts are forwarded to the source list. In the File column, the icon,
 * the tooltip and AlreadyHaveRole are replaced when the LocalFileIndex finds a matching local
 * file. A change of that index re-announces only those mark roles. BrowseFilterOf creates one
 * proxy per browse list as its child and returns that same proxy on later calls.
 */
#include "sharing/resultfilterproxy.h"

#include "protocol/wiretext.h"
#include "sharing/browsemodel.h"
#include "sharing/localfileindex.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <memory>

using namespace Qt::StringLiterals;

ResultFilterProxy::ResultFilterProxy(QAbstractItemModel& list, int fileColumn, RowReader reader,
                                     LocalFileIndex* localFiles, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_fileColumn(fileColumn)
    , m_reader(std::move(reader))
    , m_localFiles(localFiles)
{
    // The list keeps its own order; the proxy never sorts.
    setDynamicSortFilter(false);
    setSourceModel(&list);
    // The index is held through a QPointer, so once the index is deleted localFileOf returns empty
    // rather than using a dangling pointer.
    if (localFiles)
        connect(localFiles, &LocalFileIndex::changed, this, &ResultFilterProxy::marksChanged);
}

void ResultFilterProxy::setFilter(const ResultFilter& filter)
{
    // An equal filter would give the same rows, so the full re-read that invalidate() triggers is
    // skipped.
    if (filter == m_filter)
        return;
    m_filter = filter;
    invalidate();
}

int ResultFilterProxy::sourceRow(int row) const
{
    // An out-of-range view row gives an invalid index, whose row() is -1.
    return mapToSource(index(row, 0)).row();
}

void ResultFilterProxy::DownloadFolder(int row) const
{
    const int source = sourceRow(row);
    if (m_folderDownloader && source >= 0)
        m_folderDownloader(source);
}

QString ResultFilterProxy::localFileOf(int sourceRow) const
{
    // The bounds check guards the reader, which indexes the list's rows directly.
    if (!m_localFiles || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return {};
    const RowFields row = m_reader(sourceRow);
    return m_localFiles->find(row.file, row.size);
}

QIcon ResultFilterProxy::AlreadyHaveIcon()
{
    // Drawn once on first use, a green disc with a white tick, and shared by every proxy
    // afterwards.
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2e, 0x9d, 0x3a));
        painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QPainterPath tick;
        tick.moveTo(4, 8.5);
        tick.lineTo(7, 11.5);
        tick.lineTo(12, 5);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        painter.end();
        return QIcon(pixmap);
    }();
    return icon;
}

QString ResultFilterProxy::AlreadyHaveText(const QString& localPath)
{
    return u"Already have it: "_s + localPath;
}

QVariant ResultFilterProxy::data(const QModelIndex& index, int role) const
{
    const bool markable =
        role == Qt::DecorationRole || role == Qt::ToolTipRole || role == AlreadyHaveRole;
    // Only the three mark roles of the File column are intercepted; every other cell and role
    // passes straight through.
    if (!markable || index.column() != m_fileColumn)
        return QSortFilterProxyModel::data(index, role);
    const QString local = localFileOf(mapToSource(index).row());
    if (local.isEmpty())
        return role == AlreadyHaveRole ? QVariant() : QSortFilterProxyModel::data(index, role);
    switch (role) {
    case Qt::DecorationRole:
        return AlreadyHaveIcon();
    case Qt::ToolTipRole: {
        const QString text = AlreadyHaveText(local);
        // The formatter lets the view adapt the text, which contains a local path; without one the
        // plain text is returned.
        return m_toolTipFormat ? m_toolTipFormat(text) : text;
    }
    default:
        return local;
    }
}

void ResultFilterProxy::sort(int column, Qt::SortOrder order)
{
    // Sorting happens in the source list; with dynamic sorting off, the proxy only follows the
    // source's new order.
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool ResultFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // An empty filter accepts without calling the reader, so an unfiltered list costs no row
    // reads.
    if (sourceParent.isValid() || m_filter.isEmpty())
        return true;
    return m_filter.accepts(m_reader(sourceRow).filter);
}

void ResultFilterProxy::marksChanged()
{
    const int rows = rowCount();
    // An empty view emits nothing, since index(0, …) would be invalid there.
    if (rows > 0)
        Q_EMIT dataChanged(index(0, m_fileColumn), index(rows - 1, m_fileColumn),
                           {Qt::DecorationRole, Qt::ToolTipRole, AlreadyHaveRole});
}

ResultFilterProxy& BrowseFilterOf(BrowseModel& list, LocalFileIndex* localFiles)
{
    // Any direct ResultFilterProxy child is returned, so a later call with a different localFiles
    // gets the first proxy unchanged.
    if (auto* proxy = list.findChild<ResultFilterProxy*>(QString(), Qt::FindDirectChildrenOnly))
        return *proxy;
    // The nickname is turned into text once per browse, not once per row.
    struct User {
        QByteArray wire;
        QString text;
    };
    // The cache lives in shared storage, so every copy of the lambda that std::function makes sees
    // the same cached nickname.
    auto user = std::make_shared<User>();
    const auto reader = [&list, user](int row) {
        // The display text is rebuilt only when the list's nickname has changed since the last
        // read, for example after the list shows another user.
        if (list.nickname() != user->wire)
            *user = {list.nickname(), WireToDisplay(list.nickname())};
        const BrowseRow& r = list.rowAt(row);
        return ResultFilterProxy::RowFields{
            {r.file, r.folder, user->text, r.bitrate}, r.file, r.size};
    };
    // The list is the parent and deletes the proxy with itself, which keeps the reader's reference
    // to the list valid for the proxy's whole life.
    return *new ResultFilterProxy(list, BrowseModel::FileColumn, reader, localFiles, &list);
}
