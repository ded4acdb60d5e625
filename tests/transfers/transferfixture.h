#pragma once

// The program's client core logged in to a fake server, with its transfer lists at hand and
// short time-outs, and the helpers the transfer tests share.

#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"
#include "transfers/downloads.h"
#include "transfers/transferenvironment.h"
#include "transfers/uploads.h"

#include <QByteArray>

class TransferClient {
public:
    // Short enough that a time-out test waits well under a second.
    static constexpr int TimeoutMs = 300;

    explicit TransferClient(const Settings& settings = {});
    // Logs in to the fake (connection 0 of it is then the client's).
    bool login();
    // Listens on a free data port, as after a login acknowledgement.
    quint16 listenOnDataPort();

    // The frames of a type the client sent, waiting for the next one.
    std::optional<Frame> next(quint32 type) { return fake.waitForFrame(type); }
    // Whether no frame of that type arrived (after a round trip through the server).
    bool noMore(quint32 type);
    void fromServer(quint32 type, const QByteArray& payload) { fake.send(0, type, payload); }

    QString downloadStatus(int index) const;
    QString uploadStatus(int index) const;
    bool waitForDownloadStatus(int index, const QString& status, int timeoutMs = 5000) const;
    bool waitForUploadStatus(int index, const QString& status, int timeoutMs = 5000) const;

    QString incompleteFile(const QByteArray& name) const;
    QString downloadedFile(const QByteArray& name) const;
    // Writes a file in the client's folder "files" and shares it; returns its native path.
    QByteArray shareFile(const QByteArray& name, const QByteArray& content);

    FakeServer fake;
    Client client;
    TDownloads& downloads;
    TUploads& uploads;
    TransferEnvironment& environment;
};

// Bytes 0..n-1 of a repeating pattern, as file content.
QByteArray Pattern(qsizetype n);
QByteArray Quoted(const QByteArray& text);
// A file's bytes ("<missing>" when it cannot be read), and a file written whole.
QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);
// A file of `size` bytes that holds `bytes` at `offset` and a hole everywhere else.
bool WriteSparseFile(const QString& path, qint64 size, qint64 offset, const QByteArray& bytes);
// The 204 for a download from a peer listening on `port` of 127.0.0.1.
QByteArray Ack(const QByteArray& nick, const QByteArray& file, quint16 port);
