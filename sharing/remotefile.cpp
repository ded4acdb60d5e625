/*
 * Turns split message fields into RemoteFile values. Every numeric field goes through a strict
 * decimal parser, and one failed field rejects the whole entry. FileNameStart finds the split
 * point once; SplitRemotePath and the stored fileStart both use it, so the folder and file views
 * always agree.
 */
#include "sharing/remotefile.h"

#include "config/fixedtables.h"

#include <limits>

namespace {

// Plain decimal digits only (no sign, no spaces), at most 18 of them so that the value fits.
std::optional<qint64> DecimalField(const QByteArray& field)
{
    // Eighteen digits stay below 10^18, under the qint64 maximum of about 9.2×10^18, so the loop
    // cannot overflow. An empty field is rejected rather than read as zero.
    if (field.isEmpty() || field.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Bitrates and sample rates go into int columns.
std::optional<int> IntField(const QByteArray& field)
{
    const std::optional<qint64> value = DecimalField(field);
    // A value above the int maximum, such as 3000000000, is rejected rather than truncated.
    if (!value || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// Where the file name starts: just after the last separator, or 0.
qsizetype FileNameStart(const QByteArray& path)
{
    // Scans from the end, so the last separator wins. For "C:\music\a.mp3" the backslash at index
    // 8 gives 9, and the file is "a.mp3". A path with no separator gives 0, so the whole path is
    // the file.
    for (qsizetype i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == '\\' || c == '/' || c == ':')
            return i;
    }
    return 0;
}

} // namespace

RemotePath SplitRemotePath(const QByteArray& path)
{
    const qsizetype start = FileNameStart(path);
    return {path.first(start), path.sliced(start)};
}

std::optional<RemoteFile> ParseSearchResult(const QByteArrayList& fields)
{
    if (fields.size() < 9)
        return std::nullopt;
    const auto size = DecimalField(fields[2]);
    const auto bitrate = IntField(fields[3]);
    const auto sampleRate = IntField(fields[4]);
    const auto duration = DecimalField(fields[5]);
    // The line speed must pass two checks: LineSpeedCodeFromText must give a non-negative code,
    // and DecimalField must also accept the same field as plain digits.
    const int lineSpeed = LineSpeedCodeFromText(QByteArrayView(fields[8]));
    if (!size || !bitrate || !sampleRate || !duration || lineSpeed < 0 || !DecimalField(fields[8]))
        return std::nullopt;
    // A 201 orders its fields differently from the struct: the nick is field 6, and the digest in
    // field 1 is not kept.
    return RemoteFile{fields[6], fields[0], FileNameStart(fields[0]),
                      *size,     *bitrate,  *sampleRate,
                      *duration, fields[7], lineSpeed};
}

std::optional<RemoteFile> ParseBrowseEntry(const QByteArrayList& fields)
{
    if (fields.size() < 7)
        return std::nullopt;
    // Field 2, the digest, is skipped. A browse entry has no address or line speed, so those keep
    // their defaults.
    const auto size = DecimalField(fields[3]);
    const auto bitrate = IntField(fields[4]);
    const auto sampleRate = IntField(fields[5]);
    const auto duration = DecimalField(fields[6]);
    if (!size || !bitrate || !sampleRate || !duration)
        return std::nullopt;
    RemoteFile file;
    file.nickname = fields[0];
    file.path = fields[1];
    file.fileStart = FileNameStart(fields[1]);
    file.size = *size;
    file.bitrate = *bitrate;
    file.sampleRate = *sampleRate;
    file.duration = *duration;
    return file;
}
