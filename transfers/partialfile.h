#pragma once

// PartialFile: a download's file in the Incomplete folder, opened and written on the disk
// thread (DiskWork's Files lane), so that the event loop never waits for the disk. The session
// that owns it posts the received bytes and hears back, on the main thread:
//
//   opened(size)      the file is open for appending; size is what was already on disk
//   written(bytes)    that many more bytes are on disk, in the order they were posted
//   failed(reason)    the open or a write failed ("No space left on device", "Permission
//                     denied"...); nothing more is written, what was written stays
//
// queuedBytes() is what was posted and not yet written: the owner stops reading from the peer
// while it is above its cap, so that a fast peer and a slow disk do not grow memory.
//
// When the owner goes, the writes already posted still reach the disk and the file is closed
// after them; no signal is emitted any more.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class DiskWork;

class PartialFile final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartialFile)

public:
    PartialFile(DiskWork& disk, QObject* parent = nullptr);
    ~PartialFile() override;

    // Opens (or creates) the file at `path` for appending.
    void open(const QByteArray& path);
    void write(const QByteArray& bytes);
    qint64 queuedBytes() const { return m_queued; }

Q_SIGNALS:
    void opened(qint64 size);
    void written(qint64 bytes);
    void failed(const QString& reason);

private:
    struct State;

    DiskWork& m_disk;
    std::shared_ptr<State> m_state;
    std::shared_ptr<PartialFile*> m_self;
    qint64 m_queued = 0;
};
