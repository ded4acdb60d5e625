// Two real client cores through the routing test server: a search and its download, an abort
// and the resume from the Incomplete file, firewalled peers either way, and uploads queued
// and promoted.

#include "sharing/search.h"
#include "sharing/searchmodule.h"
#include "sharing/searchresultsmodel.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharedfilelist.h"
#include "sharing/sharingmodule.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/routingserver.h"
#include "transfers/diskwork.h"
#include "transfers/download.h"
#include "transfers/downloads.h"
#include "transfers/transferenvironment.h"
#include "transfers/transfersmodule.h"
#include "transfers/upload.h"
#include "transfers/uploads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitMs = 10000;

// File content without digits: the size a peer sends runs into the first data byte, and a
// digit there would read as part of the size (the protocol cannot tell them apart).
QByteArray Content(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char('a' + (i * 7 + i / 1021) % 26);
    return bytes;
}

// A data port for each user of a test: none (0), or one the login finds free from here on.
int FreePortFrom(int offset)
{
    return 20000 + int(QCoreApplication::applicationPid() % 20000) + offset;
}

// One user: a client core logged in to the routing server under its own nickname.
class User {
public:
    User(RoutingServer& server, const QByteArray& nick, int dataPort, const Settings& more = {})
        : client({ServerSetup(server.port()).withLogin(QString::fromLatin1(nick), u"pw"_s)},
                 Settings{{u"default_dataport"_s, QString::number(dataPort)}} + more)
        , downloads(client.core->transfers().downloads())
        , uploads(client.core->transfers().uploads())
    {
    }

    bool login()
    {
        client.servers->connectByUser(0);
        return client.waitForStatus(0, u"Connected"_s, WaitMs);
    }
    // Writes a file in the user's folder "files" and shares it; returns the path as peers
    // ask for it.
    QByteArray share(const QByteArray& name, const QByteArray& content)
    {
        const QString folder = client.dir.filePath(u"files"_s);
        QDir().mkpath(folder);
        QFile file(folder + u"/"_s + QFile::decodeName(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        const QByteArray path = QFile::encodeName(file.fileName());
        SharedCatalogue& catalogue = client.core->sharing().catalogue();
        catalogue.list().add(path);
        // The list announced at login is the one in shared.dat.
        SharedFileList::SaveSharedList(catalogue.sharedDatPath(), catalogue.list().fileContent());
        return QByteArray(path).replace('/', '\\');
    }
    QString downloaded(const QByteArray& name) const
    {
        return client.core->transfers().downloadDirectory() + u"/"_s + QFile::decodeName(name);
    }
    QString incomplete(const QByteArray& name) const
    {
        return client.core->transfers().incompleteDirectory() + u"/"_s + QFile::decodeName(name);
    }
    bool waitForDownload(int index, TransferStatus status) const
    {
        return QTest::qWaitFor(
            [&] { return downloads.Count() > index && downloads.Get(index)->status() == status; },
            WaitMs);
    }

    Client client;
    TDownloads& downloads;
    TUploads& uploads;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every status text a row showed, in order (repeats folded).
class StatusHistory {
public:
    StatusHistory(TTransferList& list, int row)
    {
        QObject::connect(&list, &QAbstractItemModel::dataChanged, &list, [this, &list, row] {
            const QString status = list.cell(row, TTransferList::StatusColumn);
            if (!status.isEmpty() && (texts.isEmpty() || texts.last() != status))
                texts.append(status);
        });
    }
    QStringList texts;
};

} // namespace

class TestTransfersE2E final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void searchThenDownload();
    void abortThenResume();
    void firewalled_data();
    void firewalled();
    void uploadsQueuedAndPromoted();

private:
    std::unique_ptr<RoutingServer> m_server;
};

void TestTransfersE2E::init()
{
    m_server = std::make_unique<RoutingServer>();
    QVERIFY(m_server->listen());
}

void TestTransfersE2E::searchThenDownload()
{
    const QByteArray content = Content(300000);
    User seed(*m_server, "seed", FreePortFrom(0));
    User leech(*m_server, "leech", 0);
    seed.share("tune.mp3", content);
    QVERIFY(seed.login());
    QVERIFY(leech.login());
    // The seed's list reaches the server after its login.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->findUser("seed")->sharedFiles() == 1, WaitMs);
    SearchForm form;
    form.searchFor = u"tune"_s;
    form.fileType = SearchForm::FileType::Any;
    leech.client.core->search().search().Start(form);
    const SearchResultsModel& results = leech.client.core->search().search().results();
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 1, WaitMs);
    leech.client.core->search().DownloadResult(0);
    QVERIFY(leech.waitForDownload(0, TransferStatus::Completed));
    QCOMPARE(ReadAll(leech.downloaded("tune.mp3")), content);
    QTRY_COMPARE(seed.uploads.Get(0)->status(), TransferStatus::Completed);
    QCOMPARE(seed.uploads.activeCount(), 0);
    QCOMPARE(leech.downloads.activeCount(), 0);
}

