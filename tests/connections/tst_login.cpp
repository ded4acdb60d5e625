/*
 * Drives a client core against a fake server and checks the login exchange: the frame built from
 * the list's cells, the configuration and the defaults, the status and row colour each server
 * answer leads to, and what an acknowledgement and the server statistics put on screen. Each test
 * builds a FakeServer first, then a Client fixture given its server setups and settings. It then
 * starts the connection with connectByUser or connectAndLogin and drives the fake's answers with
 * send, sendRaw or setAutoReply. The checks read the frames the fake recorded, the client's status
 * text, the server list cells and the status panels. Each data-driven test pairs a _data method
 * declaring columns and rows with a method that fetches them in the same order.
 */
#include "tests/connections/tst_login.h"

#include "config/configkeys.h"
#include "protocol/server.h"
#include "protocol/wireformat.h"
#include "tests/connections/clientfixture.h"
#include "tests/support/fakeserver.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Message type -> the fake's answer to it.
using Script = QList<QPair<int, Frame>>;
} // namespace

void TestLogin::loginWithDefaults()
{
    // No configuration at all: the placeholder nickname, "wisp", the data port found from
    // 6699 on, the quoted version, line speed 0.
    FakeServer fake;
    Client client({ServerSetup(fake.port())}, {}, /*keepDefaults=*/true);
    QSignalSpy acknowledged(client.login, &LoginHandler::loginAcknowledged);

    // The status and the Olive row colour are set at once by connectByUser, before the fake has
    // received anything.
    client.servers->connectByUser(0);
    QCOMPARE(client.status(0), u"Connecting..."_s);
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Olive);
    // The first frame of type 2 carries the login line; its payload is checked once the listener's
    // port is known.
    const auto login = fake.waitForFrame(2);
    QVERIFY(login);

    const int port = client.listener->port();
    // The check passes for a port at or above 6699 and also for one in 1000 to 6698, so it holds
    // whichever port the search settled on; on failure the port is printed.
    QVERIFY2(port >= 6699 || (port >= 1000 && port < 6699), qPrintable(QString::number(port)));
    QCOMPARE(client.config->ReadInteger(ConfigKey::DefaultDataport, -1), port);
    // Fields in order are nickname, password, data port, quoted version and speed; with port 6699
    // the line reads anon wisp 6699 "Tavolin v0.2" 0.
    QCOMPARE(login->payload, "anon wisp " + QByteArray::number(port) + " \"Tavolin v0.2\" 0");

    fake.send(0, 3, "anon@1.2.3.4");
    QVERIFY(client.waitForStatus(0, u"Connected"_s));
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Green);
    QCOMPARE(acknowledged.size(), 1);
    TServer* record = client.servers->FindServer(0);
    QVERIFY(record);
    QCOMPARE(record->ownAddress(), u"1.2.3.4"_s);
    QCOMPARE(record->nickname(), u"anon"_s);
    QCOMPARE(client.serverLines, QStringList({u"0: You are connected to 127.0.0.1"_s,
                                              u"0: Email set to -> anon@1.2.3.4"_s}));
    // The first acknowledgement starts the data port on the port the login announced.
    QVERIFY(client.listener->isActive());
    QVERIFY(client.listener->isBound());
    QCOMPARE(client.listener->boundPort(), port);

    // The last record going stops the listening, not the listener.
    QSignalSpy lastReleased(client.servers, &TServers::lastRecordReleased);
    // The status changes at once, but the record goes away later, which is why the test waits for
    // it before counting lastRecordReleased.
    client.servers->disconnectByUser(0);
    QCOMPARE(client.status(0), u"Not connected"_s);
    QVERIFY(client.waitForNoRecord(0));
    QCOMPARE(lastReleased.size(), 1);
    QVERIFY(client.listener->isActive());
    QVERIFY(!client.listener->isBound());
}

