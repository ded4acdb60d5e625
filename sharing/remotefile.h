#pragma once

// A file that another user shares, as a search result (201) or a browse entry (212) names
// it. The numbers are checked when the message is read: a message whose size, bitrate,
// sample rate, duration or line speed is not a plain decimal number (or whose line-speed code
// is outside 0..10) gives no file at all, so no view ever shows a partly filled row.

#include <QByteArray>
#include <QByteArrayList>
#include <optional>

// A remote path splits at its last '\\', '/' or ':': the folder keeps that separator, the
// file is the rest (the whole path when there is none).
struct RemotePath {
    QByteArray folder;
    QByteArray file;
};
RemotePath SplitRemotePath(const QByteArray& path);

struct RemoteFile {
    QByteArray nickname;
    QByteArray path;         // folder + file, as sent
    qsizetype fileStart = 0; // where the path splits, as SplitRemotePath splits it
    qint64 size = 0;         // bytes
    int bitrate = 0;
    int sampleRate = 0;
    qint64 duration = 0; // seconds
    QByteArray address;  // decimal IPv4 number as sent (search results only)
    int lineSpeed = 0;   // code 0..10 (search results only)

    QByteArrayView folder() const { return QByteArrayView(path).first(fileStart); }
    QByteArrayView file() const { return QByteArrayView(path).sliced(fileStart); }
};

// Fields of a 201 split into nine: path, digest, size, bitrate, sample rate, duration, nick,
// address, line speed.
std::optional<RemoteFile> ParseSearchResult(const QByteArrayList& fields);
// Fields of a 212 split into seven: nick, path, digest, size, bitrate, sample rate, duration.
std::optional<RemoteFile> ParseBrowseEntry(const QByteArrayList& fields);
