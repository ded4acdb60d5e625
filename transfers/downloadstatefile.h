#pragma once

// downloads.dat: the download list as the start directory keeps it between runs, and the
// checks it passes when read back. The file is read like network input: every field is
// checked, the rows are capped, and anything that does not parse whole makes the file bad.
//
// Text, one record per line, fields separated by single spaces; text fields are
// percent-encoded (so that a space, a line end or any byte of a remote path stays inside its
// field):
//
//   tavolin-downloads 1
//   row <server index> <host> <port> <status> <size> <retries> <next try> <nick> <path> <reason>
//       [<sub-folder>]
//   ...
//   end <number of rows>
//
// <host> and <port> name the server the index stood for when the file was written, so that a
// changed server list never sends a download to another server. <status> is one of the words
// of StatusWord; <next try> is milliseconds since 1970 (UTC), 0 for none. <sub-folder> is
// written only for a file of a folder download: the one plain name under the download folder
// that the file goes into (a name with a separator, "." or ".." makes the row bad). The file names
// no local path: the partial file of a row is found from its remote name exactly as for a download
// from the network (the last part, reduced to a safe name, in the Incomplete folder).

#include "transfers/transferstatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct StoredDownload {
    int serverIndex = 0;
    QString host;
    QString port;
    TransferStatus status = TransferStatus::Queued;
    QString reason; // errors only
    qint64 size = 0;
    int retriesDone = 0;
    QDateTime nextTry; // invalid: none
    QByteArray nick;
    QByteArray fileName;
    QByteArray subFolder = {}; // empty: the download folder itself

    friend bool operator==(const StoredDownload&, const StoredDownload&) = default;
};

namespace DownloadStateFile {

inline constexpr const char* FileName = "downloads.dat";
inline constexpr int Version = 1;
inline constexpr int MaxRows = 10000;
inline constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
inline constexpr int MaxServerIndex = 1000000;
inline constexpr int MaxNickBytes = 255;
inline constexpr int MaxPathBytes = 4096;
inline constexpr int MaxHostBytes = 255;
inline constexpr int MaxReasonChars = 512;

// The file's text for these rows. Rows that could not be read back (see isStorable) are left
// out; so are rows beyond MaxRows.
QByteArray write(const QList<StoredDownload>& rows);
// Whether a row passes the checks of read().
bool isStorable(const StoredDownload& row);

struct ReadResult {
    bool ok = false;
    // Why the file was refused, for the warning ("truncated", "written by a newer version"...).
    QString error;
    QList<StoredDownload> rows;
};
ReadResult read(const QByteArray& content);

// The word that stands for a status in the file.
QByteArray StatusWord(TransferStatus status);

} // namespace DownloadStateFile