void TestTransfersE2E::abortThenResume()
{
    // The user aborts once the first bytes are on disk; Retry fetches the rest from the
    // length of the Incomplete file, and the whole file arrives intact.
    const QByteArray content = Content(32 * 1024 * 1024);
    User seed(*m_server, "seed", FreePortFrom(0));
    User leech(*m_server, "leech", 0);
    const QByteArray wire = seed.share("film.avi", content);
    QVERIFY(seed.login());
    QVERIFY(leech.login());
    TransferEnvironment& environment = leech.client.core->transfers().environment();
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (environment.bytesReceived() > 0) {
            leech.downloads.Abort(0);
            watch.stop();
        }
    });
    watch.start();
    leech.downloads.AddDownload(0, "seed", wire);
    QVERIFY(leech.waitForDownload(0, TransferStatus::Aborted));
    QTRY_VERIFY(!seed.uploads.Get(0)->worker());
    // The bytes that had arrived still reach the disk: wait until the file lane is idle.
    bool settled = false;
    DiskWork& disk = environment.disk();
    disk.post(DiskWork::Lane::Files,
              [&disk, &settled] { disk.toMain([&settled] { settled = true; }); });
    QTRY_VERIFY(settled);
    const qint64 partial = QFileInfo(leech.incomplete("film.avi")).size();
    QVERIFY(partial > 0);
    QVERIFY(partial < content.size());

    leech.downloads.Retry(0);
    QTRY_COMPARE_WITH_TIMEOUT(leech.downloads.cell(0, TTransferList::StatusColumn), u"Completed"_s,
                              WaitMs);
    QCOMPARE(ReadAll(leech.downloaded("film.avi")), content);
    // The second request started where the first attempt's bytes ended on disk.
    QTRY_COMPARE(seed.uploads.Count(), 2);
    QCOMPARE(seed.uploads.Get(1)->startOffset(), partial);
}

void TestTransfersE2E::firewalled_data()
{
    QTest::addColumn<bool>("seedListens");
    QTest::addColumn<bool>("leechListens");
    QTest::addColumn<QString>("status");
    QTest::newRow("leech firewalled: GET") << true << false << u"Completed"_s;
    QTest::newRow("seed firewalled: push") << false << true << u"Completed"_s;
    QTest::newRow("both firewalled") << false << false << u"Error: Both parts are firewalled"_s;
}

void TestTransfersE2E::firewalled()
{
    QFETCH(bool, seedListens);
    QFETCH(bool, leechListens);
    QFETCH(QString, status);
    const QByteArray content = Content(2 * 1024 * 1024 + 17);
    User seed(*m_server, "seed", seedListens ? FreePortFrom(0) : 0);
    User leech(*m_server, "leech", leechListens ? FreePortFrom(100) : 0);
    const QByteArray wire = seed.share("a.mp3", content);
    QVERIFY(seed.login());
    QVERIFY(leech.login());
    leech.downloads.AddDownload(0, "seed", wire);
    QTRY_COMPARE_WITH_TIMEOUT(leech.downloads.cell(0, TTransferList::StatusColumn), status, WaitMs);
    if (status != u"Completed"_s)
        return;
    QCOMPARE(ReadAll(leech.downloaded("a.mp3")), content);
    QTRY_COMPARE(seed.uploads.Get(0)->status(), TransferStatus::Completed);
    // Who connected to whom.
    QCOMPARE(seed.uploads.Get(0)->direction(),
             seedListens ? TTransfer::Direction0 : TTransfer::Direction1);
    QCOMPARE(leech.downloads.Get(0)->direction(),
             seedListens ? TTransfer::Direction0 : TTransfer::Direction1);
}

void TestTransfersE2E::uploadsQueuedAndPromoted()
{
    // One upload slot: the second request waits in the seed's queue ("Remotely queued" for
    // the leech) and starts when the first upload ends.
    const QByteArray first = Content(4 * 1024 * 1024);
    const QByteArray second = Content(100000);
    User seed(*m_server, "seed", FreePortFrom(0), {{u"max_uploads"_s, u"1"_s}});
    User leech(*m_server, "leech", 0, {{u"max_downloads"_s, u"3"_s}});
    const QByteArray firstWire = seed.share("one.mp3", first);
    const QByteArray secondWire = seed.share("two.mp3", second);
    QVERIFY(seed.login());
    QVERIFY(leech.login());
    StatusHistory leechSecond(leech.downloads, 1);
    StatusHistory seedSecond(seed.uploads, 1);
    leech.downloads.AddDownload(0, "seed", firstWire);
    leech.downloads.AddDownload(0, "seed", secondWire);
    QVERIFY(leech.waitForDownload(0, TransferStatus::Completed));
    QVERIFY(leech.waitForDownload(1, TransferStatus::Completed));
    QCOMPARE(ReadAll(leech.downloaded("one.mp3")), first);
    QCOMPARE(ReadAll(leech.downloaded("two.mp3")), second);
    QVERIFY2(seedSecond.texts.startsWith(u"Queued"_s), qPrintable(seedSecond.texts.join(u'|')));
    QVERIFY2(leechSecond.texts.contains(u"Remotely queued"_s),
             qPrintable(leechSecond.texts.join(u'|')));
    QTRY_COMPARE(seed.uploads.Get(1)->status(), TransferStatus::Completed);
    QCOMPARE(seed.uploads.activeCount(), 0);
}

QTEST_MAIN(TestTransfersE2E)
#include "tst_transfers_e2e.moc"
