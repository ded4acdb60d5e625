#pragma once

// The command-line binding: the program named by the `winamp` setting, started once per
// operation with the arguments its own command line understands. Known programs (by file
// name): audacious (play, enqueue and the five transport commands), vlc and cvlc (play and
// enqueue into the running instance), mpv (play). Any other program gets the file as its one
// argument; a setting that holds "%f" is a whole command line, split like a shell would, with
// "%f" standing for the file.
//
// What a program cannot do from its command line (volume and balance always; the transport
// buttons for all but audacious; adding for mpv and unknown programs, which play instead) is
// said once through the notice callback, never pretended.

#include "player/mediaplayer.h"

#include <QStringList>
#include <functional>

class CommandLinePlayer final : public MediaPlayer {
public:
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    using Notify = std::function<void(const QString& text)>;

    // The arguments for each operation; "%f" stands for the file. An empty list: not offered.
    struct Profile {
        QStringList play;
        QStringList add;
        QStringList playCommand;
        QStringList pause;
        QStringList stop;
        QStringList previous;
        QStringList next;
    };

    // `setting`: the `winamp` value. `launch` defaults to a detached process.
    CommandLinePlayer(const QString& setting, Launcher launch = {}, Notify notify = {});

    // The program and profile a setting stands for (the program as given, not searched).
    static QString ProgramOf(const QString& setting);
    static Profile ProfileOf(const QString& setting);

    QString description() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Previous() override;
    void Next() override;
    void SetVolume(int volume) override;
    void SetPanning(int panning) override;
    void PlayFile(const QString& path) override;
    void AddFile(const QString& path) override;

private:
    void run(const QStringList& arguments, const QString& path, const QString& what);

    QString m_program;
    Profile m_profile;
    Launcher m_launch;
    Notify m_notify;
};