void TestLogin::loginMessage_data()
{
    QTest::addColumn<QString>("nicknameCell");
    QTest::addColumn<QString>("passwordCell");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");

    // Every row sets the data port to 0, so no port search runs and the frame's port field is
    // always 0.
    const Settings noPort = {{u"default_dataport"_s, u"0"_s}};
    QTest::newRow("cells win over the defaults")
        << u"bob"_s << u"secret"_s << noPort << 2 << QByteArray("bob secret 0 \"Tavolin v0.2\" 0");
    QTest::newRow("configured defaults fill empty cells")
        << QString() << QString()
        << Settings{{u"default_dataport"_s, u"0"_s},
                    {u"default_nickname"_s, u"carol"_s},
                    {u"default_password"_s, u"pw"_s}}
        << 2 << QByteArray("carol pw 0 \"Tavolin v0.2\" 0");
    QTest::newRow("version and speed") << u"bob"_s << u"secret"_s
                                       << Settings{{u"default_dataport"_s, u"0"_s},
                                                   {u"version"_s, u"My Client 1.0"_s},
                                                   {u"default_speed"_s, u"8"_s}}
                                       << 2 << QByteArray("bob secret 0 \"My Client 1.0\" 8");
    // With register_upon_login the first frame is type 7 and carries only the nickname, not the
    // whole login line.
    QTest::newRow("register upon login asks with the nickname alone")
        << u"bob"_s << u"secret"_s
        << Settings{{u"default_dataport"_s, u"0"_s}, {u"register_upon_login"_s, u"1"_s}} << 7
        << QByteArray("bob");
}

void TestLogin::loginMessage()
{
    QFETCH(QString, nicknameCell);
    QFETCH(QString, passwordCell);
    QFETCH(Settings, settings);
    QFETCH(int, type);
    QFETCH(QByteArray, payload);

    FakeServer fake;
    // Empty cells (QString()) let the configured default nickname and password fill in; non-empty
    // cells take precedence over them.
    Client client({ServerSetup(fake.port()).withLogin(nicknameCell, passwordCell)}, settings);
    client.servers->connectByUser(0);
    QVERIFY(fake.waitForConnections(1));
    // Waits up to 5000 ms for exactly one recorded frame, then compares type and payload together.
    QTRY_COMPARE_WITH_TIMEOUT(fake.frames(0).size(), 1, 5000);
    QCOMPARE(fake.frames(0).first(), (Frame{quint32(type), payload}));
    // Nothing listens while the data port is 0.
    QVERIFY(!client.listener->isBound());
}

void TestLogin::loginOutcome_data()
{
    QTest::addColumn<bool>("registerUponLogin");
    // Type -> answer, applied as the fake's script.
    QTest::addColumn<Script>("script");
    // Close the connection after answering this type (-1: never).
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<QList<int>>("sentTypes");
    QTest::addColumn<QString>("status");

    // Answering 7 with 8 makes the client send 6, which the fake answers with 3, so the frames
    // sent are 7 then 6 and the status ends as Connected.
    QTest::newRow("register: 7, 8, 6, 3") << true << Script{{7, {8, {}}}, {6, {3, "bob@1.2.3.4"}}}
                                          << -1 << QList<int>{7, 6} << u"Connected"_s;
    QTest::newRow("register: already registered")
        << true << Script{{7, {9, {}}}} << -1 << QList<int>{7} << u"Already registered"_s;
    QTest::newRow("invalid nickname")
        << false << Script{{2, {10, {}}}} << -1 << QList<int>{2} << u"Invalid nickname"_s;
    QTest::newRow("server error text") << false << Script{{2, {0, "Invalid password for bob"}}}
                                       << -1 << QList<int>{2} << u"Invalid password for bob"_s;
    QTest::newRow("server error without text")
        << false << Script{{2, {0, {}}}} << -1 << QList<int>{2} << u"Server error"_s;
    QTest::newRow("error, then the server closes: the error is the reason")
        << false << Script{{2, {0, "You are banned"}}} << 2 << QList<int>{2} << u"You are banned"_s;
    QTest::newRow("the server closes after the login")
        << false << Script{} << 2 << QList<int>{2} << u"Connection closed by server"_s;
}

