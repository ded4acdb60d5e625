/*
 * Runs the three worker phases of a folder scan, each built from the settings fixed in the
 * constructor and sharing the atomic stop flag. walk stores the found files, announce hands its
 * steps to the main thread through deliver, and save records its result; the main thread reads
 * found() and saved() once the phase has ended.
 */
#include "sharing/sharethread.h"

#include "sharing/folderwalker.h"
#include "sharing/shareannouncer.h"
#include "sharing/sharedfilelist.h"

TShareThread::TShareThread(QList<QByteArray> folders, bool withSubfolders,
                           QSet<QByteArray> wantedExtensions, const FileKinds& kinds,
                           ShareStepSink::Deliver deliver, ShareFileHook hook)
    : m_folders(std::move(folders))
    , m_withSubfolders(withSubfolders)
    , m_wanted(std::move(wantedExtensions))
    , m_kinds(kinds)
    , m_deliver(std::move(deliver))
    , m_hook(std::move(hook))
{
}

void TShareThread::walk()
{
    FolderWalker walker(m_wanted, m_withSubfolders, m_stop, m_hook);
    for (const QByteArray& folder : m_folders) {
        // A false result ends the walk early; the files found so far are still taken.
        if (!walker.walk(folder))
            break;
    }
    m_found = walker.takeFound();
}

void TShareThread::announce(const QList<QByteArray>& files)
{
    ShareStepSink sink(m_deliver);
    ShareAnnouncer announcer(ShareAnnouncer::FolderScan, m_stop, m_kinds, sink, m_hook);
    announcer.run(files);
}

void TShareThread::save(const QString& filePath, const QByteArray& content)
{
    // On failure the reason is kept in m_saveError.
    m_saved = SharedFileList::SaveSharedList(filePath, content, &m_saveError);
}
