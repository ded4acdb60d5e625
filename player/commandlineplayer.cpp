/*
 * Drives an external player by starting its program once per operation, with arguments taken from
 * a Profile. The setting yields both the program and the profile. A setting holding the file
 * placeholder is split as a command line; otherwise the program's file name selects a built-in
 * profile. Each operation hands its argument list to run, which fills in the file and launches. It
 * reports through the notice callback when the list is empty or the launch fails.
 */
#include "player/commandlineplayer.h"

#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

const QString FilePlaceholder = u"%f"_s;

bool IsTemplate(const QString& setting)
{
    return setting.contains(FilePlaceholder);
}

} // namespace

CommandLinePlayer::CommandLinePlayer(const QString& setting, Launcher launch, Notify notify)
    : m_program(ProgramOf(setting))
    , m_profile(ProfileOf(setting))
    , m_launch(std::move(launch))
    , m_notify(std::move(notify))
{
    if (!m_launch) {
        // Without a supplied launcher the program is started detached, so this process never waits
        // for it.
        m_launch = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

QString CommandLinePlayer::ProgramOf(const QString& setting)
{
    // A plain setting is the whole program path, trimmed but not split, so a path with spaces
    // stays one program. In a template the first word is the program: "mpv --no-video %f" gives
    // "mpv".
    if (!IsTemplate(setting))
        return setting.trimmed();
    return QProcess::splitCommand(setting).value(0);
}

CommandLinePlayer::Profile CommandLinePlayer::ProfileOf(const QString& setting)
{
    if (IsTemplate(setting)) {
        Profile profile;
        // Template words after the program become the play arguments. Every other list stays
        // empty, so adding falls back to playing and the transport commands are reported as not
        // offered.
        profile.play = QProcess::splitCommand(setting).mid(1);
        return profile;
    }
    // Matching uses the lowercased file name only, so "/usr/bin/VLC" matches "vlc".
    const QString name = QFileInfo(ProgramOf(setting)).fileName().toLower();
    if (name == u"audacious") {
        // The lists follow Profile's field order: play, add, playCommand, pause, stop, previous,
        // next.
        return {{FilePlaceholder}, {u"-e"_s, FilePlaceholder},
                {u"-p"_s},         {u"-u"_s},
                {u"-s"_s},         {u"-r"_s},
                {u"-f"_s}};
    }
    if (name == u"vlc" || name == u"cvlc") {
        return {{u"--one-instance"_s, FilePlaceholder},
                {u"--one-instance"_s, u"--playlist-enqueue"_s, FilePlaceholder},
                {},
                {},
                {},
                {},
                {}};
    }
    if (name == u"mpv")
        return {{u"--player-operation-mode=pseudo-gui"_s, u"--"_s, FilePlaceholder},
                {},
                {},
                {},
                {},
                {},
                {}};
    return {{FilePlaceholder}, {}, {}, {}, {}, {}, {}};
}

QString CommandLinePlayer::description() const
{
    return QFileInfo(m_program).fileName();
}

void CommandLinePlayer::Play()
{
    // playCommand is the transport Play without a file; play is used only when a file is given.
    run(m_profile.playCommand, {}, u"play"_s);
}

void CommandLinePlayer::Pause()
{
    run(m_profile.pause, {}, u"pause"_s);
}

void CommandLinePlayer::Stop()
{
    run(m_profile.stop, {}, u"stop"_s);
}

void CommandLinePlayer::Previous()
{
    run(m_profile.previous, {}, u"go to the previous track"_s);
}

void CommandLinePlayer::Next()
{
    run(m_profile.next, {}, u"go to the next track"_s);
}

void CommandLinePlayer::SetVolume(int)
{
    run({}, {}, u"change the volume"_s);
}

void CommandLinePlayer::SetPanning(int)
{
    run({}, {}, u"change the balance"_s);
}

void CommandLinePlayer::PlayFile(const QString& path)
{
    run(m_profile.play, path, u"play files"_s);
}

void CommandLinePlayer::AddFile(const QString& path)
{
    if (!m_profile.add.isEmpty()) {
        run(m_profile.add, path, u"add to its playlist"_s);
        return;
    }
    if (m_notify) {
        m_notify(description() + u" cannot add to its playlist from the command line; the files "
                                 "are played instead."_s);
    }
    run(m_profile.play, path, u"play files"_s);
}

void CommandLinePlayer::run(const QStringList& arguments, const QString& path, const QString& what)
{
    if (arguments.isEmpty()) {
        if (m_notify) {
            m_notify(description() + u" cannot "_s + what +
                     u" from the command line; a player with MPRIS support can."_s);
        }
        return;
    }
    QStringList filled = arguments;
    // Each "%f" is replaced by the path. Transport lists hold no placeholder, so their empty path
    // changes nothing.
    for (QString& argument : filled)
        argument.replace(FilePlaceholder, path);
    if (!m_launch(m_program, filled) && m_notify)
        m_notify(u"Could not start the media player "_s + m_program);
}
