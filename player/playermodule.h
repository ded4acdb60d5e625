#pragma once

// The player module: the Shares page's remote control for an external media player. It picks
// the binding (PlayerBinding, below), keeps the playlist file "winamp.m3u" in the start
// directory and turns the volume and balance bars' positions into the player's numbers.
//
// The binding is chosen at each use, so a player started later, or a player program changed in
// the settings, is used at once. With no player at all that is said once through notice()
// (the status bar shows it), never silently ignored.
//
// The playlist file stays until the next Play or "Add to Playlist" writes it again: the player
// reads it after it has started, which may be well after the program handed it over.
//
// No shutdown step: the module holds no connection and nothing to flush.

#include "player/commandlineplayer.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ConfigStore;
class MediaPlayer;
class MprisPlayer;
class UserPrompts;

namespace PlayerBinding {
enum class Kind { None, Mpris, CommandLine };
// The one place the choice is made: an MPRIS player on the session bus first, else the program
// of the `winamp` setting, else none.
Kind Choose(const QString& mprisService, const QString& winampSetting);
} // namespace PlayerBinding

struct PlayerOptions {
    // The MPRIS player to drive (empty: none). Default: the first one on the session bus.
    std::function<QString()> findMprisService;
    // The bus the MPRIS binding talks over. Default: the session bus.
    std::optional<QDBusConnection> bus;
    // Starts the player program. Default: a detached process.
    CommandLinePlayer::Launcher launch;
};

class PlayerModule final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerModule)

public:
    static constexpr const char* PlaylistFileName = "winamp.m3u";

    PlayerModule(ConfigStore& config, UserPrompts& prompts, const QString& startDirectory,
                 PlayerOptions options = {});
    ~PlayerModule() override;

    QString playlistPath() const { return m_playlistPath; }
    // The binding for this use; nullptr (and a notice) when there is no player.
    MediaPlayer* player();

    void Play();
    void Pause();
    void Stop();
    void Previous();
    void Next();
    // The bars' positions: volume 0..100, balance 0..200.
    void setVolumePosition(int position);
    void setBalancePosition(int position);
    // Writes the playlist with these full paths, in order, and has the player play it or add
    // it to its playlist. No path: Play. A playlist that cannot be written is reported and
    // nothing is started.
    void PlayFiles(const QStringList& paths);
    void AddFiles(const QStringList& paths);

Q_SIGNALS:
    // A text for the status bar; the same text is not repeated back to back.
    void notice(const QString& text);

private:
    enum class FileAction { Play, Add };
    void handFiles(const QStringList& paths, FileAction action);
    bool writePlaylist(const QStringList& paths);
    void say(const QString& text);
    QDBusConnection bus();

    ConfigStore& m_config;
    UserPrompts& m_prompts;
    const QString m_playlistPath;
    PlayerOptions m_options;
    std::unique_ptr<MprisPlayer> m_mpris;
    std::unique_ptr<CommandLinePlayer> m_commandLine;
    QString m_commandLineSetting;
    QString m_lastNotice;
};
