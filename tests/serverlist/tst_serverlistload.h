#pragma once

// Loading servers.dat into the list, with its corrections, and saving it.

#include <QObject>

class TestServerListLoad final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadExample();
    void loadCorrects_data();
    void loadCorrects();
    void loadHostileFile_data();
    void loadHostileFile();
    void loadWithoutFile();
    void failedSaveIsReported();
};