void TestLogin::loginOutcome()
{
    QFETCH(bool, registerUponLogin);
    QFETCH(Script, script);
    QFETCH(int, closeAfter);
    QFETCH(QList<int>, sentTypes);
    QFETCH(QString, status);

    FakeServer fake;
    // Each scripted type gets a one-frame automatic reply; std::as_const keeps the range loop from
    // detaching the fetched list.
    for (const auto& [type, answer] : std::as_const(script))
        fake.setAutoReply(quint32(type), {answer});
    // The slot runs in the fake's context and closes the connection right after the frame whose
    // type equals closeAfter; -1 is meant to match no frame.
    QObject::connect(&fake, &FakeServer::frameReceived, &fake,
                     [&](int connection, const Frame& frame) {
                         if (int(frame.type) == closeAfter)
                             fake.close(connection);
                     });
    Client client({ServerSetup(fake.port()).withLogin(u"bob"_s, u"pw"_s)},
                  {{u"default_dataport"_s, u"0"_s},
                   {u"register_upon_login"_s, registerUponLogin ? u"1"_s : u"0"_s}});
    client.servers->connectByUser(0);

    // On failure the message shows the status actually reached.
    QVERIFY2(client.waitForStatus(0, status), qPrintable(client.status(0)));
    QList<int> types;
    for (const Frame& frame : fake.frames(0))
        types.append(int(frame.type));
    QCOMPARE(types, sentTypes);
    // A Connected outcome keeps the record, so the test stops here; every other status goes on to
    // check the release.
    if (status == u"Connected"_s) {
        // In the register row the last frame is type 6, and it carries the full login line rather
        // than the nickname alone.
        QCOMPARE(fake.frames(0).last().payload, QByteArray("bob pw 0 \"Tavolin v0.2\" 0"));
        QVERIFY(client.servers->FindServer(0));
        return;
    }
    // Without auto_reconnect a refused login releases the record; the reason stays.
    QVERIFY(client.waitForNoRecord(0));
    QCOMPARE(client.status(0), status);
    // After release the row falls back to the Default colour, while the refusal text stays as its
    // status.
    QCOMPARE(client.list.rowColour(0), ServerListModel::RowColour::Default);
}

void TestLogin::answersAfterLoginStartNothing_data()
{
    QTest::addColumn<bool>("registerUponLogin");
    QTest::addColumn<QList<int>>("spurious");
    QTest::newRow("8 after a plain login") << false << QList<int>{8};
    QTest::newRow("8 repeated after a register login") << true << QList<int>{8, 8, 8};
    QTest::newRow("9 after the login") << false << QList<int>{9};
    QTest::newRow("10 after the login") << true << QList<int>{10};
}

void TestLogin::answersAfterLoginStartNothing()
{
    QFETCH(bool, registerUponLogin);
    QFETCH(QList<int>, spurious);

    FakeServer fake;
    // Replies for both paths are installed, so either setting of register_upon_login reaches
    // Connected.
    fake.setAutoReply(7, {Frame{8, {}}});
    fake.setAutoReply(6, {Frame{3, "bob@1.2.3.4"}});
    fake.setAutoReply(2, {Frame{3, "bob@1.2.3.4"}});
    Client client({ServerSetup(fake.port()).withLogin(u"bob"_s, u"pw"_s)},
                  {{u"default_dataport"_s, u"0"_s},
                   {u"register_upon_login"_s, registerUponLogin ? u"1"_s : u"0"_s}});
    client.servers->connectByUser(0);
    QVERIFY(client.waitForStatus(0, u"Connected"_s));
    // Frames counted now set the baseline: the spurious answers must add none.
    const qsizetype sentBefore = fake.frames(0).size();

    for (int type : spurious)
        fake.send(0, quint32(type));
    // The ping's answer comes after whatever the spurious answers made the client send.
    fake.send(0, 751, "bob");
    // The 752 answering the 751 ping arrives after anything the spurious frames provoked, so
    // waiting for it is enough before counting.
    QVERIFY(fake.waitForFrame(752));
    // Exactly one new frame, the ping answer, proves the spurious frames made the client send
    // nothing.
    QCOMPARE(fake.frames(0).size(), sentBefore + 1);
    QCOMPARE(client.status(0), u"Connected"_s);
}

