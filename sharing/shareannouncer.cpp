/*
 * Announces one path list in two passes: genericPass sends each non-".mp3" file with a known kind
 * to the sink as a Generic step with its size and kind. It collects the ".mp3" paths in list order
 * for an MpegAnnouncer that follows the policy's stop check and empty-batch choice.
 */
#include "sharing/shareannouncer.h"

#include "sharing/sharepath.h"

ShareAnnouncer::ShareAnnouncer(Policy policy, const std::atomic_bool& stop, const FileKinds& kinds,
                               ShareStepSink& sink, ShareFileHook hook)
    : m_policy(policy)
    , m_stop(stop)
    , m_kinds(kinds)
    , m_sink(sink)
    , m_hook(std::move(hook))
{
}

bool ShareAnnouncer::run(const QList<QByteArray>& paths)
{
    QList<QByteArray> mpegFiles;
    // A stop during the generic pass skips the MP3 pass entirely.
    if (!genericPass(paths, &mpegFiles))
        return false;
    MpegAnnouncer announcer(m_stop, m_policy.mpegStopCheck, m_policy.mpegEmptyBatch, m_sink,
                            m_hook);
    return announcer.run(mpegFiles);
}

bool ShareAnnouncer::genericPass(const QList<QByteArray>& paths, QList<QByteArray>* mpegFiles)
{
    for (const QByteArray& path : paths) {
        if (m_stop.load())
            return false;
        if (IsMpegAudioPath(path)) {
            mpegFiles->append(path);
            continue;
        }
        const QByteArray kind = m_kinds.FileKindOf(path);
        if (kind.isEmpty())
            continue;
        const qint64 size = measure(path);
        if (size < 0)
            continue;
        ShareStep step;
        step.kind = ShareStep::Kind::Generic;
        step.path = path;
        step.size = size;
        step.fileKind = kind;
        m_sink.add(std::move(step));
    }
    return true;
}

qint64 ShareAnnouncer::measure(const QByteArray& path)
{
    // The hook runs for each measured file before the open, even when the open then fails.
    if (m_hook)
        m_hook(path);
    if (m_reader.open(path) != BlockFileReader::OpenResult::Opened)
        return -1;
    const qint64 size = m_reader.size();
    m_reader.close();
    // Under Skip a size of 0 is left out; any negative size is also refused.
    if (size <= 0 && m_policy.emptyFiles == EmptyFiles::Skip)
        return -1;
    return size;
}
