#pragma once

// The server list as servers.dat holds it: the translation between the file and the rows of
// ServerListModel.
//
// [Protocols] holds one key per protocol group, its value the group's check mark (1 or 0).
// Every other section is a network: its name is the network's name ("" for "Not affiliated"),
// "protocol" names its group, "bookmark" is the position of its checked server among the
// section's server keys, and every other key is a server (host=port nickname password).
//
// The store writes only what the model tells it; the model owns the rows and calls the store
// with a description of the network it changed. Nothing reaches the disk before save().

#include "protocol/serverentry.h"
#include "protocol/serversfile.h"

#include <QList>
#include <QString>
#include <optional>

class ServerListStore final {
public:
    // A protocol group: its name and its check mark (takes part in Connect All).
    struct Group {
        QString protocol;
        bool checked = true;
    };

    // A network: its section, the protocol of the group it sits under, its servers in display
    // order, and the position in servers of its checked server (-1 when none is checked).
    struct Network {
        QString section;
        QString protocol;
        QList<ServerEntry> servers;
        int bookmark = -1;
    };

    // What a load found. A network's protocol is spelled as its group's. Networks come in file
    // order, which is the order in which their servers take indexes.
    struct Contents {
        QList<Group> groups;
        QList<Network> networks;
    };

    // Reads servers.dat at path and corrects it in memory: the default protocol gets a
    // checked key in [Protocols] when missing, a network with a missing or unknown protocol
    // moves to the default one, and a missing bookmark becomes 0. Returns nothing when there
    // is no file; the in-memory file then holds the default protocol's key, so that the first
    // save starts the file with its group.
    std::optional<Contents> load(const QString& path, const QString& defaultProtocol);
    // Writes the whole file. On failure the old file stays and failure() says why.
    bool save();
    QString failure() const;
    const ServersFile& file() const { return m_file; }

    // "Protocols" names the groups' own section; no network may take it.
    static bool isReservedSection(const QString& name);

    // --- Changes, each written into the in-memory file ---
    void writeGroupChecked(const QString& protocol, bool checked);
    // A network now holds this server as its bookmark (or none).
    void writeBookmark(const Network& network);
    // The network was renamed from oldSection to network.section. Returns whether the file
    // changed: a network without servers stays out of the file.
    bool writeRenamedNetwork(const QString& oldSection, const Network& network);
    void eraseNetwork(const QString& section);
    // The last of network.servers was just added.
    void writeAddedServer(const Network& network);
    // network.servers[position] was edited; its host was oldHost.
    void writeEditedServer(const Network& network, qsizetype position, const QString& oldHost);
    // A server with this host was removed; remaining holds the network's other servers.
    void writeRemovedServer(const Network& remaining, const QString& host);

private:
    void writeProtocol(const Network& network);
    QList<Network> loadNetworks(const QStringList& protocols, const QString& defaultProtocol);

    ServersFile m_file;
};
