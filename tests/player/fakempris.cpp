/*
 * Implements the fake MPRIS2 player. FakeMpris opens a session-bus connection named after its
 * service and creates the player adaptor, plus the track-list adaptor when asked, as its children.
 * It then exports itself at the MPRIS object path and claims the service name. Both adaptors write
 * into the public fields of their FakeMpris, appending each call to calls as one line, so a test
 * reads everything sent from that one object.
 */
#include "tests/player/fakempris.h"

using namespace Qt::StringLiterals;

FakeMpris::FakeMpris(const QString& service, bool withTrackList)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-"_s + service))
    , m_service(service)
{
    new FakeMprisPlayerAdaptor(this);
    if (withTrackList)
        new FakeMprisTrackListAdaptor(this);
    // The && chain stops at the first failure, so nothing further is registered once the
    // connection or the object path fails; isRegistered reports the outcome.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(u"/org/mpris/MediaPlayer2"_s, this) &&
                   m_bus.registerService(service);
}

FakeMpris::~FakeMpris()
{
    m_bus.unregisterService(m_service);
    m_bus.unregisterObject(u"/org/mpris/MediaPlayer2"_s);
    // The connection is closed under the same name the constructor opened it with.
    QDBusConnection::disconnectFromBus(u"fake-"_s + m_service);
}

FakeMprisPlayerAdaptor::FakeMprisPlayerAdaptor(FakeMpris* player)
    : QDBusAbstractAdaptor(player)
    , m_player(player)
{
}

void FakeMprisPlayerAdaptor::setVolume(double level)
{
    m_player->volume = level;
    // Four fixed decimals make the recorded line exact to compare; for example, 128/255 is
    // recorded as "Volume 0.5020".
    m_player->calls.append(u"Volume "_s + QString::number(level, 'f', 4));
}

FakeMprisTrackListAdaptor::FakeMprisTrackListAdaptor(FakeMpris* player)
    : QDBusAbstractAdaptor(player)
    , m_player(player)
{
}

void FakeMprisTrackListAdaptor::AddTrack(const QString& uri, const QDBusObjectPath& after,
                                         bool setAsCurrent)
{
    m_player->calls.append(u"AddTrack "_s + uri + u' ' + after.path() + u' ' +
                           (setAsCurrent ? u"true"_s : u"false"_s));
    // Numbering uses the list's size plus one before the append, so the first added track becomes
    // .../track/1.
    m_player->tracks.append(QDBusObjectPath(u"/org/tavolin/fake/track/"_s +
                                            QString::number(m_player->tracks.size() + 1)));
}
