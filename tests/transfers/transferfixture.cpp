/*
 * Builds a client core logged in to a fake server and gives the transfer tests quick access to its
 * download and upload lists, the frames it sends, and its files. A TransferClient either owns its
 * FakeServer or borrows one that the test keeps across restarts. Either way, the constructor binds
 * the list and environment references once. login() records the fake's connection number, which
 * fromServer() then sends on. The free functions build the file contents and server answers that
 * the tests compare against.
 */
#include "tests/transfers/transferfixture.h"

#include "protocol/messagetypes.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharingmodule.h"
#include "tests/support/fakepeer.h"
#include "transfers/transfersmodule.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Short time-outs; failed downloads keep their plain error texts unless a test turns the
// automatic retry on (a later key wins).
Settings TestDefaults(Settings settings)
{
    // Prepending puts these two keys ahead of every key the test passes, so TestDefaults(RetryOn)
    // ends with the retry setting at 1.
    settings.prepend({u"retry_failed_downloads"_s, u"0"_s});
    settings.prepend({u"transfer_timeout"_s, u"0"_s});
    return settings;
}

} // namespace

// m_ownFake is declared before fake, so it is built first and fake binds to the object it holds.
TransferClient::TransferClient(const Settings& settings)
    : m_ownFake(std::make_unique<FakeServer>())
    , fake(*m_ownFake)
    , client({ServerSetup(fake.port())}, TestDefaults(settings))
    , downloads(client.core->transfers().downloads())
    , uploads(client.core->transfers().uploads())
    , environment(client.core->transfers().environment())
{
    environment.setMinimumTimeoutForTests(TimeoutMs);
}

// m_ownFake stays empty here, so the caller's server must outlive this client.
TransferClient::TransferClient(FakeServer& server, const QString& startDirectory,
                               const Settings& settings)
    : fake(server)
    , client({ServerSetup(fake.port())}, TestDefaults(settings), false, startDirectory)
    , downloads(client.core->transfers().downloads())
    , uploads(client.core->transfers().uploads())
    , environment(client.core->transfers().environment())
{
    environment.setMinimumTimeoutForTests(TimeoutMs);
}

bool TransferClient::login()
{
    // The fake numbers connections as they come, so the client's new one takes the index equal to
    // the count before the login.
    const int before = fake.connectionCount();
    if (!client.connectAndLogin(fake, 0) || !fake.waitForConnections(before + 1))
        return false;
    connection = before;
    return true;
}

quint16 TransferClient::listenOnDataPort()
{
    // Picks a port from 20000 to 39999 by process id, so that parallel runs tend to differ; a pid
    // of 45123 gives 25123.
    client.listener->ChooseDataPort(20000 + int(QCoreApplication::applicationPid() % 20000));
    client.listener->setActive(true);
    return quint16(client.listener->boundPort());
}

bool TransferClient::noMore(quint32 type)
{
    // Frames arrive in the order they were sent: once a marker is in, so is everything before.
    constexpr quint32 MarkerType = 9999;
    client.servers->SendToServer(0, MarkerType, {"marker"});
    // Returns false when the marker never arrives, so a lost round trip is not read as silence;
    // the zero time-out then checks only frames already in.
    if (!fake.waitForFrame(MarkerType))
        return false;
    return !fake.waitForFrame(type, 0);
}

QString TransferClient::downloadStatus(int index) const
{
    return downloads.cell(index, TTransferList::StatusColumn);
}

QString TransferClient::uploadStatus(int index) const
{
    return uploads.cell(index, TTransferList::StatusColumn);
}

bool TransferClient::waitForDownloadStatus(int index, const QString& status, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return downloadStatus(index) == status; }, timeoutMs);
}

bool TransferClient::waitForUploadStatus(int index, const QString& status, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return uploadStatus(index) == status; }, timeoutMs);
}

QString TransferClient::incompleteFile(const QByteArray& name) const
{
    return environment.incompleteDirectory() + u"/"_s + QFile::decodeName(name);
}

QString TransferClient::downloadedFile(const QByteArray& name) const
{
    return environment.downloadDirectory() + u"/"_s + QFile::decodeName(name);
}

QByteArray TransferClient::shareFile(const QByteArray& name, const QByteArray& content)
{
    const QString folder = client.dir.filePath(u"files"_s);
    QDir().mkpath(folder);
    QFile file(folder + u"/"_s + QFile::decodeName(name));
    // Returns an empty array, sharing nothing, when the file cannot be opened or fully written.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    const QByteArray path = QFile::encodeName(file.fileName());
    client.core->sharing().catalogue().list().add(path);
    return path;
}

QByteArray Pattern(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // The i / 251 term shifts the 26-letter cycle of i * 7 by one letter every 251 bytes: byte 1
    // is 'h', and byte 251 is 'q' where the plain cycle would give 'p'.
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

QByteArray Quoted(const QByteArray& text)
{
    return '"' + text + '"';
}

QByteArray Ack(const QByteArray& nick, const QByteArray& file, quint16 port)
{
    // For nick ann, file a.mp3 and port 8888, this reads ann, the loopback number, 8888, the
    // quoted "a.mp3", then the fixed trailing fields.
    return nick + " " + FakePeer::LoopbackDecimal + " " + QByteArray::number(port) + " " +
           Quoted(file) + " 00000000000000000000000000000000 3";
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool WriteSparseFile(const QString& path, qint64 size, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    // The resize comes before the seek, so the file has its full size even when bytes ends short
    // of it.
    return file.open(QIODevice::WriteOnly) && file.resize(size) && file.seek(offset) &&
           file.write(bytes) == bytes.size();
}
