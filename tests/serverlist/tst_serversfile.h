#pragma once

// servers.dat as text: parsing, names without case, the atomic save and the server value.

#include <QObject>

class TestServersFile final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileParsing_data();
    void fileParsing();
    void fileNamesIgnoreCase();
    void fileSaveIsAtomic();
    void serverValueRoundTrip_data();
    void serverValueRoundTrip();
};
