#pragma once

// The announcement of a list of shared files, on a worker thread; the upload after login and the
// folder scan run the same passes, each with its policy.
//
//   generic pass  in list order, files other than ".mp3" that have a file kind are measured
//                 (opened for reading, regular files only) and become Generic steps; a file that
//                 cannot be opened is skipped without a word. A file that is neither ".mp3" nor
//                 of a known kind is left out: it would otherwise be taken for MPEG audio and
//                 announced with a made-up bitrate.
//   MP3 pass      MpegAnnouncer over the ".mp3" files.
// A stop request is honoured between files of the generic pass, and in the MP3 pass where the
// policy says.

#include "sharing/blockfilereader.h"
#include "sharing/filekinds.h"
#include "sharing/mpegannouncer.h"
#include "sharing/sharestep.h"

#include <QByteArray>
#include <QList>
#include <atomic>

class ShareAnnouncer final {
    Q_DISABLE_COPY_MOVE(ShareAnnouncer)

public:
    // Whether a generic file of 0 bytes is announced.
    enum class EmptyFiles { Skip, Announce };
    struct Policy {
        EmptyFiles emptyFiles;
        MpegAnnouncer::StopCheck mpegStopCheck;
        MpegAnnouncer::EmptyBatch mpegEmptyBatch;
    };
    // The upload after login stops at once and announces nothing empty; the scan finishes a
    // folder group once begun and tells the server about every folder it looked at.
    static constexpr Policy UploadAfterLogin{EmptyFiles::Skip,
                                             MpegAnnouncer::StopCheck::BeforeEachFile,
                                             MpegAnnouncer::EmptyBatch::Skip};
    static constexpr Policy FolderScan{EmptyFiles::Announce,
                                       MpegAnnouncer::StopCheck::BetweenGroups,
                                       MpegAnnouncer::EmptyBatch::Send};

    ShareAnnouncer(Policy policy, const std::atomic_bool& stop, const FileKinds& kinds,
                   ShareStepSink& sink, ShareFileHook hook = {});

    // Announces the paths (sorted, for the MP3 pass's groups); false when a stop request ended
    // it early.
    bool run(const QList<QByteArray>& paths);

private:
    // Announces the generic files and returns the ".mp3" paths, in order; false when a stop
    // request ended it.
    bool genericPass(const QList<QByteArray>& paths, QList<QByteArray>* mpegFiles);
    // The file's size, or -1 when it is not announced.
    qint64 measure(const QByteArray& path);

    const Policy m_policy;
    const std::atomic_bool& m_stop;
    const FileKinds& m_kinds;
    ShareStepSink& m_sink;
    ShareFileHook m_hook;
    BlockFileReader m_reader;
};
