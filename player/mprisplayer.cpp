/*
 * Drives a player over D-Bus through the MPRIS2 interfaces of one service name. Every operation
 * goes through call, which sends an asynchronous method call and turns an error reply into a
 * notice. The reply's watcher is parented to this object and deleted after it finishes. AddFile
 * first settles where the track goes, either vlc's append position or after the last entry of the
 * TrackList Tracks property, and then calls AddTrack. FindService is the one blocking call, used
 * to pick the service before an instance exists.
 */
#include "player/mprisplayer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

MprisPlayer::MprisPlayer(const QDBusConnection& bus, const QString& service, Notify notify,
                         QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
    , m_notify(std::move(notify))
{
}

QString MprisPlayer::FindService(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return {};
    QDBusMessage listNames =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"ListNames"_s);
    // Blocks for at most LookupTimeoutMs. An error reply or a time-out gives an empty name, which
    // means no player.
    const QDBusMessage reply = bus.call(listNames, QDBus::Block, LookupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    QStringList names = reply.arguments().value(0).toStringList();
    names.removeIf(
        [](const QString& name) { return !name.startsWith(QLatin1StringView(ServicePrefix)); });
    // Sorting keeps the choice stable when several players run: a name ending in "audacious" wins
    // over one ending in "vlc".
    std::sort(names.begin(), names.end());
    return names.value(0);
}

QString MprisPlayer::description() const
{
    // Drops the prefix, so "org.mpris.MediaPlayer2.vlc" gives "vlc".
    return m_service.mid(int(qstrlen(ServicePrefix)));
}

void MprisPlayer::Play()
{
    call(QLatin1StringView(PlayerInterface), u"Play"_s, {}, u"play"_s);
}

void MprisPlayer::Pause()
{
    call(QLatin1StringView(PlayerInterface), u"Pause"_s, {}, u"pause"_s);
}

void MprisPlayer::Stop()
{
    call(QLatin1StringView(PlayerInterface), u"Stop"_s, {}, u"stop"_s);
}

void MprisPlayer::Previous()
{
    call(QLatin1StringView(PlayerInterface), u"Previous"_s, {}, u"go to the previous track"_s);
}

void MprisPlayer::Next()
{
    call(QLatin1StringView(PlayerInterface), u"Next"_s, {}, u"go to the next track"_s);
}

void MprisPlayer::SetVolume(int volume)
{
    // The value is clamped to 0..255 and then scaled to 0..1, so 128 gives about 0.502 and 300
    // gives 1.0.
    const double level = std::clamp(volume, 0, 255) / 255.0;
    call(
        u"org.freedesktop.DBus.Properties"_s, u"Set"_s,
        {QLatin1StringView(PlayerInterface), u"Volume"_s, QVariant::fromValue(QDBusVariant(level))},
        u"change the volume"_s);
}

void MprisPlayer::SetPanning(int)
{
    // MPRIS has no balance; the bar's tip says so.
}

void MprisPlayer::PlayFile(const QString& path)
{
    call(QLatin1StringView(PlayerInterface), u"OpenUri"_s,
         {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}, u"open the files"_s);
}

void MprisPlayer::AddFile(const QString& path)
{
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (offersAppend()) {
        addTrackAfter(uri, QLatin1StringView(VlcAppend));
        return;
    }
    QDBusMessage getTracks = QDBusMessage::createMethodCall(
        m_service, QLatin1StringView(ObjectPath), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    getTracks.setArguments({QLatin1StringView(TrackListInterface), u"Tracks"_s});
    // The track list is also read asynchronously. The URI is captured by value because the lambda
    // runs after AddFile has returned.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getTracks), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, uri](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isError()) {
                    if (m_notify) {
                        m_notify(description() + u" could not add to its playlist: "_s +
                                 reply.error().message());
                    }
                    return;
                }
                const auto tracks = qdbus_cast<QList<QDBusObjectPath>>(reply.value().variant());
                // With no tracks there is no last one to follow, so NoTrack is passed.
                addTrackAfter(uri,
                              tracks.isEmpty() ? QLatin1StringView(NoTrack) : tracks.last().path());
            });
}

void MprisPlayer::addTrackAfter(const QString& uri, const QString& afterTrack)
{
    call(QLatin1StringView(TrackListInterface), u"AddTrack"_s,
         {uri, QVariant::fromValue(QDBusObjectPath(afterTrack)), false}, u"add to its playlist"_s);
}

bool MprisPlayer::offersAppend() const
{
    // vlc, also with an instance suffix ("vlc.instance42").
    const QString name = description();
    return name == u"vlc" || name.startsWith(u"vlc."_s);
}

void MprisPlayer::call(const QString& interface, const QString& method,
                       const QVariantList& arguments, const QString& failureText)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_service, QLatin1StringView(ObjectPath), interface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, failureText](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // A successful reply, or one with no callback to report to, ends quietly; only an
                // error reply produces a notice.
                if (!finished->isError() || !m_notify)
                    return;
                m_notify(description() + u" could not "_s + failureText + u": "_s +
                         finished->error().message());
            });
}
