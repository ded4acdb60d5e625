/*
 * Turns a list of StoredDownload rows into the download list's text and reads that text back.
 * write() trims each row's reason, drops rows that fail isStorable, stops at MaxRows and ends with
 * an "end" line carrying the count of rows written. read() checks the size, the final line feed,
 * the header word and the version. It then parses each line through ParseRow, which runs the same
 * isStorable checks, and accepts the file only when the "end" count matches. One status table
 * serves both StatusWord and StatusFromWord, so writing and reading use the same words.
 */
#include "transfers/downloadstatefile.h"

#include "protocol/wiretext.h"
#include "transfers/peerwire.h"

#include <QByteArrayList>
#include <QStringDecoder>
#include <array>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace DownloadStateFile {

namespace {

// First word of the header line; read() refuses a file whose header starts with anything else.
const QByteArray Magic = "tavolin-downloads";
// "row" followed by ten values, in the order RowLine writes them.
constexpr int RowFields = 11;
// With the sub-folder of a folder download.
constexpr int RowFieldsWithSubFolder = 12;
// Upper size of a sub-folder name in bytes, checked by isStorable.
constexpr int MaxSubFolderBytes = 255;
// The latest next try that can be stored: the end of year 9999.
constexpr qint64 LastTimeMs = 253402300799999;

// One pairing of a status with its word in the file.
struct StatusName {
    TransferStatus status;
    const char* word;
};
// Both directions of the status mapping read this one table, so a word StatusWord writes is one
// StatusFromWord knows.
constexpr std::array<StatusName, 9> StatusNames{{
    {TransferStatus::Queued, "queued"},
    {TransferStatus::GettingInfo, "getting-info"},
    {TransferStatus::Connecting, "connecting"},
    {TransferStatus::WaitingForIncoming, "waiting"},
    {TransferStatus::RemotelyQueued, "remotely-queued"},
    {TransferStatus::Transferring, "downloading"},
    {TransferStatus::Completed, "completed"},
    {TransferStatus::Aborted, "aborted"},
    {TransferStatus::Error, "error"},
}};

// Linear search of the table; an unknown word gives nothing, and ParseRow then refuses the row.
std::optional<TransferStatus> StatusFromWord(const QByteArray& word)
{
    for (const StatusName& name : StatusNames) {
        if (word == name.word)
            return name.status;
    }
    return std::nullopt;
}

// Bytes below 0x20 and DEL count as control bytes; bytes from 0x80 up pass, so multi-byte UTF-8
// names are accepted.
bool HasControlByte(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (uchar(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// Checks by Unicode category, so it also catches control characters above the ASCII range.
bool HasControlChar(const QString& text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// A reason as it can be stored: one line, no control characters, not too long.
QString StorableReason(const QString& reason)
{
    // Cuts to MaxReasonChars first, then turns every control character (line breaks too) into a
    // space, so the result passes the reason check in isStorable.
    QString text = reason.left(MaxReasonChars);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

std::optional<QString> Utf8(const QByteArray& bytes)
{
    // Stateless: each call decodes on its own, and any invalid sequence sets hasError, so one bad
    // byte refuses the whole field.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<qint64> Number(const QByteArray& text, qint64 highest)
{
    // The upper bound is checked here; for example, a retries field of 1001 against a limit of
    // 1000 gives nothing.
    const std::optional<qint64> number = PeerWire::ToNumber(text);
    if (!number || *number > highest)
        return std::nullopt;
    return number;
}

QByteArray RowLine(const StoredDownload& row)
{
    // A missing next try is written as 0, and ParseRow maps 0 back to an invalid QDateTime, so the
    // round trip holds.
    const qint64 nextTry = row.nextTry.isValid() ? row.nextTry.toMSecsSinceEpoch() : 0;
    // The field order must match the indexes ParseRow reads, 0 to 10. Percent-encoding turns a
    // space into %20 and a line feed into %0A, so neither split(' ') nor split('\n') cuts a field.
    QByteArrayList fields{"row",
                          QByteArray::number(row.serverIndex),
                          row.host.toUtf8().toPercentEncoding(),
                          row.port.toUtf8().toPercentEncoding(),
                          StatusWord(row.status),
                          QByteArray::number(row.size),
                          QByteArray::number(row.retriesDone),
                          QByteArray::number(nextTry),
                          row.nick.toPercentEncoding(),
                          row.fileName.toPercentEncoding(),
                          row.reason.toUtf8().toPercentEncoding()};
    // The twelfth field exists only when there is a sub-folder. An empty reason still leaves its
    // field: the line then ends in a space, and split keeps an empty last field.
    if (!row.subFolder.isEmpty())
        fields.append(row.subFolder.toPercentEncoding());
    return fields.join(' ') + '\n';
}

// The fields of one "row" line; nothing when one of them fails its check.
std::optional<StoredDownload> ParseRow(const QByteArray& line)
{
    // The count is checked before any field is indexed, so fields[10] and fields[11] are only read
    // when they exist.
    const QByteArrayList fields = line.split(' ');
    if ((fields.size() != RowFields && fields.size() != RowFieldsWithSubFolder) ||
        fields[0] != "row")
        return std::nullopt;
    StoredDownload row;
    const std::optional<qint64> index = Number(fields[1], MaxServerIndex);
    const std::optional<QString> host = Utf8(QByteArray::fromPercentEncoding(fields[2]));
    const std::optional<QString> port = Utf8(QByteArray::fromPercentEncoding(fields[3]));
    const std::optional<TransferStatus> status = StatusFromWord(fields[4]);
    // Any non-negative size that fits in qint64 is accepted.
    const std::optional<qint64> size = Number(fields[5], std::numeric_limits<qint64>::max());
    const std::optional<qint64> retries = Number(fields[6], 1000);
    // The next try is capped at LastTimeMs, so QDateTime::fromMSecsSinceEpoch gets a value it can
    // represent.
    const std::optional<qint64> nextTry = Number(fields[7], LastTimeMs);
    const std::optional<QString> reason = Utf8(QByteArray::fromPercentEncoding(fields[10]));
    // All fields are parsed before any is checked; one failure refuses the row.
    if (!index || !host || !port || !status || !size || !retries || !nextTry || !reason)
        return std::nullopt;
    // Both casts fit in int because Number capped them at MaxServerIndex and at 1000.
    row.serverIndex = int(*index);
    row.host = *host;
    row.port = *port;
    row.status = *status;
    row.size = *size;
    row.retriesDone = int(*retries);
    // 0 stands for no next try, so the QDateTime is left invalid.
    if (*nextTry > 0)
        row.nextTry = QDateTime::fromMSecsSinceEpoch(*nextTry);
    // The nick and remote path stay raw bytes with no UTF-8 check; isStorable checks them below.
    row.nick = QByteArray::fromPercentEncoding(fields[8]);
    row.fileName = QByteArray::fromPercentEncoding(fields[9]);
    row.reason = *reason;
    if (fields.size() == RowFieldsWithSubFolder) {
        row.subFolder = QByteArray::fromPercentEncoding(fields[11]);
        // Refusing the empty form keeps the sub-folder field optional in only one way: absent
        // means no sub-folder.
        if (row.subFolder.isEmpty())
            return std::nullopt; // an empty last field is never written
    }
    // Repeats the checks that write() applied, so a row that write() would leave out is never read
    // back.
    if (!isStorable(row))
        return std::nullopt;
    return row;
}

// A refused result carries no rows, so read() gives either the whole list or nothing.
ReadResult Refused(const QString& error)
{
    return ReadResult{false, error, {}};
}

} // namespace

// A status not in the table gives an empty word, and ParseRow refuses any line holding one.
QByteArray StatusWord(TransferStatus status)
{
    for (const StatusName& name : StatusNames) {
        if (name.status == status)
            return name.word;
    }
    return {};
}

// Holds the same limits that ParseRow enforces, so each row that passes here can be read back.
bool isStorable(const StoredDownload& row)
{
    const bool nickOk = !row.nick.isEmpty() && row.nick.size() <= MaxNickBytes &&
                        !HasControlByte(row.nick) && !row.nick.contains(' ') &&
                        !row.nick.contains('"');
    // A remote path travels in double quotes: it holds none, and no line breaks.
    const bool pathOk = !row.fileName.isEmpty() && row.fileName.size() <= MaxPathBytes &&
                        !HasControlByte(row.fileName) && !row.fileName.contains('"');
    // The host is measured in UTF-8 bytes, but the port in QChars; the index limit matches the cap
    // ParseRow applies.
    const bool serverOk = row.serverIndex >= 0 && row.serverIndex <= MaxServerIndex &&
                          row.host.toUtf8().size() <= MaxHostBytes && row.port.size() <= 16 &&
                          !HasControlChar(row.host) && !HasControlChar(row.port);
    // A reason is allowed only with Error; for example, a Completed row that still has a reason
    // fails and write() leaves it out.
    const bool reasonOk = row.reason.size() <= MaxReasonChars && !HasControlChar(row.reason) &&
                          (row.status == TransferStatus::Error || row.reason.isEmpty());
    const bool retryOk = row.retriesDone >= 0 && row.size >= 0;
    // One plain name below the download folder, as a folder download makes it.
    const bool subFolderOk =
        row.subFolder.isEmpty() ||
        (row.subFolder.size() <= MaxSubFolderBytes && !HasControlByte(row.subFolder) &&
         SafeFileName(row.subFolder) == row.subFolder);
    return nickOk && pathOk && serverOk && reasonOk && retryOk && subFolderOk;
}

QByteArray write(const QList<StoredDownload>& rows)
{
    // Header such as "tavolin-downloads 1".
    QByteArray text = Magic + ' ' + QByteArray::number(Version) + '\n';
    int written = 0;
    for (const StoredDownload& row : rows) {
        // Only rows actually written count towards MaxRows; rows skipped as not storable do not
        // use up the limit.
        if (written == MaxRows)
            break;
        // Works on a copy, so the caller's row keeps its full reason.
        StoredDownload storable = row;
        storable.reason = StorableReason(row.reason);
        if (!isStorable(storable))
            continue;
        text += RowLine(storable);
        ++written;
    }
    // The count is the number of rows written, which read() compares with the rows it parsed.
    return text + "end " + QByteArray::number(written) + '\n';
}

ReadResult read(const QByteArray& content)
{
    // Checked before any splitting, so an oversized file is never split into lines.
    if (content.size() > MaxFileBytes)
        return Refused(u"the file is too large"_s);
    // Every line ends with a line feed, the last one too: anything else was cut short.
    if (!content.endsWith('\n'))
        return Refused(u"the file is truncated"_s);
    // Dropping the last line feed first means split() makes no empty trailing line. Even content
    // of just "\n" gives one empty line, so first() always exists; its header then has one part
    // and is refused.
    const QByteArrayList lines = content.chopped(1).split('\n');
    const QByteArrayList header = lines.first().split(' ');
    if (header.size() != 2 || header[0] != Magic)
        return Refused(u"the file is not a download list"_s);
    // Versions run from 1 up to Version; 0 or a non-number counts as a different file.
    const std::optional<qint64> version = PeerWire::ToNumber(header[1]);
    if (!version || *version < 1)
        return Refused(u"the file is not a download list"_s);
    if (*version > Version)
        return Refused(u"the file was written by a newer version of Tavolin"_s);

    ReadResult result;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The "end" line must be the last one and match the row count; for example, three rows
        // then "end 3" is accepted, while "end 2" or any line after it is refused.
        if (line.startsWith("end ")) {
            const std::optional<qint64> count = PeerWire::ToNumber(line.mid(4));
            if (i != lines.size() - 1 || !count || *count != result.rows.size())
                return Refused(u"the file is damaged"_s);
            result.ok = true;
            return result;
        }
        // Checked before parsing, so a file is refused on its 10001st row.
        if (result.rows.size() == MaxRows)
            return Refused(u"the file holds more than %1 downloads"_s.arg(MaxRows));
        const std::optional<StoredDownload> row = ParseRow(line);
        if (!row)
            return Refused(u"line %1 is damaged"_s.arg(i + 1));
        result.rows.append(*row);
    }
    // The lines ran out before any "end" line.
    return Refused(u"the file is truncated"_s);
}

} // namespace DownloadStateFile
