#pragma once

// Browsing: the files one user shares, asked for with 211 and answered with one 212 per file
// and a 213 at the end. Each connection that has a server page has one browse list
// (BrowseModel); the client core opens it with the page and closes it with the page. A 212 or
// 213 of a connection without a list changes nothing.
//
// Every 212 of a connection goes into its list, whoever it names: a new browse on the same
// connection empties the list, and answers still arriving for the earlier one join the new one.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class BrowseModel;
class IconCache;
class MessageDispatcher;
class TServers;
struct DownloadRequest;
struct MessageInput;

class Browse final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Browse)

public:
    Browse(TServers& servers, MessageDispatcher& dispatcher, IconCache& icons,
           QObject* parent = nullptr);
    ~Browse() override;

    // Who takes the downloads of every list's rows.
    void setDownloader(std::function<void(const DownloadRequest&)> downloader)
    {
        m_downloader = std::move(downloader);
    }

    // The list of a connection; null while it has none.
    BrowseModel* view(int serverIndex) const { return m_views.value(serverIndex); }
    // Made with the connection's server page and gone with it.
    BrowseModel* OpenView(int serverIndex);
    void CloseView(int serverIndex);

    // Empties the connection's list and asks the server (211) for the user's files. The
    // nickname is the user's wire bytes, as the server named them: a nick that is not UTF-8
    // must go back exactly as it came.
    void BrowseUser(int serverIndex, const QByteArray& wireNickname);
    // The user went away or left the hotlist: the list empties when it shows exactly this
    // user's files.
    void ResetIfShowing(int serverIndex, const QString& nickname);

Q_SIGNALS:
    // The first file of a browse arrived: the connection's "Hotlist" page comes forward.
    void browseTabWanted(int serverIndex);

private:
    void onFile(int serverIndex, const MessageInput& input); // 212
    void onEnd(int serverIndex);                             // 213
    void note(int serverIndex, const QString& text) const;

    TServers& m_servers;
    IconCache& m_icons;
    QHash<int, BrowseModel*> m_views;
    std::function<void(const DownloadRequest&)> m_downloader;
};
