/*
 * Reads the saved share list from disk on the worker thread and passes it to a ShareAnnouncer that
 * uses the after-login policy. The announcer delivers each step through a ShareStepSink built on
 * the stored deliver callback. It is also given the same stop flag that requestStop sets.
 */
#include "sharing/loginsharethread.h"

#include "sharing/shareannouncer.h"
#include "sharing/sharedfilelist.h"

#include <QFile>

TLoginShareThread::TLoginShareThread(int serverIndex, const QString& sharedDatPath,
                                     const FileKinds& kinds, ShareStepSink::Deliver deliver,
                                     ShareFileHook hook)
    : m_serverIndex(serverIndex)
    , m_sharedDatPath(sharedDatPath)
    , m_kinds(kinds)
    , m_deliver(std::move(deliver))
    , m_hook(std::move(hook))
{
}

void TLoginShareThread::run()
{
    QFile file(m_sharedDatPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    // A read error after a successful open also ends the run, so a partly read file is never
    // announced.
    if (file.error() != QFileDevice::NoError)
        return;
    file.close();
    const QList<QByteArray> working = SharedFileList::ParseSharedList(content);

    ShareStepSink sink(m_deliver);
    ShareAnnouncer announcer(ShareAnnouncer::UploadAfterLogin, m_stop, m_kinds, sink, m_hook);
    announcer.run(working);
}
