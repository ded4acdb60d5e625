#pragma once

// The program's object graph: the feature modules in their start-up order, and above them the
// few rules that span features (which main page comes forward, the status-bar feeds). main()
// makes one for the window; tests and benchmarks make their own over a temporary start
// directory, so that they run the graph the program runs.
//
// Start-up: the connection module (Tavolin.ini, servers.dat, the registry, dispatcher and
// login), the sharing module (shared.dat, the upload after login, the scanner), the transfers
// module (the "Incomplete" and download folders, the data-port listener, not listening), the
// chat module, then the main window's view state and the feeds of the status-bar panels, the
// player module (the Shares page's media player control) and the settings dialog's rules.
//
// Shutdown: each module added its steps to the connection module's shutdown sequence; the
// order is: Freeze (uptime clock, Shares view totals), SaveSettings (Tavolin.ini, downloads.dat),
// StopWork (scan, share uploads), Disconnect (every server, every record), Release (data
// port). The objects stay until the core is destroyed, in the reverse of their creation.

#include "chat/channellines.h"
#include "player/playermodule.h"
#include "protocol/uptimeclock.h"

#include <QString>
#include <memory>

class ChatModule;
class ConnectionModule;
class MainViewState;
class PlayerModule;
class SettingsController;
class SearchModule;
class SharingModule;
class TransfersModule;
class UserPrompts;

struct CoreOptions {
    // Home of every file the program keeps; made absolute.
    QString startDirectory;
    // The debug panel's frame lists are kept (the "/debug" argument).
    bool debug = false;
    // The clock of the uptime and throughput figures, and of the chat lines; tests pass
    // their own.
    UptimeClock::Now now = &QDateTime::currentDateTime;
    ChatClock chatClock = &QTime::currentTime;
    // How the media player is found and started; tests pass their own.
    PlayerOptions player;
};

class ClientCore final {
public:
    ClientCore(const CoreOptions& options, UserPrompts& prompts);
    ~ClientCore();
    Q_DISABLE_COPY_MOVE(ClientCore)

    ConnectionModule& connection() const { return *m_connection; }
    SharingModule& sharing() const { return *m_sharing; }
    SearchModule& search() const { return *m_search; }
    TransfersModule& transfers() const { return *m_transfers; }
    ChatModule& chat() const { return *m_chat; }
    MainViewState& viewState() const { return *m_viewState; }
    PlayerModule& player() const { return *m_player; }
    SettingsController& settings() const { return *m_settings; }

    QString startDirectory() const;
    UserPrompts& prompts() const { return m_prompts; }

    // "Do you really want to close Tavolin?"; false keeps everything running.
    bool confirmClose();
    // Runs the shutdown sequence once.
    void shutdown();
    bool isShutDown() const;

private:
    void wireViewState();
    void wireStatusFeeds();
    void wirePlayerAndSettings();
    void wireBrowse();

    UserPrompts& m_prompts;
    std::unique_ptr<ConnectionModule> m_connection;
    std::unique_ptr<SharingModule> m_sharing;
    std::unique_ptr<SearchModule> m_search;
    std::unique_ptr<TransfersModule> m_transfers;
    std::unique_ptr<ChatModule> m_chat;
    std::unique_ptr<MainViewState> m_viewState;
    std::unique_ptr<PlayerModule> m_player;
    std::unique_ptr<SettingsController> m_settings;
};
