/*
 * Keeps one BrowseModel per server index and fills it from two dispatcher handlers registered in
 * the constructor. BrowseResult entries with seven fields become rows, and BrowseEnd finishes the
 * list. OpenView creates a server's model on demand and CloseView drops it. BrowseUser starts a
 * listing by resetting the model to the nickname and then sending a Browse request. Entries for a
 * server with no model, with malformed numbers or past the model's limit are written to the debug
 * log as notes and dropped.
 */
#include "sharing/browse.h"

#include "protocol/debuglog.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"
#include "sharing/browsemodel.h"
#include "sharing/remotefile.h"

using namespace Qt::StringLiterals;

Browse::Browse(TServers& servers, MessageDispatcher& dispatcher, IconCache& icons, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_icons(icons)
{
    dispatcher.registerHandler(
        MessageType::BrowseResult, MessageShape::fields(7),
        [this](int serverIndex, const MessageInput& input) { onFile(serverIndex, input); });
    dispatcher.registerHandler(
        MessageType::BrowseEnd, MessageShape::none(),
        [this](int serverIndex, const MessageInput&) { onEnd(serverIndex); });
}

Browse::~Browse() = default;

BrowseModel* Browse::OpenView(int serverIndex)
{
    // The reference into the map inserts an empty entry for a new index, which is then filled.
    // Later calls return the same model, and the downloader is set only at creation.
    BrowseModel*& model = m_views[serverIndex];
    if (!model) {
        model = new BrowseModel(serverIndex, m_icons, this);
        model->setDownloader(m_downloader);
    }
    return model;
}

void Browse::CloseView(int serverIndex)
{
    // Views may still hold the model while the page goes; it is deleted from the event loop.
    if (BrowseModel* model = m_views.take(serverIndex))
        model->deleteLater();
}

void Browse::BrowseUser(int serverIndex, const QByteArray& wireNickname)
{
    BrowseModel* model = view(serverIndex);
    // Nothing is sent unless both a model and the server record exist.
    if (!model || !m_servers.FindServer(serverIndex))
        return;
    // The model is prepared before the request goes out, so results that come back find it ready.
    model->begin(wireNickname);
    m_servers.SendToServer(serverIndex, MessageType::Browse, {wireNickname});
}

void Browse::ResetIfShowing(int serverIndex, const QString& nickname)
{
    BrowseModel* model = view(serverIndex);
    // Idle models are left alone, and the nickname is compared as wire bytes after UTF-8 encoding.
    if (model && model->state() != BrowseModel::State::Idle &&
        model->nickname() == DisplayToWire(nickname))
        model->reset();
}

void Browse::onFile(int serverIndex, const MessageInput& input)
{
    BrowseModel* model = view(serverIndex);
    if (!model) {
        note(serverIndex, u"browse entry dropped: no browse list for this server"_s);
        return;
    }
    const std::optional<RemoteFile> file = ParseBrowseEntry(input.fields);
    if (!file) {
        note(serverIndex, u"browse entry dropped: a number field is malformed"_s);
        return;
    }
    // The tab is asked for only when the first row of a listing arrives.
    if (model->totalRows() == 0)
        Q_EMIT browseTabWanted(serverIndex);
    BrowseRow row;
    row.file = WireToDisplay(file->file());
    row.bitrate = file->bitrate;
    row.duration = file->duration;
    // The division truncates: 1500 bytes gives 1.
    row.sizeKb = file->size / 1024;
    row.sampleRate = file->sampleRate;
    row.folder = WireToDisplay(file->folder());
    // The path stays as raw wire bytes for later requests, while the file and folder texts are
    // decoded for display.
    row.remotePath = file->path;
    row.size = file->size;
    // addFile returns false when the list is full, and that entry is lost.
    if (!model->addFile(std::move(row), file->file()))
        note(serverIndex, u"browse entry dropped: the browse list is full"_s);
}

void Browse::onEnd(int serverIndex)
{
    if (BrowseModel* model = view(serverIndex))
        model->finish();
}

void Browse::note(int serverIndex, const QString& text) const
{
    m_servers.debugLog().addNote(DebugLog::Direction::Incoming, serverIndex, text);
}
