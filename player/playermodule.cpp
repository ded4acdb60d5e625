/*
 * Front end of the player controls. Each control asks player() for a binding, chosen anew at each
 * use from the MPRIS lookup and the current winamp setting, and forwards to it. Bindings are
 * cached and rebuilt only when the chosen MPRIS service or the setting text changes. File actions
 * first write the playlist file and then hand its path to the binding. Notices from here and from
 * the bindings pass through say, which drops a text equal to the previous one.
 */
#include "player/playermodule.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "config/userprompts.h"
#include "player/mprisplayer.h"
#include "player/playerscale.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace PlayerBinding {

Kind Choose(const QString& mprisService, const QString& winampSetting)
{
    if (!mprisService.isEmpty())
        return Kind::Mpris;
    // A setting of only blanks counts as empty, so it never selects a command-line binding without
    // a program.
    if (!winampSetting.trimmed().isEmpty())
        return Kind::CommandLine;
    return Kind::None;
}

} // namespace PlayerBinding

PlayerModule::PlayerModule(ConfigStore& config, UserPrompts& prompts, const QString& startDirectory,
                           PlayerOptions options)
    : m_config(config)
    , m_prompts(prompts)
    , m_playlistPath(QDir(startDirectory).filePath(QLatin1StringView(PlaylistFileName)))
    , m_options(std::move(options))
{
    if (!m_options.findMprisService)
        m_options.findMprisService = [this] { return MprisPlayer::FindService(bus()); };
}

QDBusConnection PlayerModule::bus()
{
    // Reached only when a player control is used, so that a program that never plays never
    // talks to the bus.
    if (!m_options.bus)
        m_options.bus = QDBusConnection::sessionBus();
    return *m_options.bus;
}

PlayerModule::~PlayerModule() = default;

MediaPlayer* PlayerModule::player()
{
    const QString service = m_options.findMprisService();
    const QString setting = m_config.ReadString(ConfigKey::Winamp, ConfigDefault::Winamp);
    const auto notify = [this](const QString& text) { say(text); };
    switch (PlayerBinding::Choose(service, setting)) {
    case PlayerBinding::Kind::Mpris:
        // A cached MPRIS binding is reused while the service name is unchanged; another name
        // replaces it.
        if (!m_mpris || m_mpris->service() != service)
            m_mpris = std::make_unique<MprisPlayer>(bus(), service, notify);
        return m_mpris.get();
    case PlayerBinding::Kind::CommandLine:
        // The raw setting text is compared, so any edit to it, even to its blanks, builds a new
        // command-line binding.
        if (!m_commandLine || m_commandLineSetting != setting) {
            m_commandLine = std::make_unique<CommandLinePlayer>(setting, m_options.launch, notify);
            m_commandLineSetting = setting;
        }
        return m_commandLine.get();
    case PlayerBinding::Kind::None:
        break;
    }
    say(u"No media player: start one that offers MPRIS, or choose a player program in the "
        "settings."_s);
    return nullptr;
}

void PlayerModule::Play()
{
    if (MediaPlayer* target = player())
        target->Play();
}

void PlayerModule::Pause()
{
    if (MediaPlayer* target = player())
        target->Pause();
}

void PlayerModule::Stop()
{
    if (MediaPlayer* target = player())
        target->Stop();
}

void PlayerModule::Previous()
{
    if (MediaPlayer* target = player())
        target->Previous();
}

void PlayerModule::Next()
{
    if (MediaPlayer* target = player())
        target->Next();
}

void PlayerModule::setVolumePosition(int position)
{
    if (MediaPlayer* target = player())
        target->SetVolume(PlayerScale::VolumeFromPosition(position));
}

void PlayerModule::setBalancePosition(int position)
{
    if (MediaPlayer* target = player())
        target->SetPanning(PlayerScale::PanningFromPosition(position));
}

void PlayerModule::PlayFiles(const QStringList& paths)
{
    handFiles(paths, FileAction::Play);
}

void PlayerModule::AddFiles(const QStringList& paths)
{
    handFiles(paths, FileAction::Add);
}

void PlayerModule::handFiles(const QStringList& paths, FileAction action)
{
    if (paths.isEmpty()) {
        Play();
        return;
    }
    // The playlist is written before the binding is chosen, so with no player the file is still
    // rewritten and only the notice follows.
    if (!writePlaylist(paths))
        return;
    MediaPlayer* target = player();
    if (!target)
        return;
    if (action == FileAction::Play)
        target->PlayFile(m_playlistPath);
    else
        target->AddFile(m_playlistPath);
}

bool PlayerModule::writePlaylist(const QStringList& paths)
{
    // QSaveFile writes to a temporary file and replaces the playlist only at commit. If open,
    // write or commit fails, the previous playlist stays.
    QSaveFile file(m_playlistPath);
    QByteArray text;
    for (const QString& path : paths) {
        // A path with a line break would split into two entries; such a file cannot be named
        // in a playlist.
        if (path.contains(u'\n') || path.contains(u'\r'))
            continue;
        text += path.toUtf8() + '\n';
    }
    // A short write also counts as failure. If every path was skipped, the playlist is written
    // empty.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        m_prompts.warning(u"Could not write the playlist "_s +
                          QDir::toNativeSeparators(m_playlistPath) + u": "_s + file.errorString());
        return false;
    }
    return true;
}

void PlayerModule::say(const QString& text)
{
    // For example, pressing Play twice with no player shows the notice once; any other notice in
    // between lets it show again.
    if (text == m_lastNotice)
        return;
    m_lastNotice = text;
    Q_EMIT notice(text);
}
