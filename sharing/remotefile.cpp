#include "sharing/remotefile.h"

#include "config/fixedtables.h"

#include <limits>

namespace {

// Plain decimal digits only (no sign, no spaces), at most 18 of them so that the value fits.
std::optional<qint64> DecimalField(const QByteArray& field)
{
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
    if (!value || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

} // namespace

RemotePath SplitRemotePath(const QByteArray& path)
{
    qsizetype cut = -1;
    for (const char separator : {'\\', '/', ':'})
        cut = qMax(cut, path.lastIndexOf(separator));
    if (cut < 0)
        return {QByteArray(), path};
    return {path.left(cut + 1), path.mid(cut + 1)};
}

std::optional<RemoteFile> ParseSearchResult(const QByteArrayList& fields)
{
    if (fields.size() < 9)
        return std::nullopt;
    const auto size = DecimalField(fields[2]);
    const auto bitrate = IntField(fields[3]);
    const auto sampleRate = IntField(fields[4]);
    const auto duration = DecimalField(fields[5]);
    const int lineSpeed = LineSpeedCodeFromText(QByteArrayView(fields[8]));
    if (!size || !bitrate || !sampleRate || !duration || lineSpeed < 0 || !DecimalField(fields[8]))
        return std::nullopt;
    const RemotePath path = SplitRemotePath(fields[0]);
    return RemoteFile{fields[6],   path.folder, path.file, *size,    *bitrate,
                      *sampleRate, *duration,   fields[7], lineSpeed};
}

std::optional<RemoteFile> ParseBrowseEntry(const QByteArrayList& fields)
{
    if (fields.size() < 7)
        return std::nullopt;
    const auto size = DecimalField(fields[3]);
    const auto bitrate = IntField(fields[4]);
    const auto sampleRate = IntField(fields[5]);
    const auto duration = DecimalField(fields[6]);
    if (!size || !bitrate || !sampleRate || !duration)
        return std::nullopt;
    const RemotePath path = SplitRemotePath(fields[1]);
    RemoteFile file;
    file.nickname = fields[0];
    file.folder = path.folder;
    file.file = path.file;
    file.size = *size;
    file.bitrate = *bitrate;
    file.sampleRate = *sampleRate;
    file.duration = *duration;
    return file;
}
