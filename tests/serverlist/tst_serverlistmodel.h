#pragma once

// The list as an item model: its contract, roles and header, and the accessors by server index.

#include <QObject>

class TestServerListModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelContract();
    void rolesAndHeader();
    void accessorsByIndex();
};
