// The routing test server, driven over loopback by plain sockets that speak the wire format.

#include "protocol/framereader.h"
#include "protocol/wireformat.h"
#include "tests/support/fakeserver.h"
#include "tests/support/routingserver.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Upper bound for every wait on the server. A missing answer makes next() return a NoFrame frame
// instead of hanging the test.
constexpr int TimeoutMs = 5000;
// What Client::next() gives when nothing arrives; no real message has this type.
constexpr quint32 NoFrame = 0xffffffff;

// Gives data port 6699, the quoted client name and a 0 after it. The tests expect these back, such
// as "6699 0" in the 204 and "Tavolin v0.2" in the whois answer. With an empty password, the
// nickname is followed by two spaces.
QByteArray LoginPayload(const QByteArray& nickname, const QByteArray& password = "pw")
{
    return nickname + ' ' + password + QByteArrayLiteral(" 6699 \"Tavolin v0.2\" 0");
}

// A bare client: a socket, a frame reader and the frames received so far.
class Client {
public:
    // Connects at once. On each readyRead, all available bytes go to the frame reader and every
    // complete frame is moved into the queue. A frame split across reads stays in the reader until
    // its rest arrives.
    explicit Client(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_reader.append(m_socket.readAll());
            while (auto frame = m_reader.next())
                m_frames.append(*frame);
        });
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }

    QTcpSocket& socket() { return m_socket; }
    // BuildFrame always wraps the payload as one whole frame. sendRaw writes bytes unchanged, for
    // malformed input.
    void send(quint16 type, const QByteArray& payload = {})
    {
        m_socket.write(BuildFrame(type, payload));
    }
    void sendRaw(const QByteArray& bytes) { m_socket.write(bytes); }

    // The oldest frame not yet taken, or a NoFrame frame when none arrives in time.
    Frame next(int timeoutMs = TimeoutMs)
    {
        // qWaitFor runs the event loop while it waits, which is what lets readyRead fire and fill
        // m_frames.
        if (!QTest::qWaitFor([this] { return !m_frames.isEmpty(); }, timeoutMs))
            return Frame{NoFrame, {}};
        // takeFirst keeps frames in arrival order.
        return m_frames.takeFirst();
    }
    // Appends at the end of the queue, so roundTrip can put back, in order, frames it had to take
    // out.
    void push(const Frame& frame) { m_frames.append(frame); }
    // Returns only what has already been read and never waits, so frames still in flight are not
    // included.
    QList<Frame> takeAll()
    {
        QList<Frame> frames;
        frames.swap(m_frames);
        return frames;
    }
    bool waitClosed(int timeoutMs = TimeoutMs)
    {
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    // Only ConnectedState counts, so a socket that is still connecting is not open.
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    // Holds the bytes of an unfinished frame between reads.
    FrameReader m_reader;
    QList<Frame> m_frames;
};

// Short builder for expected frames in the data tables. The type is quint32 so that NoFrame fits
// in it.
Frame F(quint32 type, const QByteArray& payload = {})
{
    return Frame{type, payload};
}

// One message a chat test sends: from "alice", "bob" or "carol".
struct Step {
    // Key into the clients hash of chatRoutes, so it must be one of the three logged-in nicknames.
    QByteArray from;
    quint16 type = 0;
    QByteArray payload;
};

} // namespace

// Lets QTest::addColumn and QFETCH carry a QList<Step> through the test data.
Q_DECLARE_METATYPE(QList<Step>)

class TestTestServer : public QObject {
    Q_OBJECT

private:
    // Created anew in init() and destroyed in cleanup(), so every test row starts with no users,
    // channels, registrations or shares.
    std::unique_ptr<RoutingServer> m_server;

    // A client that went through a successful login; its login answers are consumed.
    std::unique_ptr<Client> loggedIn(const QByteArray& nickname)
    {
        auto client = std::make_unique<Client>(m_server->port());
        client->send(2, LoginPayload(nickname));
        // With the two motd lines set in init(), this is 3 + 2 + 1 frames.
        const int answers = 2 + int(m_server->motd().size()); // 3, the 621 lines, 214
        for (int i = 0; i < answers; ++i) {
            const quint32 type = client->next().type;
            // Only the type of the first answer is checked. A refusal in that place gives nullptr,
            // and so does an answer that never arrives.
            if (type == NoFrame || (i == 0 && type != 3))
                return nullptr;
        }
        return client;
    }

    // What "bob" announces of each file: size, bitrate, sample rate and duration.
    static QByteArray Shared(const QByteArray& path)
    {
        // Checked in order: the .txt file first, then any path containing Live.
        // "C:\Music\Live\Beatles - Live.mp3" thus gets 320 kbps and 48000, while the other MP3s
        // get 128 and 44100. searchRoutes and browseRoutes build their expected rows from the same
        // values.
        if (path.endsWith(".txt"))
            return "5000 0 0 0";
        if (path.contains("Live"))
            return "6000000 320 48000 300";
        return "4000000 128 44100 250";
    }

    // "alice" and "bob", logged in, each with the files they share announced and taken in.
    std::pair<std::unique_ptr<Client>, std::unique_ptr<Client>> sharingPair()
    {
        auto alice = loggedIn("alice");
        auto bob = loggedIn("bob");
        // An empty pair lets the caller's QVERIFY(alice && bob) fail the test.
        if (!alice || !bob)
            return {};
        // 32 zeros serve as the digest field of every announced file.
        const QByteArray zeros(32, '0');
        for (const QByteArray path :
             {"C:\\Music\\Beatles - Help.mp3", "C:\\Music\\Live\\Beatles - Live.mp3",
              "C:\\Music\\beatlesque.mp3"})
            bob->send(100, '"' + path + "\" " + zeros + ' ' + Shared(path));
        // The text file goes out as 10300 with a type word, since 100 carries only MP3 fields.
        bob->send(10300, "\"C:\\Docs\\beatles lyrics.txt\" 5000 " + zeros + " text");
        // Alice shares a matching file of her own, so searches show that only other users' files
        // are returned.
        alice->send(100, "\"C:\\Mine\\beatles.mp3\" " + zeros + " 100 128 44100 5");
        // Share messages get no answer, so these round trips only make sure the server has stored
        // every file before the test searches.
        if (!roundTrip(*bob) || !roundTrip(*alice))
            return {};
        // Drops whatever the round trips put back, so the caller starts with empty queues.
        bob->takeAll();
        alice->takeAll();
        return {std::move(alice), std::move(bob)};
    }

