/*
 * Holds one connection's browse list and its status counters. begin empties the rows and counters
 * and records whose files were asked for; addFile picks an icon by extension, counts the file and
 * queues the row; finish flushes the rows and marks the list Finished; reset returns to Idle. Each
 * of these emits panelsChanged, so panelText can rebuild the four status texts from state,
 * nickname, count and kilobytes. RawValue gives each column's unconverted value, which data turns
 * into display text and rowLess compares. DownloadRow pairs a row with this connection and the
 * last nickname.
 */
#include "sharing/browsemodel.h"

#include "protocol/wireformat.h"
#include "protocol/wiretext.h"
#include "sharing/downloadrequest.h"
#include "sharing/iconcache.h"
#include "sharing/sharepath.h"

using namespace Qt::StringLiterals;

namespace {

// An unknown column gives an invalid QVariant, whose toString is empty.
QVariant RawValue(const BrowseRow& row, int column)
{
    switch (column) {
    case BrowseModel::FileColumn:
        return row.file;
    case BrowseModel::BitrateColumn:
        return row.bitrate;
    case BrowseModel::LengthColumn:
        return row.duration;
    case BrowseModel::SizeColumn:
        return row.sizeKb;
    case BrowseModel::FreqColumn:
        return row.sampleRate;
    case BrowseModel::FolderColumn:
        return row.folder;
    default:
        return {};
    }
}

} // namespace

BrowseModel::BrowseModel(int serverIndex, IconCache& icons, QObject* parent)
    : RowTableModel(ColumnCount, MaxRows, parent)
    , m_serverIndex(serverIndex)
    , m_icons(icons)
{
}

QString BrowseModel::panelText(int panel) const
{
    // Idle holds from construction and after reset; no panel shows text then.
    if (m_state == State::Idle)
        return {};
    const bool finished = m_state == State::Finished;
    switch (panel) {
    case 0:
        return u"Browsing: "_s + WireToDisplay(m_nickname);
    case 1:
        return QString::number(m_fileCount) + u" files"_s;
    case 2:
        // Integer division: 5000 kB shows "5000 kB" while browsing and 5000 / 1024 = "4 MB" once
        // finished.
        return finished ? QString::number(m_kilobytes / 1024) + u" MB"_s
                        : QString::number(m_kilobytes) + u" kB"_s;
    case 3:
        return finished ? u"Browse finished."_s : u"Browsing..."_s;
    default:
        return {};
    }
}

void BrowseModel::begin(const QByteArray& nickname)
{
    clearRows();
    m_state = State::Browsing;
    m_nickname = nickname;
    m_fileCount = 0;
    m_kilobytes = 0;
    Q_EMIT panelsChanged();
}

bool BrowseModel::addFile(BrowseRow row, QByteArrayView wireFileName)
{
    // A refused file is not counted either, so the counts match the rows kept.
    if (isFull())
        return false;
    // The icon is looked up by extension only: the remote name is no local path.
    row.icon = m_icons.indexFor("file" + PathExtension(wireFileName.toByteArray()));
    // Files that arrive without a request of ours still make a list (of nobody in particular).
    if (m_state == State::Idle)
        m_state = State::Browsing;
    m_fileCount += 1;
    m_kilobytes += row.sizeKb;
    return queueRow(std::move(row));
}

void BrowseModel::finish()
{
    // Rows still queued come out before the list is marked Finished.
    flushRows();
    m_state = State::Finished;
    Q_EMIT panelsChanged();
}

void BrowseModel::reset()
{
    clearRows();
    m_state = State::Idle;
    m_nickname.clear();
    m_fileCount = 0;
    m_kilobytes = 0;
    Q_EMIT panelsChanged();
}

void BrowseModel::DownloadRow(int row) const
{
    // Without a downloader, or for a row out of range, nothing happens.
    if (!m_downloader || row < 0 || row >= rowCount())
        return;
    const BrowseRow& file = rowAt(row);
    // The nickname is the list's, not the row's: files added without begin go out with an empty
    // nickname.
    m_downloader({m_serverIndex, m_nickname, file.remotePath, file.size});
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const
{
    // Rejects indices of other models, out-of-range rows and child indices: the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BrowseRow& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Only Length is formatted (by FormatMinSec); the other columns show their raw value as
        // text, e.g. a sizeKb of 4096 as "4096".
        return index.column() == LengthColumn ? QVariant(FormatMinSec(row.duration))
                                              : RawValue(row, index.column()).toString();
    case Qt::DecorationRole:
        return index.column() == FileColumn ? QVariant(m_icons.icon(row.icon)) : QVariant();
    case RawValueRole:
        return RawValue(row, index.column());
    default:
        return {};
    }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Ordered as the Column enum; value() gives an empty string for a section beyond it.
    static const QStringList headers{u"File"_s,      u"Bitrate"_s,   u"Length"_s,
                                     u"Size (kB)"_s, u"Freq (Hz)"_s, u"Folder"_s};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return headers.value(section);
}

bool BrowseModel::isTextColumn(int column) const
{
    return column == FileColumn || column == FolderColumn;
}

QString BrowseModel::columnText(const BrowseRow& row, int column) const
{
    // Any column other than Folder gives the file name.
    return column == FolderColumn ? row.folder : row.file;
}

bool BrowseModel::rowLess(const BrowseRow& a, const BrowseRow& b, int column) const
{
    // File and Folder, the text columns of isTextColumn, compare as false here.
    switch (column) {
    case BitrateColumn:
        return a.bitrate < b.bitrate;
    case LengthColumn:
        return a.duration < b.duration;
    case SizeColumn:
        return a.sizeKb < b.sizeKb;
    case FreqColumn:
        return a.sampleRate < b.sampleRate;
    default:
        return false;
    }
}
