#pragma once

// One Tavolin per start directory: two would overwrite each other's Tavolin.ini, servers.dat
// and downloads. The first start holds a QLockFile, Tavolin.lock in the start directory, for
// as long as it runs, and listens on a local socket named after the directory. A later start
// on the same directory finds the lock taken, asks the running one to bring its window
// forward, and ends.
//
// A lock left behind by a crash names a process that no longer exists; QLockFile then takes it
// over. The lock never goes stale by age, since a Tavolin may run for weeks.

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

class InstanceLock final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceLock)

public:
    static constexpr const char* LockFileName = "Tavolin.lock";

    enum class Result {
        Acquired,  // this process is the one Tavolin of the directory
        Forwarded, // another one runs there and was asked to come forward
        Refused,   // another one runs there and did not answer, or the lock cannot be made
    };

    explicit InstanceLock(const QString& startDirectory, QObject* parent = nullptr);
    ~InstanceLock() override;

    // Takes the lock, or forwards to its holder. *message says what happened for Forwarded
    // and Refused, in a sentence for the user.
    Result acquire(QString* message);

Q_SIGNALS:
    // A later start on this directory asked for the window.
    void activationRequested();

private:
    bool forwardToHolder() const;
    void listen();
    void answer();
    QString serverName() const;

    const QString m_directory;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};