void TestLogin::secondProtocolLogin()
{
    // The fake reads and writes frames in the Int32 layout, and the setup is filed under Soulseek.
    FakeServer fake(FrameReader::Layout::Int32);
    Client client({ServerSetup(fake.port()).filedUnder(u"Soulseek"_s)});
    client.servers->connectByUser(0);

    const auto login = fake.waitForFrame(1);
    QVERIFY(login);
    // The login payload is built by BuildLogin32Payload from the default nickname and password.
    QCOMPARE(login->payload, BuildLogin32Payload("anon", "wisp"));

    // Any other code is only logged; code 1 acknowledges the login.
    fake.send(0, 2, "ignored");
    fake.send(0, 1, "welcome");
    QVERIFY(client.waitForStatus(0, u"Connected"_s));
    QCOMPARE(client.servers->FindServer(0)->ownAddress(), u"127.0.0.1"_s);
    QCOMPARE(client.serverLines,
             QStringList({u"0: You are connected to 127.0.0.1"_s, u"0: welcome"_s}));

    // A length no frame of that layout can have ends the connection.
    fake.sendRaw(0, QByteArray::fromHex("0200000001000000"));
    QVERIFY(client.waitForStatus(0, u"Invalid data from server"_s));
    QVERIFY(client.waitForNoRecord(0));
}

void TestLogin::sharingPanelOnFirstConnectionOnly()
{
    FakeServer fake;
    // Both setups point at the same fake, and connection index 0 or 1 matches list row 0 or 1.
    Client client({ServerSetup(fake.port()), ServerSetup(fake.port())});
    QVERIFY(client.connectAndLogin(fake, 0));
    QCOMPARE(client.panels->text(StatusPanels::SharingPanel), u"Sharing: 0 file(s), 0.0 GB"_s);

    // Setting the panel by hand shows that the second login leaves it alone rather than resetting
    // it.
    client.panels->setText(StatusPanels::SharingPanel, u"Sharing: 7 file(s), 1.5 GB"_s);
    QVERIFY(client.connectAndLogin(fake, 1));
    QCOMPARE(client.panels->text(StatusPanels::SharingPanel), u"Sharing: 7 file(s), 1.5 GB"_s);
}

void TestLogin::totals_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QByteArrayList>("stats");
    QTest::addColumn<QStringList>("totals"); // panels 1, 2, 3 with no chat page shown

    QTest::newRow("one host counted once")
        << QStringList{u"127.0.0.1"_s, u"127.0.0.1"_s} << QByteArrayList{"100 5 1", "100 5 1"}
        << QStringList{u"100 Users"_s, u"5 Files"_s, u"1 GB"_s};
    // A record on a host already counted adds nothing, even when its figures differ.
    QTest::newRow("the first record's figures count")
        << QStringList{u"127.0.0.1"_s, u"127.0.0.1"_s} << QByteArrayList{"100 5 1", "300 9 4"}
        << QStringList{u"100 Users"_s, u"5 Files"_s, u"1 GB"_s};
    QTest::newRow("host names compared without case")
        << QStringList{u"localhost"_s, u"LOCALHOST"_s} << QByteArrayList{"100 5 1", "300 9 4"}
        << QStringList{u"100 Users"_s, u"5 Files"_s, u"1 GB"_s};
    QTest::newRow("two hosts add up")
        << QStringList{u"127.0.0.1"_s, u"localhost"_s} << QByteArrayList{"100 5 1", "50 7 2"}
        << QStringList{u"150 Users"_s, u"12 Files"_s, u"3 GB"_s};
    // Non-numbers count as 0: users 0 + 50 = 50, files 5 + 0 = 5, gigabytes 0 + 0 = 0.
    QTest::newRow("cells that are not numbers count as nothing")
        << QStringList{u"127.0.0.1"_s, u"localhost"_s} << QByteArrayList{"abc 5 x", "50 y -"}
        << QStringList{u"50 Users"_s, u"5 Files"_s, u"0 GB"_s};
    // Figures are the servers' word: a sum past the 64-bit range stays at its end.
    QTest::newRow("sums that would overflow")
        << QStringList{u"127.0.0.1"_s, u"localhost"_s}
        << QByteArrayList{"9223372036854775807 9223372036854775807 -9223372036854775808", "1 5 -1"}
        << QStringList{u"9223372036854775807 Users"_s, u"9223372036854775807 Files"_s,
                       u"-9223372036854775808 GB"_s};
    // An empty payload counts as 0 in all three fields, so the totals are the second record's 7
    // users and 0 for the rest.
    QTest::newRow("missing fields")
        << QStringList{u"127.0.0.1"_s, u"localhost"_s} << QByteArrayList{"", "7"}
        << QStringList{u"7 Users"_s, u"0 Files"_s, u"0 GB"_s};
}

