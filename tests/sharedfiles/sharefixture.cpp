/*
 * Test helpers for the sharing tests. ShareClient builds a Client from a list of server ports and
 * keeps pointers to its core's catalogue, uploads and scanner, then drives scans and the upload
 * after login by waiting on their finish signals. ShareFramesSoFar sends a uniquely numbered
 * marker and waits until the fake records it, so the share frames it then filters include those
 * the client sent before the call. FilesDir, Native, WriteNative and ReadNative work on raw byte
 * paths through C stdio and nftw, so names that are not valid UTF-8 can be made, read and removed.
 * Mp3Files encodes a generated WAV tone into a constant and a variable bitrate MP3 and keeps their
 * bytes.
 */
#include "tests/sharedfiles/sharefixture.h"

#include "protocol/loginhandler.h"
#include "protocol/servers.h"
#include "sharing/sharemessages.h"
#include "sharing/sharingmodule.h"
#include "tests/sharing/mp3fixtures.h"
#include "tests/support/fakeserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 MarkerType = 751; // a ping: any type the fake records will do

// Builds one ServerSetup per port in the same order, so setups[i] comes from ports[i].
QList<ServerSetup> Setups(const QList<int>& ports)
{
    QList<ServerSetup> setups;
    for (const int port : ports)
        setups.append(ServerSetup(port));
    return setups;
}

} // namespace

bool IsShareFrame(const Frame& frame)
{
    switch (frame.type) {
    case MessageType::ShareFile:
    case MessageType::UnshareFile:
    case MessageType::UnshareAll:
    case MessageType::ShareMpegFolder:
    case MessageType::ShareGeneric:
        return true;
    default:
        return false;
    }
}

QList<Frame> ShareFramesSoFar(FakeServer& fake, ShareClient& client, int serverIndex,
                              int connection)
{
    // Shared by every call, so each marker payload differs ("marker1", "marker2", …) and a marker
    // left from an earlier call cannot end a later wait.
    static int marker = 0;
    const QByteArray text = "marker" + QByteArray::number(++marker);
    client.client.servers->SendToServer(serverIndex, MarkerType, {text});
    // Polls the fake's frames on this connection for up to 10 s; once the marker is recorded,
    // frames the client sent before it on that server are taken to be there too.
    const bool arrived = QTest::qWaitFor(
        [&] {
            const QList<Frame> frames = fake.frames(connection);
            return std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) {
                return f.type == MarkerType && f.payload == text;
            });
        },
        10000);
    // A timeout only warns: the frames recorded so far are still returned, and the test's
    // comparison shows what is missing.
    if (!arrived)
        qWarning("the marker frame did not arrive");
    QList<Frame> out;
    for (const Frame& frame : fake.frames(connection)) {
        if (IsShareFrame(frame))
            out.append(frame);
    }
    return out;
}

FilesDir::~FilesDir()
{
    // Depth first, links not followed; read-only folders are opened up first.
    nftw(
        native().constData(),
        [](const char* path, const struct stat*, int type, FTW*) {
            // With FTW_DEPTH a folder is reported as FTW_DP after its contents; it gets owner rwx
            // and is then removed along with its files and links, which FTW_PHYS keeps from being
            // followed.
            if (type == FTW_DP)
                chmod(path, 0700);
            remove(path);
            return 0; // go on whatever happened
        },
        32, FTW_DEPTH | FTW_PHYS);
}

QByteArray FilesDir::native() const
{
    // The path is encoded with the local file name codec, the same bytes QFile would open.
    return QFile::encodeName(m_dir.path());
}

QByteArray Native(const QString& folder, const QByteArray& name)
{
    // The name bytes are appended raw, so they may be invalid UTF-8; the folder is encoded once.
    return QFile::encodeName(folder) + '/' + name;
}

bool WriteNative(const QByteArray& path, const QByteArray& bytes)
{
    const qsizetype slash = path.lastIndexOf('/');
    // slash > 0 skips a bare name and a path whose only slash leads; the parent is made through
    // QDir from decoded bytes, while the file itself is opened with the raw bytes.
    if (slash > 0)
        QDir().mkpath(QFile::decodeName(path.left(slash)));
    FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    // Both the full write and fclose must succeed, since buffered bytes reach the file only at
    // close; an empty array still creates an empty file.
    const bool ok =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && ok;
}

