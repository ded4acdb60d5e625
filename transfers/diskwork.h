#pragma once

// DiskWork: the transfers' file work, off the event loop, so that a slow or full disk never
// stalls the window. Two worker threads ("lanes"), each doing its tasks one at a time in the
// order they were posted:
//
//   Files       opening and writing the partial files of downloads. One lane for every
//               download, so that a retry's open comes after the last write of the attempt
//               before it.
//   Inspection  reading finished downloads for their audio figures (a search that may read
//               the whole file), apart from the writes so that it never holds them up.
//
// Results come back with toMain(), which runs a function on the main thread (this object's)
// from the event loop; nothing posted back runs once this object is gone. At destruction the
// writes already posted are done (no received byte is lost); inspections not yet begun are
// dropped.

#include <QObject>
#include <atomic>
#include <functional>

class QThread;

class DiskWork final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiskWork)

public:
    enum class Lane { Files, Inspection };

    explicit DiskWork(QObject* parent = nullptr);
    ~DiskWork() override;

    // Main thread.
    void post(Lane lane, std::function<void()> work);
    // Any thread: runs `work` on the main thread, later.
    void toMain(std::function<void()> work);
    // Whether the program is closing (inspections check it before they begin).
    bool isStopping() const { return m_stopping.load(); }

private:
    struct Worker {
        QThread* thread = nullptr;
        QObject* context = nullptr;
    };
    Worker& worker(Lane lane) { return lane == Lane::Files ? m_files : m_inspection; }
    static Worker startWorker(const char* name);
    static void stopWorker(Worker& worker);

    Worker m_files;
    Worker m_inspection;
    std::atomic<bool> m_stopping{false};
};
