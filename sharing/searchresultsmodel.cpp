/*
 * Presents SearchResultRow values as table cells over the generic row table. RawValue maps each
 * column to its field and serves three uses: the raw role, the text used for text columns, and the
 * display text of every column but length and line. Length is shown as minutes and seconds, and
 * line as a speed name. rowLess compares number columns by their fields and answers false for the
 * rest. Flushed rows are reported as batchShown.
 */
#include "sharing/searchresultsmodel.h"

#include "config/fixedtables.h"
#include "protocol/wireformat.h"

using namespace Qt::StringLiterals;

namespace {

QVariant RawValue(const SearchResultRow& row, int column)
{
    switch (column) {
    case SearchResultsModel::NumberColumn:
        return row.number;
    case SearchResultsModel::FileColumn:
        return row.file;
    case SearchResultsModel::UserColumn:
        return row.user;
    case SearchResultsModel::BitrateColumn:
        return row.bitrate;
    case SearchResultsModel::LengthColumn:
        return row.duration;
    case SearchResultsModel::SizeColumn:
        return row.sizeKb;
    case SearchResultsModel::LineColumn:
        return row.lineSpeed;
    case SearchResultsModel::ServerColumn:
        return row.serverIndex;
    case SearchResultsModel::FreqColumn:
        return row.sampleRate;
    case SearchResultsModel::IpColumn:
        return row.ip;
    case SearchResultsModel::FolderColumn:
        return row.folder;
    default:
        // A column outside the enum gives an invalid QVariant, which reads as empty text.
        return {};
    }
}

QString DisplayValue(const SearchResultRow& row, int column)
{
    switch (column) {
    case SearchResultsModel::LengthColumn:
        return FormatMinSec(row.duration);
    case SearchResultsModel::LineColumn:
        return LineSpeedName(row.lineSpeed);
    default:
        return RawValue(row, column).toString();
    }
}

} // namespace

SearchResultsModel::SearchResultsModel(QObject* parent)
    : RowTableModel(ColumnCount, MaxRows, parent)
{
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid indexes and indexes with a parent, so rowAt only sees rows of this flat
    // table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SearchResultRow& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayValue(row, index.column());
    case RawValueRole:
        return RawValue(row, index.column());
    default:
        return {};
    }
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Headers are in Column enum order; value() gives an empty string for a section out of range.
    static const QStringList headers{u"#"_s,         u"File"_s,      u"User"_s,  u"Bitrate"_s,
                                     u"Length"_s,    u"Size (kB)"_s, u"Line"_s,  u"Serv #"_s,
                                     u"Freq (Hz)"_s, u"Ip"_s,        u"Folder"_s};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return headers.value(section);
}

bool SearchResultsModel::isTextColumn(int column) const
{
    // The four string columns; every other column holds a number.
    return column == FileColumn || column == UserColumn || column == IpColumn ||
           column == FolderColumn;
}

QString SearchResultsModel::columnText(const SearchResultRow& row, int column) const
{
    // Raw text, not display text: Ip gives the dotted address or an empty string, and Length gives
    // plain seconds.
    return RawValue(row, column).toString();
}

bool SearchResultsModel::rowLess(const SearchResultRow& a, const SearchResultRow& b,
                                 int column) const
{
    switch (column) {
    // Each number column compares its own field: bitrate 128 against 192 gives true.
    case NumberColumn:
        return a.number < b.number;
    case BitrateColumn:
        return a.bitrate < b.bitrate;
    case LengthColumn:
        return a.duration < b.duration;
    case SizeColumn:
        return a.sizeKb < b.sizeKb;
    case LineColumn:
        return a.lineSpeed < b.lineSpeed;
    case ServerColumn:
        return a.serverIndex < b.serverIndex;
    case FreqColumn:
        return a.sampleRate < b.sampleRate;
    default:
        // Text columns and unknown columns answer false here, so under this method any two of
        // their rows rank as equal.
        return false;
    }
}
