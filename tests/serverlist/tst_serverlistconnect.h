#pragma once

// Connect gestures: activating a row, the popup menu, Connect All and Disconnect All.

#include <QObject>

class TestServerListConnect final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void activate_data();
    void activate();
    void popupItems_data();
    void popupItems();
    void connectAll_data();
    void connectAll();
    void disconnectAll();
    void popupConnectAndDisconnect();
};
