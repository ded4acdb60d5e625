/*
 * Measures saving and loading the download list at DownloadStateFile::MaxRows rows. Rows builds
 * the rows, DownloadStateFile::write turns them into text, and QSaveFile writes that text into a
 * temporary directory. DownloadStateFile::read then parses the same in-memory text, not the file.
 * A WRONG RESULT line comes before the timings when the file is not committed, the read fails or
 * the row count differs.
 */
#include "bench/bench_downloadstate.h"

#include "transfers/downloadstatefile.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Fields repeat on different cycles: i = 7 gives server 2, Queued, size 4,000,007, nick user7 and
// a file under Artist 7. Every third row, starting at 0, is Completed.
QList<StoredDownload> Rows(int count)
{
    QList<StoredDownload> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        StoredDownload row;
        row.serverIndex = i % 5;
        row.host = QStringLiteral("opennap.example.org");
        row.port = QStringLiteral("8888");
        row.status = i % 3 == 0 ? TransferStatus::Completed : TransferStatus::Queued;
        row.size = 4'000'000 + i;
        row.nick = "user" + QByteArray::number(i % 400);
        row.fileName = "C:\\My Music\\Artist " + QByteArray::number(i % 200) + "\\Album\\" +
                       QByteArray::number(i) + " - A Song Title.mp3";
        rows.append(row);
    }
    return rows;
}

} // namespace

void benchDownloadState()
{
    constexpr int Count = DownloadStateFile::MaxRows;
    const QList<StoredDownload> rows = Rows(Count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1StringView(DownloadStateFile::FileName));

    QElapsedTimer timer;
    timer.start();
    const QByteArray text = DownloadStateFile::write(rows);
    const qint64 buildNs = timer.nsecsElapsed();
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    // Read from the same timer as buildNs, so this figure includes building the text.
    const qint64 writeNs = timer.nsecsElapsed();

    timer.restart();
    const DownloadStateFile::ReadResult back = DownloadStateFile::read(text);
    const qint64 readNs = timer.nsecsElapsed();

    if (!saved || !back.ok || back.rows.size() != Count)
        std::printf("download_state: WRONG RESULT\n");
    std::printf("download_state write: %d rows, %.1f KiB: text %.1f ms, with the file %.1f ms\n",
                Count, double(text.size()) / 1024.0, double(buildNs) / 1e6, double(writeNs) / 1e6);
    std::printf("download_state read: %d rows checked in %.1f ms\n", Count, double(readNs) / 1e6);
}