    // A 214 there and back: once it returns, the server has handled everything the client
    // sent before. Frames that arrived meanwhile stay queued, in order.
    bool roundTrip(Client& client)
    {
        // Relies on the server answering one connection's messages in order, so the 214 reply
        // comes after the answers to everything sent before it.
        client.send(214);
        QList<Frame> before;
        for (;;) {
            const Frame frame = client.next();
            if (frame.type == NoFrame)
                return false;
            // The first 214 seen ends the wait and is not put back.
            if (frame.type == 214)
                break;
            before.append(frame);
        }
        // Frames read before the 214 and those that came after it are queued again in arrival
        // order, so the next() calls that follow see the queue as though the 214 had never been
        // there.
        const QList<Frame> after = client.takeAll();
        for (const Frame& frame : before + after)
            client.push(frame);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        // The two motd lines fix the answer count in loggedIn() and the 621 frames that login()
        // expects.
        m_server = std::make_unique<RoutingServer>();
        m_server->setMotd({"first line", "second line"});
        // listen() is called without an address or port and must leave a nonzero port, which is
        // checked below.
        QVERIFY(m_server->listen());
        QVERIFY(m_server->port() != 0);
    }
    // Destroying the server closes every connection before the next row begins.
    void cleanup() { m_server.reset(); }

    // The negotiation of a download between "alice" (downloading) and "bob" (sharing): each
    // message reaches the other side in the form real servers give it.
    void transferRoutes_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<Frame>("expected");