QByteArray ReadNative(const QByteArray& path)
{
    // A missing or unreadable file yields an empty array, the same as an empty file.
    FILE* file = std::fopen(path.constData(), "rb");
    if (!file)
        return QByteArray();
    QByteArray out;
    char buffer[4096];
    size_t n = 0;
    // Reads 4 KiB blocks until fread returns 0, at end of file or on a read error.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, qsizetype(n));
    std::fclose(file);
    return out;
}

// client is declared before the three pointers, so the core exists when they are taken from it.
ShareClient::ShareClient(const QList<int>& ports)
    : client(Setups(ports))
    , catalogue(&client.core->sharing().catalogue())
    , uploads(&client.core->sharing().uploads())
    , scanner(&client.core->sharing().scanner())
{
}

ShareClient::~ShareClient() = default;

void ShareClient::writeSharedDat(const QByteArray& content)
{
    // Truncate drops any previous content; even if the open fails, the list is still reloaded from
    // the path.
    QFile file(catalogue->sharedDatPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    file.close();
    catalogue->list().LoadSharedList(catalogue->sharedDatPath());
}

QByteArray ShareClient::sharedDat() const
{
    QFile file(catalogue->sharedDatPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ShareClient::sharedDatExists() const
{
    return QFileInfo::exists(catalogue->sharedDatPath());
}

QByteArrayList ShareClient::AllKinds()
{
    return {"audio", "video", "image", "text", "application"};
}

bool ShareClient::scan(const QStringList& folders, bool withSubfolders, const QByteArrayList& kinds,
                       int timeoutMs)
{
    QSignalSpy finished(scanner, &ShareScanner::scanFinished);
    scanner->start({folders, withSubfolders, kinds});
    return finished.wait(timeoutMs);
}

bool ShareClient::connectAndWaitForUpload(FakeServer& fake, int serverIndex, int timeoutMs)
{
    QSignalSpy finished(uploads, &ShareUploads::uploadFinished);
    // Read before login: with an empty list no upload is expected, and a successful login is
    // enough.
    const bool uploading = !catalogue->list().isEmpty();
    if (!client.connectAndLogin(fake, serverIndex, timeoutMs))
        return false;
    // The spy exists before connecting, so an upload that ends inside connectAndLogin is counted
    // and not waited for again.
    return !uploading || finished.count() > 0 || finished.wait(timeoutMs);
}

QList<QByteArray> ShareClient::rowPaths() const
{
    QList<QByteArray> out;
    for (int row = 0; row < catalogue->model().rowCount(); ++row)
        out.append(catalogue->model().fullPath(row));
    return out;
}

bool Mp3Files::make(QString* why)
{
    const QString lame = Mp3Fixtures::LamePath();
    // The reason goes back to the caller, which can skip the test with it.
    if (lame.isEmpty()) {
        *why = u"lame is not installed: the MP3 files cannot be made (the README's test set-up "
               u"installs it)"_s;
        return false;
    }
    const QString wav = m_dir.filePath(u"tone.wav"_s);
    const QString cbr = m_dir.filePath(u"cbr.mp3"_s);
    const QString vbr = m_dir.filePath(u"vbr.mp3"_s);
    // 44100 * 3 frames at 44100 Hz make the 3 s tone, in two channels.
    if (!Mp3Fixtures::WriteToneWav(wav, 44100, 2, 44100 * 3)) {
        *why = u"cannot write the WAV file"_s;
        return false;
    }
    *why = Mp3Fixtures::Encode(lame, wav, cbr, {u"-b"_s, u"128"_s, u"--cbr"_s, u"-m"_s, u"s"_s});
    if (why->isEmpty())
        *why = Mp3Fixtures::Encode(lame, wav, vbr, {u"-V"_s, u"5"_s, u"-m"_s, u"m"_s});
    if (!why->isEmpty())
        return false;
    QFile a(cbr);
    QFile b(vbr);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
        *why = u"cannot read the MP3 files"_s;
        return false;
    }
    m_cbr = a.readAll();
    m_vbr = b.readAll();
    return true;
}

QByteArray ExpectedEntry(const QByteArray& name, qint64 size, int bitRate, int sampleRate,
                         qint64 duration)
{
    // Same layout as MpegEntry: leading space, quoted name, 32 zeros, then size, bit rate, sample
    // rate and duration; ("y.mp3", 48000, 128, 44100, 3) gives ` "y.mp3" 000…0 48000 128 44100 3`.
    return " \"" + name + "\" 00000000000000000000000000000000 " + QByteArray::number(size) + ' ' +
           QByteArray::number(bitRate) + ' ' + QByteArray::number(sampleRate) + ' ' +
           QByteArray::number(duration);
}
