#pragma once

// The MPRIS2 binding: a media player on the D-Bus session bus under a name that starts with
// "org.mpris.MediaPlayer2.". Transport commands are methods of org.mpris.MediaPlayer2.Player,
// the volume is its Volume property (0..1, from the 0..255 of the interface), PlayFile is
// OpenUri and AddFile the track list's AddTrack, which not every player offers: its refusal is
// said through the notice callback. MPRIS has no balance, so SetPanning does nothing.
//
// AddTrack inserts after a track it is given, and at the start when given none, so AddFile
// first reads the track list and adds after its last track. vlc's list of tracks stays as it
// was when playback started, which would put a second addition before the first; vlc offers
// an explicit append instead, which is used for it.
//
// Every call is sent without waiting for the answer, so a player that hangs never holds up the
// program; an error answer becomes a notice.

#include "player/mediaplayer.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>
#include <functional>

class MprisPlayer final : public QObject, public MediaPlayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisPlayer)

public:
    static constexpr const char* ServicePrefix = "org.mpris.MediaPlayer2.";
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* TrackListInterface = "org.mpris.MediaPlayer2.TrackList";
    // AddTrack's "after this track": none, which puts the track at the start of an empty list.
    static constexpr const char* NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // vlc's own AddTrack position: at the end.
    static constexpr const char* VlcAppend = "/org/mpris/MediaPlayer2/TrackList/Append";
    // How long looking for a player on the bus may take.
    static constexpr int LookupTimeoutMs = 1000;

    using Notify = std::function<void(const QString& text)>;

    MprisPlayer(const QDBusConnection& bus, const QString& service, Notify notify = {},
                QObject* parent = nullptr);

    // The first MPRIS player on the bus (names in sorted order), empty when there is none or
    // the bus cannot be reached.
    static QString FindService(const QDBusConnection& bus);

    QString service() const { return m_service; }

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
    void addTrackAfter(const QString& uri, const QString& afterTrack);
    bool offersAppend() const;
    void call(const QString& interface, const QString& method, const QVariantList& arguments,
              const QString& failureText);

    QDBusConnection m_bus;
    QString m_service;
    Notify m_notify;
};
