#pragma once

// TLoginShareThread: the share list upload of one freshly logged-in server, the work part. It
// runs on a worker thread of its own (ShareUploads starts it, one per login) and reads files
// there; everything it finds goes to the main thread as ShareSteps, which send the frames to the
// server and add the rows. It touches no model and no socket.
//
// Run:
//   1. Read shared.dat (not the list in memory: the file is what the last scan saved). A missing
//      or unreadable file ends the run. Paths that cannot be shared are dropped.
//   2. ShareAnnouncer with the UploadAfterLogin policy, in list order: the generic pass (a file
//      of more than 0 bytes becomes a Generic step: 10300 and a row with 8, 00:00, 16000 in
//      the audio columns), then the MP3 pass, a stop honoured before every file.
// A stop request (the connection is ending) is honoured between files.

#include "sharing/filekinds.h"
#include "sharing/sharestep.h"

#include <QString>
#include <atomic>

class TLoginShareThread final {
    Q_DISABLE_COPY_MOVE(TLoginShareThread)

public:
    TLoginShareThread(int serverIndex, const QString& sharedDatPath, const FileKinds& kinds,
                      ShareStepSink::Deliver deliver, ShareFileHook hook = {});

    int serverIndex() const { return m_serverIndex; }
    // Any thread.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // On the worker thread.
    void run();

private:
    const int m_serverIndex;
    const QString m_sharedDatPath;
    const FileKinds m_kinds;
    ShareStepSink::Deliver m_deliver;
    ShareFileHook m_hook;
    std::atomic_bool m_stop{false};
};
