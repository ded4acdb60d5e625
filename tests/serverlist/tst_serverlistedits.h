#pragma once

// Editing the list: adding, renaming and removing networks and servers.

#include <QObject>

class TestServerListEdits final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Networks
    void addNetwork_data();
    void addNetwork();
    void editNetwork();
    void editNetworkRefusals_data();
    void editNetworkRefusals();
    void removeNetwork();

    // Servers
    void addServer();
    void addServerDuplicates();
    void addServerRefusals_data();
    void addServerRefusals();
    void editServer();
    void removeServer();
    void newServerIndex_data();
    void newServerIndex();
};