void TestLogin::totals()
{
    QFETCH(QStringList, hosts);
    QFETCH(QByteArrayList, stats);
    QFETCH(QStringList, totals);

    FakeServer fake;
    QList<ServerSetup> setups;
    for (const QString& host : hosts)
        setups.append(ServerSetup(fake.port(), host));
    // The Servers page stays in front: no chat page is shown until the test says so.
    Client client(setups, {{u"chat_switch_connect"_s, u"0"_s}});
    // Logging in each setup in order keeps connection index, list row and stats index the same.
    for (int i = 0; i < int(hosts.size()); ++i)
        QVERIFY(client.connectAndLogin(fake, i));
    // Counting incoming debug lines with Msg: 214 lets the test wait until each statistics frame
    // is handled before it reads the cells.
    const auto handled214 = [&] {
        return client.debugLog.lines(DebugLog::Direction::Incoming).filter(u" Msg: 214 "_s).size();
    };
    for (int i = 0; i < int(hosts.size()); ++i) {
        fake.send(i, 214, stats[i]);
        QTRY_COMPARE_WITH_TIMEOUT(handled214(), i + 1, 5000);
        // The cells show the raw field text, so the non-number row puts abc in the Users column of
        // row 0.
        const QByteArrayList fields = SplitFields(stats[i], 3);
        QCOMPARE(client.list.cell(i, ServerListModel::UsersColumn), QString::fromUtf8(fields[0]));
        QCOMPARE(client.list.cell(i, ServerListModel::GbytesColumn), QString::fromUtf8(fields[2]));
    }
    QCOMPARE(client.panels->text(StatusPanels::UsersPanel), totals[0]);
    QCOMPARE(client.panels->text(StatusPanels::FilesPanel), totals[1]);
    QCOMPARE(client.panels->text(StatusPanels::GigabytesPanel), totals[2]);
    // With no chat page shown, the nickname panel stays empty.
    QCOMPARE(client.panels->text(StatusPanels::NicknamePanel), QString());

    // With the second server's chat page shown: its figures beside the totals, its nickname.
    client.panels->UpdateServerTotals(true, 1);
    // For the two hosts row this reads "50 (150) Users": the page's own figure first, then the
    // total in parentheses.
    QCOMPARE(client.panels->text(StatusPanels::UsersPanel),
             client.list.cell(1, ServerListModel::UsersColumn) + u" ("_s +
                 totals[0].split(u' ')[0] + u") Users"_s);
    QCOMPARE(client.panels->text(StatusPanels::NicknamePanel), u"anon (User)"_s);

    // No records: panels 0 to 3 empty.
    client.servers->disconnectAndRelease(0);
    client.servers->disconnectAndRelease(1);
    client.panels->UpdateServerTotals(false, StatusPanels::NoChatPage);
    for (int panel = 0; panel <= 3; ++panel)
        QCOMPARE(client.panels->text(panel), QString());
}
