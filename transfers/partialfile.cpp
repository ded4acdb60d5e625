/*
 * Opens and appends to a download's partial file on the disk thread, and reports results back on
 * the main thread. The file descriptor and a failure flag live in State, which is shared by the
 * object and each posted job. Jobs hold only a weak handle to m_self, so a reply arriving after
 * this object is gone is dropped. open() and write() post to the Files lane; a write that finds no
 * open file or an earlier failure does nothing.
 */
#include "transfers/partialfile.h"

#include "transfers/diskwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strerror text, decoded with the local 8-bit encoding.
QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of it, or gives the error number.
int WriteAll(int fd, const char* data, qint64 size)
{
    // Loops over short writes and retries on EINTR; a write of zero bytes is reported as ENOSPC.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

// The file, touched on the disk thread only (and closed by whichever thread lets it go last).
struct PartialFile::State {
    // Runs when the last holder, this object or a queued job, lets go, so the descriptor outlives
    // any job that still uses it.
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    bool failed = false;
};

// m_self holds a pointer to this object; jobs capture it only as a weak_ptr.
PartialFile::PartialFile(DiskWork& disk, QObject* parent)
    : QObject(parent)
    , m_disk(disk)
    , m_state(std::make_shared<State>())
    , m_self(std::make_shared<PartialFile*>(this))
{
}

PartialFile::~PartialFile() = default;

void PartialFile::open(const QByteArray& path)
{
    // The weak handle is only looked at on the main thread, where this object is deleted.
    std::weak_ptr<PartialFile*> self = m_self;
    DiskWork* disk = &m_disk;
    disk->post(DiskWork::Lane::Files, [disk, self, state = m_state, path] {
        // A folder download's partial files live in a sub-folder made on first use.
        QDir().mkpath(QFileInfo(QFile::decodeName(path)).absolutePath());
        // O_APPEND keeps existing bytes and adds new ones at the end; the size from fstat tells
        // the caller how much is already there.
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            // errno is read before ::close, which could change it.
            const QString reason = ErrorText(errno);
            if (fd >= 0)
                ::close(fd);
            // Marks the state as failed, so writes posted after this do nothing.
            state->failed = true;
            disk->toMain([self, reason] {
                if (const std::shared_ptr<PartialFile*> alive = self.lock())
                    Q_EMIT(*alive)->failed(reason);
            });
            return;
        }
        state->fd = fd;
        const qint64 size = info.st_size;
        disk->toMain([self, size] {
            if (const std::shared_ptr<PartialFile*> alive = self.lock())
                Q_EMIT(*alive)->opened(size);
        });
    });
}

void PartialFile::write(const QByteArray& bytes)
{
    // Bytes posted but not yet confirmed; each reply subtracts its own size.
    m_queued += bytes.size();
    std::weak_ptr<PartialFile*> self = m_self;
    DiskWork* disk = &m_disk;
    m_disk.post(DiskWork::Lane::Files, [disk, self, state = m_state, bytes] {
        if (state->failed || state->fd < 0)
            return;
        const int error = WriteAll(state->fd, bytes.constData(), bytes.size());
        if (error != 0)
            state->failed = true;
        const qint64 size = bytes.size();
        const QString reason = error != 0 ? ErrorText(error) : QString();
        disk->toMain([self, size, reason] {
            const std::shared_ptr<PartialFile*> alive = self.lock();
            if (!alive)
                return;
            PartialFile& file = **alive;
            // Subtracted whether the write succeeded or failed, so m_queued returns to 0 once
            // every reply is in.
            file.m_queued -= size;
            if (reason.isEmpty())
                Q_EMIT file.written(size);
            else
                Q_EMIT file.failed(reason);
        });
    });
}
