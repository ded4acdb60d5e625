#pragma once

// The program's client core logged in to a fake server, with its transfer lists at hand,
// short time-outs and no automatic retry (RetryOn turns it on), and the helpers the transfer
// tests share.

#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"
#include "transfers/downloads.h"
#include "transfers/transferenvironment.h"
#include "transfers/uploads.h"

#include <QByteArray>

class TransferClient {
public:
    // The setting that lets failed downloads be retried by themselves.
    static inline const Settings RetryOn{
        {QStringLiteral("retry_failed_downloads"), QStringLiteral("1")}};

    // Short enough that a time-out test waits well under a second.
    static constexpr int TimeoutMs = 300;

    explicit TransferClient(const Settings& settings = {});
    // A restart: the core is built over a start directory and logs in to a fake server that
    // the test keeps across the clients it builds.
    TransferClient(FakeServer& server, const QString& startDirectory,
                   const Settings& settings = {});
    // Logs in to the fake (its newest connection is then the client's).
    bool login();
    // Listens on a free data port, as after a login acknowledgement.
    quint16 listenOnDataPort();

    // The frames of a type the client sent, waiting for the next one.
    std::optional<Frame> next(quint32 type) { return fake.waitForFrame(type); }
    // Whether no frame of that type arrived (after a round trip through the server).
    bool noMore(quint32 type);
    void fromServer(quint32 type, const QByteArray& payload)
    {
        fake.send(connection, type, payload);
    }

    QString downloadStatus(int index) const;
    QString uploadStatus(int index) const;
    bool waitForDownloadStatus(int index, const QString& status, int timeoutMs = 5000) const;
    bool waitForUploadStatus(int index, const QString& status, int timeoutMs = 5000) const;

    QString incompleteFile(const QByteArray& name) const;
    QString downloadedFile(const QByteArray& name) const;
    // Writes a file in the client's folder "files" and shares it; returns its native path.
    QByteArray shareFile(const QByteArray& name, const QByteArray& content);

private:
    std::unique_ptr<FakeServer> m_ownFake;

public:
    FakeServer& fake;
    // The fake's number of the client's connection.
    int connection = 0;
    Client client;
    TDownloads& downloads;
    TUploads& uploads;
    TransferEnvironment& environment;
};

// A file's bytes ("<missing>" when it cannot be read), and writing them.
QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);
// Bytes 0..n-1 of a repeating pattern, as file content.
QByteArray Pattern(qsizetype n);
QByteArray Quoted(const QByteArray& text);
// A file of `size` bytes that holds `bytes` at `offset` and a hole everywhere else.
bool WriteSparseFile(const QString& path, qint64 size, qint64 offset, const QByteArray& bytes);
// The 204 for a download from a peer listening on 127.0.0.1 at `port`.
QByteArray Ack(const QByteArray& nick, const QByteArray& file, quint16 port);
