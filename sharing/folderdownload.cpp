/*
 * Queues every file of one remote folder and names the local sub-folder they go into.
 * DownloadBrowsedFolder reads the connection's browse list as it stands. DownloadResultFolder
 * starts a browse through Browse::BrowseUser and keeps one Waiting entry per connection, watching
 * the list's panelsChanged: when the list is Finished the waiting folders are queued, and when the
 * list shows another nickname, goes Idle or is gone, the entry is dropped. drop is where an
 * entry's connection is cut and the entry erased. queueFolder picks the matching rows, removes
 * duplicates, sorts them by name and passes each file not already known to the queue callback.
 */
#include "sharing/folderdownload.h"

#include "protocol/wiretext.h"
#include "sharing/browse.h"
#include "sharing/browsemodel.h"
#include "sharing/remotefile.h"

#include <QSet>
#include <algorithm>

namespace {

// One plain name from a network name, or empty.
QByteArray PlainName(QByteArray name)
{
    // Trailing separators go first, so SafeFileName sees a name that ends in a character.
    while (name.endsWith('\\') || name.endsWith('/'))
        name.chop(1);
    name = SafeFileName(name);
    for (char& c : name) {
        // Control bytes and DEL become '_', e.g. "a\tb" gives "a_b".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    }
    // With 130 bytes and a two-byte character at bytes 119-120, byte 120 is a continuation byte
    // (10xxxxxx), so cut backs up to 119 and the whole character is dropped.
    if (name.size() > FolderDownload::MaxSubFolderBytes) {
        qsizetype cut = FolderDownload::MaxSubFolderBytes;
        // Never end inside a UTF-8 sequence: back up to the start of the cut character.
        while (cut > 0 && (static_cast<unsigned char>(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    // Cutting may leave "." or ".." again.
    return SafeFileName(name);
}

} // namespace

QByteArray DownloadSubFolderName(const QByteArray& remoteFolder, const QByteArray& nickname)
{
    // Tried in order: the folder, then the nickname, then the literal "Folder".
    QByteArray name = PlainName(remoteFolder);
    if (name.isEmpty())
        name = PlainName(nickname);
    return name.isEmpty() ? QByteArray("Folder") : name;
}

FolderDownload::FolderDownload(Browse& browse, Queue queue, Known known, QObject* parent)
    : QObject(parent)
    , m_browse(browse)
    , m_queue(std::move(queue))
    , m_known(std::move(known))
{
}

FolderDownload::~FolderDownload()
{
    // Cuts the watch of each folder request still waiting, so the lists' panelsChanged no longer
    // reaches this object.
    for (const Waiting& waiting : std::as_const(m_waiting))
        disconnect(waiting.watch);
}

int FolderDownload::DownloadBrowsedFolder(int serverIndex, int row)
{
    const BrowseModel* list = m_browse.view(serverIndex);
    // No list or a row out of range: nothing is queued and 0 is returned.
    if (!list || row < 0 || row >= list->rowCount())
        return 0;
    const QByteArray folder = SplitRemotePath(list->rowAt(row).remotePath).folder;
    // The list's own nickname is used: the user whose files it shows.
    return queueFolder(*list, list->nickname(), folder);
}

void FolderDownload::DownloadResultFolder(int serverIndex, const QByteArray& nickname,
                                          const QByteArray& remotePath)
{
    const BrowseModel* list = m_browse.view(serverIndex);
    // A connection without a browse list, or a result without a user, cannot be browsed.
    if (!list || nickname.isEmpty())
        return;
    const QByteArray folder = SplitRemotePath(remotePath).folder;
    auto waiting = m_waiting.find(serverIndex);
    // Example: while a browse of "bob" runs for a waiting entry of "bob", another of bob's folders
    // joins it; a folder of "carol" falls through and drops bob's wait.
    const bool joins = waiting != m_waiting.end() && waiting->nickname == list->nickname() &&
                       list->state() == BrowseModel::State::Browsing &&
                       nickname == list->nickname();
    if (joins) {
        // The user's browse runs already: this folder waits for it too.
        if (!waiting->folders.contains(folder) && waiting->folders.size() < MaxWaitingFolders)
            waiting->folders.append(folder);
        return;
    }
    // The old entry goes before the new browse; inserting over it would leave its connection live.
    drop(serverIndex);
    m_browse.BrowseUser(serverIndex, nickname);
    if (list->state() != BrowseModel::State::Browsing)
        return; // the connection is gone: nothing was asked
    Waiting entry{list->nickname(), {folder}, {}};
    // Connected after the browse began, so the panelsChanged emitted by the list's reset is not
    // seen here.
    entry.watch = connect(list, &BrowseModel::panelsChanged, this,
                          [this, serverIndex] { browseChanged(serverIndex); });
    m_waiting.insert(serverIndex, entry);
}

qsizetype FolderDownload::waitingFolders(int serverIndex) const
{
    // A connection without an entry yields a default Waiting, i.e. 0.
    return m_waiting.value(serverIndex).folders.size();
}

void FolderDownload::browseChanged(int serverIndex)
{
    const auto waiting = m_waiting.constFind(serverIndex);
    if (waiting == m_waiting.cend())
        return;
    const BrowseModel* list = m_browse.view(serverIndex);
    if (!list || list->nickname() != waiting->nickname ||
        list->state() == BrowseModel::State::Idle) {
        drop(serverIndex); // another user's browse took the list, or it went
        return;
    }
    // Still browsing: each panelsChanged during the browse returns here until the end arrives.
    if (list->state() != BrowseModel::State::Finished)
        return;
    // Copied and dropped before queueing, so the entry and its watch are gone before any queue
    // callback runs.
    const Waiting done = *waiting;
    drop(serverIndex);
    for (const QByteArray& folder : done.folders)
        queueFolder(*list, done.nickname, folder);
}

void FolderDownload::drop(int serverIndex)
{
    const auto waiting = m_waiting.find(serverIndex);
    if (waiting == m_waiting.end())
        return;
    disconnect(waiting->watch);
    m_waiting.erase(waiting);
}

int FolderDownload::queueFolder(const BrowseModel& list, const QByteArray& nickname,
                                const QByteArray& folder)
{
    struct File {
        QByteArray remotePath;
        qint64 size;
        QString name;
    };
    QList<File> files;
    QSet<QByteArray> seen;
    // The first MaxFiles (2000) matching rows in list order are kept, then sorted.
    for (int row = 0; row < list.rowCount() && files.size() < MaxFiles; ++row) {
        const BrowseRow& entry = list.rowAt(row);
        // Only rows whose folder part equals the asked folder exactly; a path listed twice is
        // taken once.
        if (SplitRemotePath(entry.remotePath).folder != folder || seen.contains(entry.remotePath))
            continue;
        seen.insert(entry.remotePath);
        files.append({entry.remotePath, entry.size, entry.file});
    }
    // Stable, so names equal ignoring case keep their list order.
    std::stable_sort(files.begin(), files.end(), [](const File& a, const File& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    const QByteArray subFolder = DownloadSubFolderName(folder, nickname);
    int queued = 0;
    for (const File& file : std::as_const(files)) {
        const DownloadRequest request{list.serverIndex(), nickname, file.remotePath, file.size,
                                      subFolder};
        // Files the download list holds already are skipped and not counted; without a Known
        // callback none are skipped.
        if (m_known && m_known(request))
            continue;
        m_queue(request);
        ++queued;
    }
    return queued;
}