        const QByteArray path = "\"\\m\\a.mp3\"";
        // Worked value: 127 + 0×256 + 0×65536 + 1×16777216 = 16777343.
        const QByteArray loopback = "16777343 6699 "; // 127.0.0.1, first octet lowest
        const QByteArray digest(32, '0');
        // The receiver gets the sender's nickname in place of its own, the same path and a
        // trailing 0.
        QTest::newRow("203 becomes 607") << QByteArray("alice") << 203 << "bob " + path
                                         << QByteArray("bob") << F(607, "alice " + path + " 0");
        // The sharer's side of the answer gains bob's address, the data port 6699 from the login,
        // the digest and a line speed of 0.
        QTest::newRow("608 becomes 204")
            << QByteArray("bob") << 608 << "alice " + path << QByteArray("alice")
            << F(204, "bob " + loopback + path + ' ' + digest + " 0");
        QTest::newRow("500 becomes 501")
            << QByteArray("alice") << 500 << "bob " + path << QByteArray("bob")
            << F(501, "alice " + loopback + path + ' ' + digest + " 0");
        // The number at the end moves behind an added 0: "path 3" becomes "path 0 3".
        QTest::newRow("619 becomes 620") << QByteArray("bob") << 619 << "alice " + path + " 3"
                                         << QByteArray("alice") << F(620, "bob " + path + " 0 3");
        // A target who is not logged in makes the server answer the sender with 206 and the
        // payload unchanged.
        QTest::newRow("203 for a user not on") << QByteArray("alice") << 203 << "carol " + path
                                               << QByteArray("alice") << F(206, "carol " + path);
    }
    void transferRoutes()
    {
        QFETCH(QByteArray, from);
        QFETCH(int, type);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, to);
        QFETCH(Frame, expected);
        std::unique_ptr<Client> alice = loggedIn("alice");
        std::unique_ptr<Client> bob = loggedIn("bob");
        QVERIFY(alice && bob);
        (from == "alice" ? *alice : *bob).send(quint16(type), payload);
        QCOMPARE((to == "alice" ? *alice : *bob).next(), expected);
    }

    // A data port or line speed changed after the login (703, 700) is what the server tells
    // the other side of a download afterwards; a change that is no port or speed is refused.
    void userChanges_data()
    {
        QTest::addColumn<QList<Frame>>("changes");
        QTest::addColumn<QByteArray>("portAndSpeed"); // in the 204 that alice then gets
        QTest::addColumn<int>("notices");

        // Without changes, the 204 carries the port and speed from the login.
        QTest::newRow("none") << QList<Frame>{} << QByteArray("6699 0") << 0;
        QTest::newRow("port and speed")
            << QList<Frame>{F(703, "7000"), F(700, "10")} << QByteArray("7000 10") << 0;
        // Port 0 is accepted and passed on like any other port.
        QTest::newRow("port 0: firewalled") << QList<Frame>{F(703, "0")} << QByteArray("0 0") << 0;
        // 70000 is above 65535, x is no number and an empty value gives nothing. Each gets one 404
        // and the login's port stays.
        QTest::newRow("not a port")
            << QList<Frame>{F(703, "70000"), F(703, "x"), F(703, "")} << QByteArray("6699 0") << 3;
        // 10 is accepted in the row above and 11 is refused here. Negative and non-numeric values
        // each get a 404 too.
        QTest::newRow("not a speed") << QList<Frame>{F(700, "11"), F(700, "-1"), F(700, "fast")}
                                     << QByteArray("6699 0") << 3;
    }
    void userChanges()
    {
        QFETCH(QList<Frame>, changes);
        QFETCH(QByteArray, portAndSpeed);
        QFETCH(int, notices);
        std::unique_ptr<Client> alice = loggedIn("alice");
        std::unique_ptr<Client> bob = loggedIn("bob");
        QVERIFY(alice && bob);
        for (const Frame& change : changes)
            bob->send(quint16(change.type), change.payload);
        // Makes sure the server has handled every change before the notices are counted.
        QVERIFY(roundTrip(*bob));
        const QList<Frame> answers = bob->takeAll();
        // Each refused change gets exactly one answer and accepted changes get none.
        QCOMPARE(answers.size(), notices);
        for (const Frame& answer : answers)
            QCOMPARE(answer.type, 404u);

        const QByteArray path = "\"\\m\\a.mp3\"";
        bob->send(608, "alice " + path);
        // The pair is split around the path. For example, "7000 10" gives "bob 16777343 7000 path
        // digest 10".
        QCOMPARE(alice->next(),
                 F(204, "bob 16777343 " + portAndSpeed.split(' ')[0] + ' ' + path + ' ' +
                            QByteArray(32, '0') + ' ' + portAndSpeed.split(' ')[1]));
    }

    void login_data()
    {
        QTest::addColumn<QByteArray>("registered"); // registered with password "secret"
        QTest::addColumn<QByteArray>("online");     // already logged in on another connection
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<Frame>("answer");

        const Frame ack = F(3, "anon@127.0.0.1");
        const Frame invalid = F(10);
        const Frame badPassword = F(0, RoutingServer::InvalidPasswordText);
        const Frame inUse = F(0, RoutingServer::NicknameInUseText);
        QTest::newRow("guest") << QByteArray() << QByteArray() << 2 << LoginPayload("alice") << ack;
        // 19 bytes is accepted and 20 is refused in a row below, so nicknames are at most 19
        // bytes.
        QTest::newRow("19-byte nickname")
            << QByteArray() << QByteArray() << 2 << LoginPayload(QByteArray(19, 'n')) << ack;
        QTest::newRow("registered, right password")
            << QByteArray("alice") << QByteArray() << 2 << LoginPayload("alice", "secret") << ack;
        QTest::newRow("registered, wrong password")
            << QByteArray("alice") << QByteArray() << 2 << LoginPayload("alice", "guess")
            << badPassword;
        // A registration matches without regard to case, so ALICE must give alice's password.
        QTest::newRow("registered, other case") << QByteArray("alice") << QByteArray() << 2
                                                << LoginPayload("ALICE", "guess") << badPassword;
        QTest::newRow("in use") << QByteArray() << QByteArray("alice") << 2 << LoginPayload("alice")
                                << inUse;
        // Nicknames in use also match without regard to case.
        QTest::newRow("in use, other case")
            << QByteArray() << QByteArray("alice") << 2 << LoginPayload("Alice") << inUse;
        QTest::newRow("empty payload")
            << QByteArray() << QByteArray() << 2 << QByteArray() << invalid;
        // A quoted nickname with a space in it is refused rather than taken as one field.
        QTest::newRow("quoted space")
            << QByteArray() << QByteArray() << 2 << LoginPayload("\"a b\"") << invalid;
        QTest::newRow("control byte")
            << QByteArray() << QByteArray() << 2 << LoginPayload("a\x01z") << invalid;
        QTest::newRow("8-bit byte")
            << QByteArray() << QByteArray() << 2 << LoginPayload("caf\xe9") << invalid;
        QTest::newRow("20-byte nickname")
            << QByteArray() << QByteArray() << 2 << LoginPayload(QByteArray(20, 'n')) << invalid;
        // Type 6 registers and logs in at once. A registered or online nickname and an empty
        // password are each refused with their own text.
        QTest::newRow("register taken nickname")
            << QByteArray("alice") << QByteArray() << 6 << LoginPayload("alice", "other")
            << F(0, RoutingServer::AlreadyRegisteredText);
        QTest::newRow("register in-use nickname")
            << QByteArray() << QByteArray("alice") << 6 << LoginPayload("alice") << inUse;
        QTest::newRow("register empty password")
            << QByteArray() << QByteArray() << 6 << LoginPayload("alice", "") << badPassword;
    }

    // Accepted: 3, the message of the day, 214 with the new user counted; refused: one answer
    // and the connection closes, leaving the server's users as they were.
    void login()
    {
        QFETCH(QByteArray, registered);
        QFETCH(QByteArray, online);
        QFETCH(int, type);
        QFETCH(QByteArray, payload);
        QFETCH(Frame, answer);

        if (!registered.isEmpty())
            m_server->registerNickname(registered, "secret");
        std::unique_ptr<Client> other;
        if (!online.isEmpty()) {
            other = loggedIn(online);
            QVERIFY(other);
        }
        // Counted after the other client has logged in, so it includes that client.
        const int usersBefore = m_server->userCount();

        Client client(m_server->port());
        client.send(quint16(type), payload);
        QCOMPARE(client.next(), answer);
        if (answer.type == 3) {
            QCOMPARE(client.next(), F(621, "first line"));
            QCOMPARE(client.next(), F(621, "second line"));
            // Users, then two zeros, because nothing is shared. One user online before gives "2 0
            // 0".
            QCOMPARE(client.next(),
                     F(214, QByteArray::number(usersBefore + 1) + QByteArrayLiteral(" 0 0")));
            QCOMPARE(m_server->userCount(), usersBefore + 1);
            // The nickname is the first field of the login payload.
            QVERIFY(m_server->isLoggedIn(SplitFields(payload, 5)[0]));
            QVERIFY(client.isOpen());
        } else {
            QVERIFY(client.waitClosed());
            // A refusal sends exactly one frame and then the connection closes.
            QVERIFY(client.takeAll().isEmpty());
            QCOMPARE(m_server->userCount(), usersBefore);
            // A refused login on the same nickname must not remove the user already online.
            if (other) {
                QVERIFY(m_server->isLoggedIn(online));
                QVERIFY(other->isOpen());
            }
        }
    }

    void nicknameCheck_data()
    {
        QTest::addColumn<QByteArray>("nickname");
        QTest::addColumn<int>("answer");
        // 8 means free, 9 means registered or online, and 10 means invalid (empty or 20 bytes).
        QTest::newRow("free") << QByteArray("newbie") << 8;
        QTest::newRow("registered") << QByteArray("owner") << 9;
        QTest::newRow("registered, other case") << QByteArray("OWNER") << 9;
        // A guest who never registered still answers 9 while online.
        QTest::newRow("in use, unregistered") << QByteArray("guest") << 9;
        QTest::newRow("empty") << QByteArray() << 10;
        QTest::newRow("too long") << QByteArray(20, 'n') << 10;
    }

    // 7 answers and leaves the connection open for the login that follows.
    void nicknameCheck()
    {
        QFETCH(QByteArray, nickname);
        QFETCH(int, answer);
        m_server->registerNickname("owner", "secret");
        const auto guest = loggedIn("guest");
        QVERIFY(guest);

        Client client(m_server->port());
        client.send(7, nickname);
        QCOMPARE(client.next().type, quint32(answer));
        // The 7 answer leaves the connection able to log in, and the 3 proves it.
        client.send(2, LoginPayload("later"));
        QCOMPARE(client.next(), F(3, "anon@127.0.0.1"));
    }

    // 7 -> 8 -> 6 -> 3 on one connection; afterwards the nickname is registered and only its
    // password logs in with it.
    void registerFlow()
    {
        {
            Client client(m_server->port());
            client.send(7, "newbie");
            QCOMPARE(client.next(), F(8));
            // Type 6 on the same connection registers and logs the user in, with no separate 2.
            client.send(6, LoginPayload("newbie", "secret"));
            QCOMPARE(client.next(), F(3, "anon@127.0.0.1"));
            QVERIFY(m_server->isRegistered("newbie"));
            QVERIFY(m_server->isLoggedIn("newbie"));
            client.send(7, "newbie");
            // Drains the motd lines and the 214 from the login so that the check's answer is the
            // next frame.
            QCOMPARE(client.takeAll().size(), 3); // 621, 621, 214
            // Now that the nickname is both registered and online, the check answers 9.
            QCOMPARE(client.next(), F(9));
            client.socket().disconnectFromHost();
        }
        // The server counts the user out only once it sees the close, so the count is polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->userCount(), 0, TimeoutMs);

        Client thief(m_server->port());
        thief.send(2, LoginPayload("newbie", "guess"));
        // The registration outlives the connection, so a wrong password is refused.
        QCOMPARE(thief.next(), F(0, RoutingServer::InvalidPasswordText));
        Client owner(m_server->port());
        owner.send(2, LoginPayload("newbie", "secret"));
        QCOMPARE(owner.next(), F(3, "anon@127.0.0.1"));
    }

    void statisticsCountUsers()
    {
        const auto alice = loggedIn("alice");
        auto bob = loggedIn("bob");
        QVERIFY(alice && bob);
        alice->send(214);
        QCOMPARE(alice->next(), F(214, "2 0 0"));

        // Destroying bob's Client closes its socket, and the server notices this later, so the
        // count is polled.
        bob.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->userCount(), 1, TimeoutMs);
        QVERIFY(!m_server->isLoggedIn("bob"));
        alice->send(214);
        QCOMPARE(alice->next(), F(214, "1 0 0"));
    }

    // Announcements count towards the statistics, unshares take them back; none is answered.
    void statisticsCountShares()
    {
        const auto alice = loggedIn("alice");
        QVERIFY(alice);
        const QByteArray zeros(32, '0');
        // A 1073741824-byte text file counted with the MP3 files.
        alice->send(10300, "\"C:\\docs\\a b.txt\" 1073741824 " + zeros + " text");
        // One 870 message names the folder once and announces two files in it.
        alice->send(870, "\"C:\\Music\" \"x.mp3\" " + zeros +
                             " 4000000 128 44100 250 \"y z.mp3\" " + zeros +
                             " 5000000 128 44100 300");
        // Four files announced, but this path repeats one from the 870, so the count below is 3.
        alice->send(100, "\"C:\\Music\\x.mp3\" " + zeros + " 4000000 128 44100 250"); // again
        alice->send(214);
        // The last field stays 1 while the 1073741824-byte file is shared and is 0 once everything
        // is gone.
        QCOMPARE(alice->next(), F(214, "1 3 1"));
        // 102 takes the full path unquoted, spaces included. One file goes: 3 becomes 2.
        alice->send(102, "C:\\Music\\y z.mp3");
        alice->send(214);
        QCOMPARE(alice->next(), F(214, "1 2 1"));
        // 110 withdraws all of the user's files, which takes the counts back to 0.
        alice->send(110);
        alice->send(214);
        QCOMPARE(alice->next(), F(214, "1 0 0"));
    }

    // Before the login a client gets no answers but the login's; after it, unknown types are
    // answered with a notice.
    void messagesAroundLogin()
    {
        Client client(m_server->port());
        // Neither the 214 nor the unknown type gets an answer before the login, so the first frame
        // is the login's 3.
        client.send(214);
        client.send(9999, "hello");
        client.send(2, LoginPayload("alice"));
        QCOMPARE(client.next(), F(3, "anon@127.0.0.1"));
        // Drops the motd lines and the login's 214.
        client.takeAll();
        client.send(9999, "hello");
        client.send(2, LoginPayload("again")); // a second login on the connection is ignored
        client.send(214);
        // After the login, 9999 gets the notice, the second login gets nothing, and the 214
        // follows directly.
        QCOMPARE(client.next(), F(404, "unknown command code 9999"));
        QCOMPARE(client.next(), F(214, "1 0 0"));
        QVERIFY(!m_server->isLoggedIn("again"));
    }

    void adminHooks()
    {
        const auto alice = loggedIn("alice");
        const auto bob = loggedIn("bob");
        QVERIFY(alice && bob);
        // Lists the nicknames as the users logged in: alice, then bob.
        QCOMPARE(m_server->loggedInNicknames(), QByteArrayList({"alice", "bob"}));

        // The nickname is found without regard to case, and the text goes out as a 404 unchanged,
        // quotes included.
        QVERIFY(m_server->sendNotice("ALICE", "hello \"you\""));
        QCOMPARE(alice->next(), F(404, "hello \"you\""));
        // Both hooks return false for a nickname that is not online.
        QVERIFY(!m_server->sendNotice("carol", "nobody"));
        QVERIFY(!m_server->closeUser("carol", RoutingServer::CloseMode::Abort));

        m_server->setMotd({"news"});
        // broadcastMotd sends the current motd lines to every user logged in.
        m_server->broadcastMotd();
        QCOMPARE(alice->next(), F(621, "news"));
        QCOMPARE(bob->next(), F(621, "news"));
    }

    void closeUser_data()
    {
        QTest::addColumn<RoutingServer::CloseMode>("mode");
        QTest::newRow("orderly") << RoutingServer::CloseMode::Orderly;
        QTest::newRow("abort") << RoutingServer::CloseMode::Abort;
    }

    // An orderly close delivers what was queued before it; a reset drops it.
    void closeUser()
    {
        QFETCH(RoutingServer::CloseMode, mode);
        const auto alice = loggedIn("alice");
        QVERIFY(alice);
        QVERIFY(m_server->sendNotice("alice", "bye"));
        // The user leaves the server's records at once, before the socket has finished closing.
        QVERIFY(m_server->closeUser("alice", mode));
        QVERIFY(!m_server->isLoggedIn("alice"));
        QCOMPARE(m_server->userCount(), 0);

        QVERIFY(alice->waitClosed());
        const QList<Frame> received = alice->takeAll();
        if (mode == RoutingServer::CloseMode::Orderly) {
            QCOMPARE(received, QList<Frame>{F(404, "bye")});
            // An orderly close reaches the client as the remote host closing the connection.
            QCOMPARE(alice->socket().error(), QAbstractSocket::RemoteHostClosedError);
        } else {
            QVERIFY(received.isEmpty());
        }
        // The nickname is free again.
        QVERIFY(loggedIn("alice"));
    }

    // A client that falls further behind than the output bound is dropped; others go on.
    void slowReaderDropped()
    {
        // A 65536-byte bound. The loop below stops as soon as slow is dropped, and its 40 notices
        // of 2000 bytes each, 80000 bytes in all, are more than the bound.
        m_server->setMaxPendingOutput(64 * 1024);
        const auto slow = loggedIn("slow");
        const auto other = loggedIn("other");
        QVERIFY(slow && other);
        const QByteArray text(2000, 'x');
        for (int i = 0; i < 40 && m_server->isLoggedIn("slow"); ++i)
            m_server->sendNotice("slow", text);
        QVERIFY(!m_server->isLoggedIn("slow"));
        QVERIFY(slow->waitClosed());
        // The other user's connection is untouched by the drop.
        QVERIFY(m_server->sendNotice("other", "still here"));
        QCOMPARE(other->next(), F(404, "still here"));
    }

    void hostileInput_data()
    {
        QTest::addColumn<bool>("afterLogin");
        QTest::addColumn<QByteArray>("bytes");

        QByteArray random(64 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same random bytes in every run.
        QRandomGenerator generator(42);
        for (char& byte : random)
            byte = char(generator.bounded(256));
        QByteArray burst;
        // 5000 small frames over 50 types from 1000 to 1049.
        for (int i = 0; i < 5000; ++i)
            burst += BuildFrame(quint16(1000 + i % 50), QByteArray::number(i));
        QByteArray emptyPayloads;
        // Each listed type, up to 65535, sent with no payload at all.
        for (const quint16 type : {0, 2, 3, 6, 7, 8, 9, 10, 214, 404, 621, 65535})
            emptyPayloads += BuildFrame(type, QByteArray());

        for (const bool after : {false, true}) {
            const char* when = after ? "after login" : "before login";
            QTest::addRow("random bytes, %s", when) << after << random;
            QTest::addRow("burst of unknown types, %s", when) << after << burst;
            QTest::addRow("empty payloads, %s", when) << after << emptyPayloads;
            // A header that announces more payload than the 100 bytes that follow, leaving the
            // server with an unfinished frame.
            QTest::addRow("announced payload never sent, %s", when)
                << after << FakeServer::encodeHeader(2, 65535) + QByteArray(100, 'a');
        }
    }

    // Whatever a client sends, the server survives it and goes on serving everybody else.
    void hostileInput()
    {
        QFETCH(bool, afterLogin);
        QFETCH(QByteArray, bytes);
        const auto bystander = loggedIn("bystander");
        QVERIFY(bystander);

        {
            // Before the login, a bare client is used; after it, one whose login answers have been
            // consumed.
            std::unique_ptr<Client> hostile =
                afterLogin ? loggedIn("hostile") : std::make_unique<Client>(m_server->port());
            QVERIFY(hostile);
            hostile->sendRaw(bytes);
            // Waits until the client's buffer is empty, so every byte has left before the round
            // trip.
            QTRY_COMPARE_WITH_TIMEOUT(hostile->socket().bytesToWrite(), 0, TimeoutMs);
            // A round trip through the server, which by then has read the bytes above.
            bystander->send(214);
            QCOMPARE(bystander->next().type, 214u);
            // Leave in the middle of whatever frame the bytes ended with.
        }
        // The hostile client may be dropped by the server or leave when its Client is destroyed.
        // Either way, only the bystander must remain.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->loggedInNicknames(), QByteArrayList({"bystander"}),
                                  TimeoutMs);
        const auto newcomer = loggedIn("newcomer");
        QVERIFY(newcomer);
        bystander->send(214);
        // Two users, bystander and newcomer, and nothing shared.
        QCOMPARE(bystander->next(), F(214, "2 0 0"));
    }

    void chatRoutes_data()
    {
        // alice and bob are logged in (line speeds 0) and both on "#a"; carol is on no channel.
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<Frame>>("toAlice");
        QTest::addColumn<QList<Frame>>("toBob");
        QTest::addColumn<QList<Frame>>("toCarol");
        using Frames = QList<Frame>;

        // Channel names match without regard to case, so "#A" reaches "#a", and the text keeps its
        // double space.
        QTest::newRow("public message to every member")
            << QList<Step>{{"alice", 402, "#A hi  there"}} << Frames{F(403, "#a alice hi  there")}
            << Frames{F(403, "#a alice hi  there")} << Frames{};
        QTest::newRow("emote keeps its quotes")
            << QList<Step>{{"bob", 824, "#a \"waves\""}} << Frames{F(824, "#a bob \"waves\"")}
            << Frames{F(824, "#a bob \"waves\"")} << Frames{};
        QTest::newRow("topic") << QList<Step>{{"bob", 410, "#a all about us"}}
                               << Frames{F(410, "#a all about us")}
                               << Frames{F(410, "#a all about us")} << Frames{};
        // Each refused step is answered once, to the sender only.
        QTest::newRow("outsider cannot talk")
            << QList<Step>{{"carol", 402, "#a hi"}, {"carol", 410, "#a t"}} << Frames{} << Frames{}
            << Frames{F(404, "you are not on channel #a"), F(404, "you are not on channel #a")};
        // The joiner gets 405, one 408 per member including itself, 409 and then the topic as 410.
        // The members already on the channel get 406.
        QTest::newRow("join: user list, end, topic; members hear of it")
            << QList<Step>{{"bob", 410, "#a t"}, {"carol", 400, "#A"}}
            << Frames{F(410, "#a t"), F(406, "#a carol 0 0")}
            << Frames{F(410, "#a t"), F(406, "#a carol 0 0")}
            << Frames{F(405, "#a"),           F(408, "#a alice 0 0"), F(408, "#a bob 0 0"),
                      F(408, "#a carol 0 0"), F(409, "#a"),           F(410, "#a t")};
        // Already a member, an empty name and a quoted name each get one 404.
        QTest::newRow("join twice, bad names")
            << QList<Step>{{"alice", 400, "#a"}, {"alice", 400, ""}, {"alice", 400, "\"x\""}}
            << Frames{F(404, "you are already on channel #a"), F(404, "invalid channel name"),
                      F(404, "invalid channel name")}
            << Frames{} << Frames{};
        // The parting user gets 401 and the remaining members get 407. Parting a second time is
        // refused.
        QTest::newRow("part") << QList<Step>{{"alice", 401, "#a"}, {"alice", 401, "#a"}}
                              << Frames{F(401, "#a"), F(404, "you are not on channel #a")}
                              << Frames{F(407, "#a alice 0 0")} << Frames{};
        // Each channel is one 618 with its member count and topic, then an empty 617 ends the
        // list. "#z 1 " keeps the space before its empty topic.
        QTest::newRow("channel list")
            << QList<Step>{{"bob", 410, "#a some topic"}, {"carol", 400, "#z"}, {"carol", 617, ""}}
            << Frames{F(410, "#a some topic")} << Frames{F(410, "#a some topic")}
            << Frames{F(405, "#z"),    F(408, "#z carol 0 0"),
                      F(409, "#z"),    F(618, "#a 2 some topic"),
                      F(618, "#z 1 "), F(617)};
        // The recipient's name matches without regard to case. The sender's nickname replaces it
        // in the delivered message.
        QTest::newRow("private message")
            << QList<Step>{{"alice", 205, "CAROL hello \"you\""}, {"alice", 205, "nobody x"}}
            << Frames{F(404, "user nobody is not online")} << Frames{}
            << Frames{F(205, "alice hello \"you\"")};
        // carol's 322 is echoed with the name as she gave it. alice's message to her is then
        // dropped without a notice, while bob's gets through.
        QTest::newRow("private message from an ignored user is dropped")
            << QList<Step>{{"carol", 322, "Alice"},
                           {"alice", 205, "carol psst"},
                           {"bob", 205, "carol hi"}}
            << Frames{} << Frames{} << Frames{F(322, "Alice"), F(205, "bob hi")};
        // 322 adds and echoes a name; X when x is already ignored gets 325. 323 on y, which is not
        // ignored, gets 324, and on x it echoes. The first 326 reports 2 for a and b, and the
        // second reports 0, so 326 also empties the list.
        QTest::newRow("ignore list")
            << QList<Step>{{"alice", 322, "x"}, {"alice", 322, "X"}, {"alice", 323, "y"},
                           {"alice", 323, "x"}, {"alice", 322, "a"}, {"alice", 322, "b"},
                           {"alice", 326, ""},  {"alice", 326, ""}}
            << Frames{F(322, "x"), F(325, "X"), F(324, "y"), F(323, "x"),
                      F(322, "a"), F(322, "b"), F(326, "2"), F(326, "0")}
            << Frames{} << Frames{};
        // 301 echoes the name as sent. An online user adds 209 with the stored nickname and a 0.
        // dave is offline, so only 301. A 20-byte name to 208 gets 302.
        QTest::newRow("hotlist add")
            << QList<Step>{{"alice", 207, "BOB"},
                           {"alice", 207, "dave"},
                           {"alice", 208, QByteArray(20, 'n')}}
            << Frames{F(301, "BOB"), F(209, "bob 0"), F(301, "dave"), F(302, QByteArray(20, 'n'))}
            << Frames{} << Frames{};
        QTest::newRow("whois of nobody") << QList<Step>{{"carol", 603, "nobody"}} << Frames{}
                                         << Frames{} << Frames{F(404, "user nobody is not online")};
        // 751 and 752 reach the named user with the sender's name. 751 to an absent user gets a
        // 404. 750 comes back to its sender unchanged. 752 to an absent user is dropped.
        QTest::newRow("pings") << QList<Step>{{"alice", 751, "bob"},
                                              {"bob", 752, "alice"},
                                              {"bob", 751, "x"},
                                              {"carol", 750, "server 12"},
                                              {"carol", 752, "x"}}
                               << Frames{F(752, "bob")}
                               << Frames{F(751, "alice"), F(404, "ping failed, x is not online")}
                               << Frames{F(750, "server 12")};
        // With no links set, only the empty 10112 that ends the list is sent.
        QTest::newRow("no links") << QList<Step>{{"carol", 10112, ""}} << Frames{} << Frames{}
                                  << Frames{F(10112)};
    }

    // Each step goes out from its client; then every client has received exactly its frames.
    void chatRoutes()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QList<Frame>, toAlice);
        QFETCH(QList<Frame>, toBob);
        QFETCH(QList<Frame>, toCarol);

        // QHash needs copyable values, so the unique_ptr from loggedIn is turned into a
        // shared_ptr.
        QHash<QByteArray, std::shared_ptr<Client>> clients;
        for (const QByteArray nickname : {"alice", "bob", "carol"}) {
            clients.insert(nickname, std::shared_ptr<Client>(loggedIn(nickname)));
            QVERIFY(clients[nickname]);
        }
        for (const QByteArray nickname : {"alice", "bob"}) {
            clients[nickname]->send(400, "#a");
            QVERIFY(roundTrip(*clients[nickname]));
        }
        // bob's join sent alice a 406. This second round trip makes sure it has arrived before the
        // queues are cleared.
        QVERIFY(roundTrip(*clients["alice"]));
        for (const auto& client : std::as_const(clients))
            client->takeAll();

        // One step at a time, so that what different clients send is handled in step order.
        for (const Step& step : std::as_const(steps)) {
            clients[step.from]->send(step.type, step.payload);
            QVERIFY(roundTrip(*clients[step.from]));
        }
        // A failed round trip shows up as a single NoFrame frame, so the compare below fails with
        // a visible mismatch.
        const auto received = [this](Client& client) {
            return roundTrip(client) ? client.takeAll() : QList<Frame>{F(NoFrame)};
        };
        QCOMPARE(received(*clients["alice"]), toAlice);
        QCOMPARE(received(*clients["bob"]), toBob);
        QCOMPARE(received(*clients["carol"]), toCarol);
    }

    // "bob" shares three MP3 files and a text file; "alice" shares one MP3 file of her own.
    void searchRoutes_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("refusal");   // the 404 before the 202, if any
        QTest::addColumn<QByteArrayList>("found"); // bob's paths, in any order

        const QByteArray help = "C:\\Music\\Beatles - Help.mp3";
        const QByteArray live = "C:\\Music\\Live\\Beatles - Live.mp3";
        const QByteArray lyrics = "C:\\Docs\\beatles lyrics.txt";
        const QByteArray base = "FILENAME CONTAINS \"beatles\" MAX_RESULTS 0";
        // Only whole words match, in any case, and only MP3 files by default. beatlesque, the text
        // file and alice's own file are left out.
        QTest::newRow("whole words, any case, MP3 only")
            << base << QByteArray() << QByteArrayList{help, live};
        // Every word must occur, and HELP occurs only in Help.mp3.
        QTest::newRow("every word")
            << QByteArray("FILENAME CONTAINS \"HELP beatles\" MAX_RESULTS 0") << QByteArray()
            << QByteArrayList{help};
        QTest::newRow("part of a word is no match")
            << QByteArray("FILENAME CONTAINS \"beat\" MAX_RESULTS 0") << QByteArray()
            << QByteArrayList{};
        // Folder names count as words, and both words occur only in the Live path.
        QTest::newRow("folder words count")
            << QByteArray("FILENAME CONTAINS \"music live\" MAX_RESULTS 0") << QByteArray()
            << QByteArrayList{live};
        QTest::newRow("excluding")
            << base + " FILENAME EXCLUDES \"live\"" << QByteArray() << QByteArrayList{help};
        // Only the Live file's 320 reaches 192.
        QTest::newRow("bitrate at least")
            << base + " BITRATE \"AT LEAST\" \"192\"" << QByteArray() << QByteArrayList{live};
        QTest::newRow("sample rate as FREQ")
            << base + " FREQ \"EQUAL TO\" \"48000\"" << QByteArray() << QByteArrayList{live};
        // bob's line speed is 0, which is at most 3, so both of his matching MP3s pass.
        QTest::newRow("line speed at best")
            << base + " LINESPEED \"AT BEST\" 3" << QByteArray() << QByteArrayList{help, live};
        // TYPE TEXT selects the file announced with 10300 and leaves the MP3s out.
        QTest::newRow("type") << base + " TYPE TEXT" << QByteArray() << QByteArrayList{lyrics};
        QTest::newRow("nothing matches") << QByteArray("FILENAME CONTAINS \"zappa\" MAX_RESULTS 0")
                                         << QByteArray() << QByteArrayList{};
        // A refusal is one 404 and then the 202, with no 201 in between.
        QTest::newRow("type ANY is refused")
            << base + " TYPE ANY" << QByteArray("ANY: invalid type for search") << QByteArrayList{};
        QTest::newRow("FREQUENCY is refused")
            << base + " FREQUENCY \"EQUAL TO\" \"48000\"" << QByteArray("invalid search request")
            << QByteArrayList{};
    }

    // 200 gets one 201 per matching file of the other users, then 202.
    void searchRoutes()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, refusal);
        QFETCH(QByteArrayList, found);
        const auto [alice, bob] = sharingPair();
        QVERIFY(alice && bob);

        alice->send(200, query);
        QList<Frame> frames;
        // Collects until the 202 arrives or a wait times out. Nothing after the 202 is read.
        for (Frame frame = alice->next(); frame.type != NoFrame; frame = alice->next()) {
            frames.append(frame);
            if (frame.type == 202)
                break;
        }
        QVERIFY(!frames.isEmpty());
        // The 202 must be the last frame collected, so a timeout before it fails here.
        QCOMPARE(frames.takeLast(), F(202));
        if (!refusal.isEmpty())
            QCOMPARE(frames.takeFirst(), F(404, refusal));
        QByteArrayList rows;
        for (const Frame& frame : std::as_const(frames)) {
            QCOMPARE(frame.type, quint32(201));
            rows.append(frame.payload);
        }
        QByteArrayList expected;
        for (const QByteArray& path : std::as_const(found))
            expected.append('"' + path + "\" " + QByteArray(32, '0') + ' ' + Shared(path) +
                            " bob 16777343 0");
        // The order of results is not fixed, so both lists are sorted before comparing.
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(rows, expected);
    }

    void browseRoutes_data()
    {
        QTest::addColumn<QByteArray>("nickname");
        QTest::addColumn<int>("files");
        // bob's three MP3 files plus the text file. Browsing lists every type, unlike a default
        // search.
        QTest::newRow("a user who shares") << QByteArray("bob") << 4;
        // Someone not online gets only the 213.
        QTest::newRow("a user who is not on") << QByteArray("carol") << 0;
    }

    // 211 gets one 212 per file of the named user, then 213.
    void browseRoutes()
    {
        QFETCH(QByteArray, nickname);
        QFETCH(int, files);
        const auto [alice, bob] = sharingPair();
        QVERIFY(alice && bob);

        alice->send(211, nickname);
        QByteArrayList rows;
        Frame frame = alice->next();
        for (; frame.type == 212; frame = alice->next())
            rows.append(frame.payload);
        QCOMPARE(frame, F(213));
        QCOMPARE(rows.size(), files);
        for (const QByteArray& row : std::as_const(rows)) {
            // Seven fields: nickname, path, digest and the four Shared() values. The .txt row
            // gives "5000 0 0 0".
            const QByteArrayList fields = SplitFields(row, 7);
            QCOMPARE(fields[0], nickname);
            QCOMPARE(fields[2], QByteArray(32, '0'));
            QCOMPARE(fields.mid(3).join(' '), Shared(fields[1]));
        }
    }

    // Leaving the server leaves every channel and tells the hotlists; an empty channel goes.
    void leavingTellsChannelsAndHotlists()
    {
        const auto alice = loggedIn("alice");
        auto bob = loggedIn("bob");
        QVERIFY(alice && bob);
        alice->send(207, "bob");
        alice->send(400, "#a");
        bob->send(400, "#a");
        bob->send(400, "#b");
        // bob's round trip first, so both of his joins are handled. Then alice's, so the 406 about
        // bob has reached her.
        QVERIFY(roundTrip(*bob));
        QVERIFY(roundTrip(*alice));
        alice->takeAll();
        // "#b" has bob as its only member.
        QCOMPARE(m_server->channelNames(), (QByteArrayList{"#a", "#b"}));
        // The channel name is found without regard to case, and members are listed as alice, then
        // bob.
        QCOMPARE(m_server->channelMembers("#A"), (QByteArrayList{"alice", "bob"}));

        bob.reset();
        // Leaving tells the channel first (407), then the hotlist (210).
        QCOMPARE(alice->next(), F(407, "#a bob 0 0"));
        QCOMPARE(alice->next(), F(210, "bob"));
        // "#b" is removed together with its last member.
        QCOMPARE(m_server->channelNames(), QByteArrayList{"#a"});

        const auto again = loggedIn("Bob");
        QVERIFY(again);
        // The 209 carries the nickname as the new user gave it, "Bob".
        QCOMPARE(alice->next(), F(209, "Bob 0"));
        // After 303, closing Bob sends alice nothing, so 303 takes bob off her hotlist.
        alice->send(303, "bob");
        QVERIFY(roundTrip(*alice));
        alice->takeAll();
        m_server->closeUser("bob", RoutingServer::CloseMode::Orderly);
        QVERIFY(roundTrip(*alice));
        QCOMPARE(alice->takeAll(), QList<Frame>{});
    }

    void whois()
    {
        const auto alice = loggedIn("alice");
        const auto bob = loggedIn("bob");
        QVERIFY(alice && bob);
        alice->send(400, "#a");
        alice->send(400, "#b");
        bob->send(603, "ALICE");
        QVERIFY(roundTrip(*alice));
        const Frame answer = bob->next();
        QCOMPARE(answer.type, 604u);
        // nickname, level, seconds online, channels, status, shared, downloads, uploads, line
        // speed, client
        const QByteArrayList fields = SplitFields(answer.payload, 11);
        // The nickname is returned as stored, although the question asked for ALICE.
        QCOMPARE(fields.mid(0, 2), (QByteArrayList{"alice", "User"}));
        QVERIFY(fields[2].toInt() >= 0);
        // The channels share one field, separated by a space, and the last field is empty.
        QCOMPARE(fields.mid(3),
                 (QByteArrayList{"#a #b", "Active", "0", "0", "0", "0", "Tavolin v0.2", ""}));
    }

    void links()
    {
        // Each link comes back as one 10112 with its five fields in order, and an empty 10112 ends
        // the list.
        m_server->setLinks({{"a.net", 8888, "b.net", 7777, 1}, {"b.net", 7777, "c.net", 8888, 2}});
        const auto alice = loggedIn("alice");
        QVERIFY(alice);
        alice->send(10112);
        QCOMPARE(alice->next(), F(10112, "a.net 8888 b.net 7777 1"));
        QCOMPARE(alice->next(), F(10112, "b.net 7777 c.net 8888 2"));
        QCOMPARE(alice->next(), F(10112));
    }

    // A client cannot make the server keep without bound.
    void chatLimits()
    {
        const auto alice = loggedIn("alice");
        QVERIFY(alice);
        // <= sends one more than each limit, so exactly one request of each kind goes over.
        for (int i = 0; i <= RoutingServer::MaxChannelsPerUser; ++i)
            alice->send(400, "#c" + QByteArray::number(i));
        // A name one byte longer than the limit.
        alice->send(400, QByteArray(RoutingServer::MaxChannelNameLength + 1, 'x'));
        for (int i = 0; i <= RoutingServer::MaxListEntries; ++i) {
            alice->send(207, "h" + QByteArray::number(i));
            alice->send(322, "i" + QByteArray::number(i));
        }
        // A topic 10 bytes over the limit is cut to MaxTopicLength rather than refused.
        alice->send(410, "#c0 " + QByteArray(RoutingServer::MaxTopicLength + 10, 't'));
        QVERIFY(roundTrip(*alice));
        const QList<Frame> frames = alice->takeAll();
        // alice is the only member, so each accepted join made one channel.
        QCOMPARE(m_server->channelNames().size(), RoutingServer::MaxChannelsPerUser);
        QVERIFY(frames.contains(F(404, "you are on too many channels")));
        QVERIFY(frames.contains(F(404, "invalid channel name")));
        // The hotlist entry past the limit is answered with 302 once.
        QCOMPARE(frames.count(F(302, "h" + QByteArray::number(RoutingServer::MaxListEntries))), 1);
        QCOMPARE(frames.count(
                     F(404, "cannot ignore i" + QByteArray::number(RoutingServer::MaxListEntries))),
                 1);
        QCOMPARE(m_server->channelTopic("#c0").size(), RoutingServer::MaxTopicLength);
    }
};

// QTEST_MAIN supplies main(). With the moc include below, every private slot runs, and each _data
// slot supplies its test's rows.
QTEST_MAIN(TestTestServer)
#include "tst_testserver.moc"
