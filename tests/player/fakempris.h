#pragma once

// A media player on the D-Bus session bus that offers the MPRIS2 player interface (and, when
// asked, the track list) and records what it is told, as "Method" or "Method argument".

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

class FakeMpris final : public QObject {
    Q_OBJECT

public:
    // Registers `service` on a connection of its own; check isRegistered().
    FakeMpris(const QString& service, bool withTrackList);
    ~FakeMpris() override;

    bool isRegistered() const { return m_registered; }
    QStringList calls;
    double volume = 1.0;
    // The track list's tracks; AddTrack appends "/org/tavolin/fake/track/N".
    QList<QDBusObjectPath> tracks;

private:
    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
};

class FakeMprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(double Volume READ volume WRITE setVolume)

public:
    explicit FakeMprisPlayerAdaptor(FakeMpris* player);
    double volume() const { return m_player->volume; }
    void setVolume(double level);

public Q_SLOTS:
    void Play() { m_player->calls.append(QStringLiteral("Play")); }
    void Pause() { m_player->calls.append(QStringLiteral("Pause")); }
    void Stop() { m_player->calls.append(QStringLiteral("Stop")); }
    void Previous() { m_player->calls.append(QStringLiteral("Previous")); }
    void Next() { m_player->calls.append(QStringLiteral("Next")); }
    void OpenUri(const QString& uri) { m_player->calls.append(QStringLiteral("OpenUri ") + uri); }

private:
    FakeMpris* m_player;
};

class FakeMprisTrackListAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ tracks)

public:
    explicit FakeMprisTrackListAdaptor(FakeMpris* player);
    QList<QDBusObjectPath> tracks() const { return m_player->tracks; }

public Q_SLOTS:
    void AddTrack(const QString& uri, const QDBusObjectPath& after, bool setAsCurrent);

private:
    FakeMpris* m_player;
};
