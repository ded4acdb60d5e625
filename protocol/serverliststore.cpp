#include "protocol/serverliststore.h"

using namespace Qt::StringLiterals;

namespace {

const QString ProtocolsSection = u"Protocols"_s;
const QString ProtocolKey = u"protocol"_s;
const QString BookmarkKey = u"bookmark"_s;

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsSectionOwnKey(const QString& key)
{
    return SameName(key, ProtocolKey) || SameName(key, BookmarkKey);
}

qsizetype IndexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (SameName(names.at(i), name))
            return i;
    }
    return -1;
}

// The last server other than `except` with this host, or null.
const ServerEntry* LastWithHost(const QList<ServerEntry>& servers, const QString& host,
                                qsizetype except = -1)
{
    const ServerEntry* found = nullptr;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        if (i != except && SameName(servers.at(i).server, host))
            found = &servers.at(i);
    }
    return found;
}

} // namespace

bool ServerListStore::isReservedSection(const QString& name)
{
    return SameName(name, ProtocolsSection);
}

// --- Loading and saving ------------------------------------------------------------------------

std::optional<ServerListStore::Contents> ServerListStore::load(const QString& path,
                                                               const QString& defaultProtocol)
{
    m_file.setPath(path);
    const bool found = m_file.load();
    // Without a file the key is written into the empty in-memory file already, so that the
    // first save (after the first change) starts the file with its protocol group.
    if (!found || !m_file.hasKey(ProtocolsSection, defaultProtocol))
        m_file.setValue(ProtocolsSection, defaultProtocol, u"1"_s);
    if (!found)
        return std::nullopt;

    Contents contents;
    const QStringList protocols = m_file.keys(ProtocolsSection);
    for (const QString& protocol : protocols) {
        bool ok = false;
        const int mark = m_file.value(ProtocolsSection, protocol).toInt(&ok);
        contents.groups.append(Group{protocol, !ok || mark != 0});
    }
    contents.networks = loadNetworks(protocols, defaultProtocol);
    return contents;
}

QList<ServerListStore::Network> ServerListStore::loadNetworks(const QStringList& protocols,
                                                              const QString& defaultProtocol)
{
    QList<Network> networks;
    const QStringList sections = m_file.sections();
    for (const QString& section : sections) {
        if (isReservedSection(section))
            continue;
        qsizetype group = IndexOfName(protocols, m_file.value(section, ProtocolKey));
        if (group < 0) {
            m_file.setValue(section, ProtocolKey, defaultProtocol);
            group = IndexOfName(protocols, defaultProtocol); // a key since load() made sure
        }
        if (!m_file.hasKey(section, BookmarkKey))
            m_file.setValue(section, BookmarkKey, u"0"_s);

        Network network{section, protocols.at(group), {}, -1};
        for (const QString& key : m_file.keys(section)) {
            if (!IsSectionOwnKey(key))
                network.servers.append(ServerEntryFromValue(key, m_file.value(section, key)));
        }
        // An unreadable bookmark reads as 0, as a missing one would.
        const int bookmark = m_file.value(section, BookmarkKey).toInt();
        if (bookmark >= 0 && bookmark < network.servers.size())
            network.bookmark = bookmark;
        networks.append(network);
    }
    return networks;
}

bool ServerListStore::save()
{
    return m_file.save();
}

QString ServerListStore::failure() const
{
    return u"The server list could not be saved to %1: %2"_s.arg(m_file.path(),
                                                                 m_file.errorString());
}

// --- Changes -----------------------------------------------------------------------------------

void ServerListStore::writeGroupChecked(const QString& protocol, bool checked)
{
    m_file.setValue(ProtocolsSection, protocol, checked ? u"1"_s : u"0"_s);
}

// The bookmark is stored as the position, among the section's server keys, of the key of the
// checked server, so that the next load checks the same server even after keys moved or merged.
void ServerListStore::writeBookmark(const Network& network)
{
    int position = -1;
    if (network.bookmark >= 0 && network.bookmark < network.servers.size()) {
        const QString& host = network.servers.at(network.bookmark).server;
        int keyPosition = 0;
        for (const QString& key : m_file.keys(network.section)) {
            if (IsSectionOwnKey(key))
                continue;
            if (SameName(key, host)) {
                position = keyPosition;
                break;
            }
            ++keyPosition;
        }
    }
    m_file.setValue(network.section, BookmarkKey, QString::number(position));
}

bool ServerListStore::writeRenamedNetwork(const QString& oldSection, const Network& network)
{
    const bool wasInFile = m_file.hasSection(oldSection);
    m_file.eraseSection(oldSection);
    if (network.servers.isEmpty())
        return wasInFile;
    for (const ServerEntry& server : network.servers)
        m_file.setValue(network.section, server.server, ServerValue(server));
    writeProtocol(network);
    writeBookmark(network);
    return true;
}

void ServerListStore::eraseNetwork(const QString& section)
{
    m_file.eraseSection(section);
}

void ServerListStore::writeAddedServer(const Network& network)
{
    writeProtocol(network);
    const ServerEntry& added = network.servers.last();
    m_file.setValue(network.section, added.server, ServerValue(added));
    writeBookmark(network);
}

void ServerListStore::writeEditedServer(const Network& network, qsizetype position,
                                        const QString& oldHost)
{
    writeProtocol(network);
    const ServerEntry& edited = network.servers.at(position);
    const QString value = ServerValue(edited);
    // The old key stays when another server of the network still has that host.
    if (!SameName(oldHost, edited.server) && LastWithHost(network.servers, oldHost, position))
        m_file.setValue(network.section, edited.server, value);
    else
        m_file.renameKey(network.section, oldHost, edited.server, value);
    writeBookmark(network);
}

void ServerListStore::writeRemovedServer(const Network& remaining, const QString& host)
{
    // Another server of the network with the same host keeps the key, holding its own values.
    if (const ServerEntry* other = LastWithHost(remaining.servers, host))
        m_file.setValue(remaining.section, host, ServerValue(*other));
    else
        m_file.removeKey(remaining.section, host);
    if (m_file.hasSection(remaining.section))
        writeBookmark(remaining);
}

void ServerListStore::writeProtocol(const Network& network)
{
    m_file.setValue(network.section, ProtocolKey, network.protocol);
}
