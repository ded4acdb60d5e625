/*
 * Drives the chat side of the client against a fake server through the ChatMsgCore fixture, and
 * checks what each server frame does to the pages, lists and windows. Most tests log in, open a
 * page, deliver numbered frames and then compare the page's stored lines. Other tests trigger
 * client actions and read back the frames the fake received. The helpers in the anonymous
 * namespace build the expected line bytes, so each comparison matches a stored line exactly. Each
 * test builds its own ChatMsgCore, so no state carries from one test to the next.
 */
#include "tests/chatmsg/tst_chatmessages.h"

#include "chat/channelusers.h"
#include "chat/chatlinemodel.h"
#include "chat/commandinterpreter.h"
#include "chat/irctags.h"
#include "config/configkeys.h"
#include "protocol/server.h"
#include "tests/chatmsg/chatmsgfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Upper bound for the QTRY wait on the reconnect in hotlistStartsAfreshAtLogin; the reconnect
// happens asynchronously, so a plain compare could run before it.
constexpr int TimeoutMs = 5000;

// Every expected chat line starts with the fixture's stamp, so expected lines are built as S()
// plus the tagged text.
QByteArray S()
{
    return ChatMsgCore::stamp();
}

// Expected channel line: the stamp, the nickname between tagged angle brackets, a space, then the
// text. When own is true, "8" goes in place of "14" inside the opening tag, so the same call
// covers lines written by the logged-in user.
QByteArray Public(const QByteArray& nickname, const QByteArray& text, bool own = false)
{
    return S() + T("^12<^") + (own ? "8" : "14") + nickname + T("^12>^-1 ") + text;
}

// Expected private line; it differs from Public only in where the space sits, here before the
// closing tag instead of after it, so the two helpers are not interchangeable.
QByteArray Private(const QByteArray& who, const QByteArray& text, bool sent = false)
{
    return S() + T("^12<^") + (sent ? "8" : "14") + who + T("^12> ^-1") + text;
}

// A null page gives the lines of a null output rather than a crash, so a test can compare a
// conversation that was never opened and still get a plain mismatch.
QByteArrayList Lines(const ChatPage* page)
{
    return ChatMsgCore::lines(page ? page->output() : nullptr);
}

// A round trip through the client and the fake: every frame the client sent before it has
// reached the fake once this returns.
bool Flush(ChatMsgCore& core)
{
    // A whois request with the marker nickname is used because it is sent at once and echoed as
    // its own frame type.
    core.whois.RequestWhois(0, u"flush"_s);
    // The check fails unless the 603 frame read back carries the "flush" payload.
    const std::optional<Frame> frame = core.sent(603);
    return frame && frame->payload == "flush";
}

} // namespace

// --- Channels ---

void TestChatMessages::joinMakesAPageInFront()
{
    // New pages open in front: after a join from the servers view, the main view switches to the
    // chat page and the channel takes index 2, after Server Messages and Hotlist.
    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.view.selectMainPage(MainViewState::ServersPage));

    ChatPage* page = core.join("#tavolin");
    QVERIFY(page);
    QCOMPARE(page->caption(), u"Channel: #tavolin"_s);
    QCOMPARE(core.serverPage()->indexOf(page), 2);
    QCOMPARE(core.serverPage()->currentPage(), page);
    QCOMPARE(core.view.mainPage(), MainViewState::ChatPage);
    QCOMPARE(page->label(), u" Channel #tavolin: 0 user(s)"_s);
    QVERIFY(ChannelMessages::usersOf(page));
    QVERIFY(Lines(page).isEmpty());
    QCOMPARE(ChatMsgCore::lines(page->topic()), QByteArrayList());
}

void TestChatMessages::joinTwiceGivesTwoPages()
{
    // A second join for a channel that is already open adds another page instead of reusing the
    // first one, and that new page comes to the front.
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* first = core.join("#a");
    QVERIFY(core.deliver(405, "#a"));
    QCOMPARE(core.serverPage()->innerPageNames(),
             (QStringList{u"Server Messages"_s, u"Hotlist"_s, u"Channel: #a"_s, u"Channel: #a"_s}));
    ChatPage* second = core.serverPage()->page(3);
    QCOMPARE(core.serverPage()->currentPage(), second);

    // Traffic for the channel goes to the first page with that name only; the duplicate stays
    // empty.
    QVERIFY(core.deliver(403, "#a bob hi"));
    QCOMPARE(Lines(first), QByteArrayList{Public("bob", "hi")});
    QVERIFY(Lines(second).isEmpty());
}

void TestChatMessages::publicMessages_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("line");

    // The own-nickname style depends on the exact spelling: "Me" gets it, while "ME" is styled
    // like anyone else. Quotes and double spaces in the text are kept byte for byte.
    QTest::newRow("someone else") << QByteArray("#a bob hello there")
                                  << Public("bob", "hello there");
    QTest::newRow("own nickname") << QByteArray("#a Me my words") << Public("Me", "my words", true);
    QTest::newRow("own nickname in other letter case")
        << QByteArray("#a ME shouting") << Public("ME", "shouting");
    QTest::newRow("quotes in the text stay")
        << QByteArray("#a bob \"quoted\"  twice") << Public("bob", "\"quoted\"  twice");
    // A frame with no text after the nickname still gives a line, ending right after the brackets.
    QTest::newRow("empty text") << QByteArray("#a bob") << Public("bob", "");
    QTest::newRow("tags pass through")
        << QByteArray(T("#a bob ^4red\x0f plain")) << Public("bob", T("^4red\x0f plain"));
}

void TestChatMessages::publicMessages()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, line);
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    // Each row delivers one frame to a freshly joined page, so the page must hold exactly that one
    // line.
    QVERIFY(core.deliver(403, payload));
    QCOMPARE(Lines(page), QByteArrayList{line});
}

void TestChatMessages::userList()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    ChannelUsers* users = ChannelMessages::usersOf(page);
    QVERIFY(users);
    // The model tester checks every insert and remove signal the user list emits while the frames
    // below arrive.
    QAbstractItemModelTester tester(users, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Amy is listed twice with different speed codes; the first Amy row to arrive, with code 11,
    // is row 0 ("Unknown"), ahead of the one with code 1 ("14.4k"), so rows with equal names stay
    // in arrival order.
    QVERIFY(core.deliver({{408, "#a zed 10 7"}, {408, "#a Amy 3 11"}, {408, "#a Amy 3 1"}}));
    // The list sorts itself; a user listed twice has two rows; a bad speed code shows the
    // placeholder with the first icon.
    QCOMPARE(users->nicknames(), (QStringList{u"Amy"_s, u"Amy"_s, u"zed"_s}));
    // Reads the nickname, speed text, file count and icon role of one row, so a whole row is
    // compared in one go.
    const auto row = [users](int r) {
        return QStringList{users->data(users->index(r, 0)).toString(),
                           users->data(users->index(r, 1)).toString(),
                           users->data(users->index(r, 2)).toString(),
                           users->data(users->index(r, 0), ChannelUsers::SpeedIconRole).toString()};
    };
    QCOMPARE(row(0), (QStringList{u"Amy"_s, u"Unknown"_s, u"3"_s, u"0"_s}));
    QCOMPARE(row(1), (QStringList{u"Amy"_s, u"14.4k"_s, u"3"_s, u"0"_s}));
    QCOMPARE(row(2), (QStringList{u"zed"_s, u"Cable"_s, u"10"_s, u"1"_s}));
    // The label counts rows, duplicates included: Amy twice plus zed gives 3.
    QCOMPARE(page->label(), u" Channel #a: 3 user(s)"_s);
    QVERIFY(Lines(page).isEmpty()); // 408 writes no line

    // 406 adds bob to the list in sorted position and writes a join line on the page, unlike 408.
    QVERIFY(core.deliver(406, "#a bob 120 9"));
    QCOMPARE(Lines(page),
             QByteArrayList{S() + T("^3* bob ^8(T1) ^3[sharing 120 files] has joined.")});
    QCOMPARE(users->nicknames(), (QStringList{u"Amy"_s, u"Amy"_s, u"bob"_s, u"zed"_s}));
    QCOMPARE(page->label(), u" Channel #a: 4 user(s)"_s);

    // The leave for "BOB" removes the row added as "bob", so matching is case-insensitive. "ghost"
    // was never listed, but still gets a leave line, and its bad speed code shows as Unknown.
    QVERIFY(core.deliver({{407, "#a BOB 120 9"}, {407, "#a ghost 0 x"}}));
    // mid(1) skips the join line written above.
    QCOMPARE(Lines(page).mid(1),
             (QByteArrayList{S() + T("^4* BOB ^8(T1) ^4[sharing 120 files] has left."),
                             S() + T("^4* ghost ^14(Unknown) ^4[sharing 0 files] has left.")}));
    QCOMPARE(users->nicknames(), (QStringList{u"Amy"_s, u"Amy"_s, u"zed"_s}));
    QCOMPARE(page->label(), u" Channel #a: 3 user(s)"_s);

    // The page's user list is what nickname completion walks.
    QCOMPARE(page->userNicknames(), users->nicknames());
}

void TestChatMessages::partRemovesFromEveryPageOfTheChannel()
{
    // Two pages for #a and one for #b; the extra "Bob" row is added straight to the second page's
    // list, so the leave has to match it by case.
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* first = core.join("#a");
    QVERIFY(core.deliver({{405, "#a"}, {405, "#b"}}));
    ChatPage* second = core.serverPage()->page(3);
    ChatPage* other = core.channel(u"#b"_s);
    QVERIFY(core.deliver({{408, "#a bob 1 1"}, {408, "#b bob 1 1"}}));
    ChannelMessages::usersOf(second)->addUser("Bob", u"1"_s, "1");

    // One leave empties both #a lists, including the directly added "Bob", and relabels the second
    // page, while the #b list keeps its bob.
    QVERIFY(core.deliver(407, "#a bob 1 1"));
    QVERIFY(ChannelMessages::usersOf(first)->nicknames().isEmpty());
    QVERIFY(ChannelMessages::usersOf(second)->nicknames().isEmpty());
    QCOMPARE(second->label(), u" Channel #a: 0 user(s)"_s);
    QCOMPARE(ChannelMessages::usersOf(other)->nicknames(), QStringList{u"bob"_s});
    // The line goes to the first page only.
    QCOMPARE(Lines(first).size(), 1);
    QVERIFY(Lines(second).isEmpty());
}

void TestChatMessages::topicShowsOnlyTheLatest()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    // The second topic replaces the first, and it keeps its double space; neither topic frame
    // writes to the chat output.
    QVERIFY(core.deliver({{410, "#a \"first topic\""}, {410, "#a second  topic"}}));
    QCOMPARE(ChatMsgCore::lines(page->topic()),
             QByteArrayList{T("^3Topic for #a: ^-1second  topic")});
    QVERIFY(Lines(page).isEmpty());
}

void TestChatMessages::leaveRemovesThePage()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.join("#a"));
    QVERIFY(core.join("#b"));
    // Only one #a page exists, so the second leave for it finds nothing. "#B" does not match "#b":
    // channel names are compared case-sensitively here, and #b stays open.
    QVERIFY(core.deliver({{401, "#a"}, {401, "#a"}, {401, "#B"}}));
    QCOMPARE(core.serverPage()->innerPageNames(),
             (QStringList{u"Server Messages"_s, u"Hotlist"_s, u"Channel: #b"_s}));
}

void TestChatMessages::messagesWithoutAPageChangeNothing()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    // Taken before the frames so the test can show that unmatched frames write no fallback line to
    // Server Messages either.
    const int serverLines = core.serverPage()->serverMessages().lineCount();
    // "#A" differs from the joined "#a" only in case, and is treated as an unknown channel just
    // like "#nope"; none of these frames adds a page, a line or a user.
    QVERIFY(core.deliver({{403, "#A bob hi"},
                          {406, "#nope bob 1 1"},
                          {407, "#nope bob 1 1"},
                          {408, "#nope bob 1 1"},
                          {410, "#nope topic"},
                          {824, "#nope bob waves"},
                          {401, "#nope"}}));
    // Three pages: Server Messages, Hotlist and #a.
    QCOMPARE(core.serverPage()->count(), 3);
    QVERIFY(Lines(page).isEmpty());
    QVERIFY(ChannelMessages::usersOf(page)->nicknames().isEmpty());
    QCOMPARE(core.serverPage()->serverMessages().lineCount(), serverLines);
}

// --- Ignore list ---

void TestChatMessages::ignoreFiltersPublicMessagesOnly()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    // The session record keeps its own copy of the ignore set; both it and the list model are
    // checked to stay in step.
    ChatSession* record = core.pages.session(0);

    // "bob" after "Bob" is a duplicate regardless of case, so only the first spelling is kept.
    QVERIFY(core.deliver({{322, "Bob"}, {322, "bob"}}));
    QCOMPARE(core.ignoreList.ignoredUsers(0)->nicknames(), QStringList{u"Bob"_s});
    QCOMPARE(record->ignoreSet, QStringList{u"Bob"_s});

    // The ignore hides only the public line from "BOB"; the action line and the private message
    // from bob still show.
    QVERIFY(core.deliver({{403, "#a BOB hidden"}, {824, "#a bob waves"}, {205, "bob psst"}}));
    QCOMPARE(Lines(page), QByteArrayList{S() + T("^12* bob waves")});
    QCOMPARE(Lines(core.conversation(u"bob"_s)), QByteArrayList{Private("bob", "psst")});

    // The unignore in capitals removes the "Bob" row, and the next public line shows again.
    QVERIFY(core.deliver({{323, "BOB"}, {403, "#a bob shown"}}));
    QVERIFY(core.ignoreList.ignoredUsers(0)->nicknames().isEmpty());
    QVERIFY(record->ignoreSet.isEmpty());
    QCOMPARE(Lines(page).constLast(), Public("bob", "shown"));

    // 323 for a nickname without a row changes nothing.
    QVERIFY(core.deliver({{322, "carol"}, {323, "dave"}}));
    QCOMPARE(core.ignoreList.ignoredUsers(0)->nicknames(), QStringList{u"carol"_s});
    QCOMPARE(record->ignoreSet, QStringList{u"carol"_s});
}

void TestChatMessages::clearIgnoreList()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    // The clear frame empties both the model and the session copy, and the client reports the
    // count in an information box.
    QVERIFY(core.deliver({{322, "ann"}, {322, "bob"}, {326, "2"}}));
    QVERIFY(core.ignoreList.ignoredUsers(0)->nicknames().isEmpty());
    QVERIFY(core.pages.session(0)->ignoreSet.isEmpty());
    QCOMPARE(core.prompts.texts(RecordingPrompts::Kind::Information),
             QStringList{u"Removed 2 user(s) from ignore list"_s});
    // After the clear, lines from a formerly ignored user show again.
    QVERIFY(core.deliver(403, "#a ann back"));
    QCOMPARE(Lines(page), QByteArrayList{Public("ann", "back")});
}

void TestChatMessages::ignoreRequests_data()
{
    // An empty optional stands for a cancelled prompt, which is different from an empty QString
    // answer; neither one sends a frame.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::newRow("a nickname") << std::optional<QString>(u"carol"_s) << QByteArrayList{"carol"};
    QTest::newRow("spaces only are sent as typed")
        << std::optional<QString>(u"  "_s) << QByteArrayList{"  "};
    QTest::newRow("empty") << std::optional<QString>(QString()) << QByteArrayList{};
    QTest::newRow("cancelled") << std::optional<QString>() << QByteArrayList{};
}

void TestChatMessages::ignoreRequests()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QByteArrayList, payloads);
    ChatMsgCore core;
    QVERIFY(core.login());

    // One queued answer for the one prompt AddUser opens; the prompt starts with empty text.
    core.prompts.inputAnswers = {answer};
    core.ignoreList.AddUser(0);
    QCOMPARE(core.prompts.calls.size(), 1);
    QCOMPARE(core.prompts.calls[0].caption, u"Ignore user"_s);
    QCOMPARE(core.prompts.calls[0].text, QString());
    // The flush makes sure a 322 frame would have reached the fake before the list of sent frames
    // is read.
    QVERIFY(Flush(core));
    QByteArrayList sent;
    for (const Frame& frame : core.sentOfType(322))
        sent.append(frame.payload);
    QCOMPARE(sent, payloads);
    // Nothing is listed before the server confirms.
    QVERIFY(core.ignoreList.ignoredUsers(0)->nicknames().isEmpty());

    // "Remove" sends 323; the row goes with the server's answer.
    QVERIFY(core.deliver(322, "dave"));
    // Removal sends 323 with the nickname as given.
    core.ignoreList.RemoveUser(0, "dave");
    QCOMPARE(core.sent(323)->payload, QByteArray("dave"));
    QCOMPARE(core.ignoreList.ignoredUsers(0)->nicknames(), QStringList{u"dave"_s});
}

// --- Private messages ---

void TestChatMessages::receivedPrivateMessageOpensAConversation()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.view.selectMainPage(MainViewState::ServersPage));

    // A private message opens a "Msg:" page for the sender, switches the main view to chat for
    // server 0 and brings the page to the front; the quotes in the text are kept.
    QVERIFY(core.deliver(205, "bob \"hi\" there"));
    ChatPage* page = core.conversation(u"bob"_s);
    QVERIFY(page);
    QCOMPARE(page->caption(), u"Msg: bob"_s);
    QCOMPARE(core.view.mainPage(), MainViewState::ChatPage);
    QCOMPARE(core.view.currentChatServer(), 0);
    QCOMPARE(core.serverPage()->currentPage(), page);
    QCOMPARE(Lines(page), QByteArrayList{Private("bob", "\"hi\" there")});

    // A reply in another letter case goes to the same page.
    QVERIFY(core.deliver(205, "BOB again"));
    QCOMPARE(core.serverPage()->count(), 3);
    QCOMPARE(Lines(page).constLast(), Private("BOB", "again"));
}

void TestChatMessages::sentPrivateMessageIsEchoed()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.view.selectMainPage(MainViewState::ServersPage));

    // Sending through the pages' sender echoes the line locally at once as an own line from "Me",
    // and opens and fronts the conversation; the wire payload is the nickname and text joined by a
    // space.
    core.pages.sender().send(0, 205, {"carol", "hello you"});
    ChatPage* page = core.conversation(u"carol"_s);
    QVERIFY(page);
    QCOMPARE(Lines(page), QByteArrayList{Private("Me", "hello you", true)});
    QCOMPARE(core.view.mainPage(), MainViewState::ChatPage);
    QCOMPARE(core.serverPage()->currentPage(), page);
    QCOMPARE(core.sent(205)->payload, QByteArray("carol hello you"));
}

void TestChatMessages::privateMessageToAnOpenConversation()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    // Opening the page for "Bob" and then joining #a leaves the channel in front, at index 3,
    // behind the conversation.
    ChatPage* page = core.pages.OpenPrivatePage(0, u"Bob"_s.toUtf8());
    QVERIFY(core.join("#a"));
    QCOMPARE(core.serverPage()->currentIndex(), 3);

    // The lowercase "bob" reaches the existing "Bob" conversation, and no fifth page is made.
    QVERIFY(core.deliver(205, "bob back"));
    // The conversation came to the front before its line: nothing unread.
    QCOMPARE(core.serverPage()->currentPage(), page);
    // The page comes to the front before its line is added, so the page is not highlighted as
    // unread.
    QVERIFY(!page->isHighlighted());
    QCOMPARE(Lines(page), QByteArrayList{Private("bob", "back")});
    QCOMPARE(core.serverPage()->count(), 4);
}

// --- Hotlist ---

void TestChatMessages::hotlistMovesUsers()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    NicknameList* online = core.hotlist.onlineUsers(0);
    NicknameList* offline = core.hotlist.offlineUsers(0);
    QVERIFY(online && offline);
    QAbstractItemModelTester t1(online, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester t2(offline, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList resets;
    // Records every browse reset as "server:nickname", to check which moves between the lists
    // trigger one.
    core.hotlist.setBrowseReset([&resets](int serverIndex, const QString& nickname) {
        resets.append(QString::number(serverIndex) + u":"_s + nickname);
    });
    const auto rows = [online] {
        QStringList out;
        for (int r = 0; r < online->count(); ++r)
            out.append(online->cell(r, 0) + u"/"_s + online->cell(r, 1));
        return out;
    };

    // The 301 for "ALICE" is dropped as a case-insensitive duplicate of alice.
    QVERIFY(core.deliver({{301, "alice"}, {301, "ALICE"}, {301, "zed"}}));
    QCOMPARE(offline->nicknames(), (QStringList{u"alice"_s, u"zed"_s}));

    // Going online moves the user from the offline list to the online list, where the row takes
    // the spelling from the 209 frame ("Alice").
    QVERIFY(core.deliver(209, "Alice 8"));
    QCOMPARE(offline->nicknames(), QStringList{u"zed"_s});
    QCOMPARE(rows(), QStringList{u"Alice/DSL"_s});

    // A second 209 for an online user updates the speed but keeps the stored spelling. Speed code
    // 77 shows as "Unknown".
    QVERIFY(core.deliver({{209, "alice 2"}, {209, "bob 77"}}));
    QCOMPARE(rows(), (QStringList{u"Alice/28.8k"_s, u"bob/Unknown"_s}));

    // Going offline stores the 210 spelling ("ALICE"). zed was already offline, but still triggers
    // a reset and is not listed twice.
    QVERIFY(core.deliver({{210, "ALICE"}, {210, "zed"}}));
    QCOMPARE(rows(), QStringList{u"bob/Unknown"_s});
    QCOMPARE(offline->nicknames(), (QStringList{u"ALICE"_s, u"zed"_s}));
    QCOMPARE(resets, (QStringList{u"0:ALICE"_s, u"0:zed"_s}));
    QCOMPARE(core.serverPage()->hotlistModel(ServerPage::OnlineUsersList), online);
}

void TestChatMessages::hotlistRequests_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::newRow("a nickname") << std::optional<QString>(u"alice"_s) << QByteArrayList{"alice"};
    QTest::newRow("spaces only") << std::optional<QString>(u" "_s) << QByteArrayList{" "};
    QTest::newRow("empty") << std::optional<QString>(QString()) << QByteArrayList{};
    QTest::newRow("cancelled") << std::optional<QString>() << QByteArrayList{};
}

void TestChatMessages::hotlistRequests()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QByteArrayList, payloads);
    ChatMsgCore core;
    QVERIFY(core.login());
    QStringList resets;
    // Only nicknames are recorded; the server index is always 0 here.
    core.hotlist.setBrowseReset(
        [&resets](int, const QString& nickname) { resets.append(nickname); });

    core.prompts.inputAnswers = {answer};
    // Adding only sends 207 when the prompt gives a non-empty answer; the row waits for the
    // server, so the offline list stays empty.
    core.hotlist.AddUser(0);
    QCOMPARE(core.prompts.calls.size(), 1);
    QCOMPARE(core.prompts.calls[0].caption, u"Add user to hotlist"_s);
    QVERIFY(Flush(core));
    QByteArrayList sent;
    for (const Frame& frame : core.sentOfType(207))
        sent.append(frame.payload);
    QCOMPARE(sent, payloads);
    QCOMPARE(core.hotlist.offlineUsers(0)->count(), 0);

    // "Remove" deletes the row at once, from either list.
    QVERIFY(core.deliver({{301, "ann"}, {209, "bob 1"}}));
    // Unlike the ignore list, hotlist removal drops the row at once, matching "ANN" to "ann"
    // regardless of case. It still sends 303 with the spelling as given, and fires a browse reset.
    core.hotlist.RemoveUser(0, "ANN");
    core.hotlist.RemoveUser(0, "bob");
    // The two reads return the 303 frames in send order, ANN first and then bob.
    QCOMPARE(core.sent(303)->payload, QByteArray("ANN"));
    QCOMPARE(core.sent(303)->payload, QByteArray("bob"));
    QCOMPARE(core.hotlist.offlineUsers(0)->count(), 0);
    QCOMPARE(core.hotlist.onlineUsers(0)->count(), 0);
    QCOMPARE(resets, (QStringList{u"ANN"_s, u"bob"_s}));
}

void TestChatMessages::hotlistStartsAfreshAtLogin()
{
    ChatMsgCore core;
    // Auto-reconnect with a short interval and a 10-unit reconnect tick lets the second connection
    // follow the dropped one within the test timeout.
    core.config.WriteBool(ConfigKey::AutoReconnect, true);
    core.config.WriteInteger(ConfigKey::ReconnectInterval, 1);
    core.servers.setReconnectTickForTests(10);
    QVERIFY(core.login());
    // Fills all three lists, plus the ignore set in the session record, before the connection
    // drops.
    QVERIFY(core.deliver({{301, "ann"}, {209, "bob 1"}, {322, "eve"}}));

    // Closing connection 0 on the fake side forces the reconnect; waitForConnections(2) waits for
    // the second login.
    core.fake.close(0);
    QVERIFY(core.fake.waitForConnections(2));
    QTRY_COMPARE_WITH_TIMEOUT(core.list.cell(0, ServerListModel::StatusColumn), u"Connected"_s,
                              TimeoutMs);
    // After the new login every list, and the session's ignore set, starts empty again.
    QCOMPARE(core.hotlist.onlineUsers(0)->count(), 0);
    QCOMPARE(core.hotlist.offlineUsers(0)->count(), 0);
    QCOMPARE(core.ignoreList.ignoredUsers(0)->count(), 0);
    QVERIFY(core.pages.session(0)->ignoreSet.isEmpty());
}

// --- Channel list ---

void TestChatMessages::channelListFromTheMenu()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChannelList& list = core.channelList;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy shows(&list, &ChannelList::showRequested);
    QSignalSpy closes(&list, &ChannelList::closeRequested);
    QCOMPARE(list.title(), u"Channel List"_s);
    QCOMPARE(list.counterText(), u"0 channel(s)"_s);

    // The menu form sends one 617, asks to show the window with true and blocks closing until the
    // end of the list.
    core.channelList.ListChannels(0);
    QVERIFY(core.sent(617));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows[0][0].toBool(), true);
    QCOMPARE(list.counterText(), u"Waiting for channel list..."_s);
    QVERIFY(!list.canClose());

    // The first row sets the title from the server address; quotes around the topic are stripped
    // in the stored cell.
    QVERIFY(core.deliver({{618, "#a 3 \"first topic\""}}));
    QCOMPARE(list.title(), u"Channel List for 127.0.0.1"_s);
    QCOMPARE(list.counterText(), u"1 channel(s)"_s);
    QVERIFY(core.deliver({{618, "#b 12 second"}}));
    QCOMPARE(list.counterText(), u"2 channel(s)"_s);
    QCOMPARE(list.data(list.index(0, ChannelList::TopicColumn)).toString(), u"first topic"_s);
    QCOMPARE(list.data(list.index(1, ChannelList::UsersColumn)).toString(), u"12"_s);

    // Asking again while the window is up sends nothing.
    list.ListChannels(0);
    // Before the end of the list a double-click changes nothing.
    list.rowActivated(1);
    QCOMPARE(closes.size(), 0);

    // The empty 617 marks the end of the list, which allows closing and enables choosing a row.
    QVERIFY(core.deliver(617, {}));
    QCOMPARE(list.counterText(), u"Done...2 channel(s)"_s);
    QVERIFY(list.canClose());
    // Choosing row 1 only asks to close the window; the 400 join for "#b" is sent from
    // windowClosed, which also empties the list.
    list.rowActivated(1);
    QCOMPARE(closes.size(), 1);
    list.windowClosed();
    QCOMPARE(core.sent(400)->payload, QByteArray("#b"));
    QCOMPARE(list.count(), 0);
    QCOMPARE(core.sentOfType(617).size(), 1);

    // Closed without a choice: nothing is joined.
    list.ListChannels(0);
    QVERIFY(core.deliver({{618, "#c 1 x"}, {617, {}}}));
    list.windowClosed();
    QVERIFY(Flush(core));
    QCOMPARE(core.sentOfType(400).size(), 1);
    QCOMPARE(core.sentOfType(617).size(), 2);
}

void TestChatMessages::channelListFromTheCommand()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChannelList& list = core.channelList;
    QSignalSpy shows(&list, &ChannelList::showRequested);
    QSignalSpy closes(&list, &ChannelList::closeRequested);
    // A row that arrives without a request is still stored; the command form clears it before its
    // own request.
    QVERIFY(core.deliver(618, "#old 1 x")); // an answer nobody waited for
    QCOMPARE(list.count(), 1);

    // The command form shows the window with false instead of true.
    list.ListChannelsFromCommand(0);
    QVERIFY(core.sent(617));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows[0][0].toBool(), false);
    QCOMPARE(list.count(), 0);

    QVERIFY(core.deliver({{618, "#a 2 t"}, {617, {}}}));
    QCOMPARE(list.counterText(), u"Done...1 channel(s)"_s);
    list.rowActivated(0);
    QCOMPARE(closes.size(), 0); // this form joins nothing

    // LIST while the window is open sends nothing and leaves the list empty.
    list.ListChannelsFromCommand(0);
    QCOMPARE(list.count(), 0);
    list.windowClosed();
    // The flush proves that no 617 or 400 frame is still in flight when they are counted.
    QVERIFY(Flush(core));
    QCOMPARE(core.sentOfType(617).size(), 1);
    QVERIFY(core.sentOfType(400).isEmpty());
}

void TestChatMessages::channelListLetsGoWhenTheConnectionEnds()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    core.channelList.ListChannels(0);
    QVERIFY(!core.channelList.canClose());
    // Disconnecting by the user releases the close lock even though no end of the list ever
    // arrived.
    core.servers.disconnectByUser(0);
    QVERIFY(core.channelList.canClose());
}

// --- Notices ---

void TestChatMessages::userLevelNotice()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.view.isServerPageShown(0));
    // The level name is taken from the notice text and shown in the server record and in the
    // nickname panel; the whole notice is also written to Server Messages.
    QVERIFY(core.deliver(404, "Boss changed your user level to Moderator (2)."));
    QCOMPARE(core.servers.FindServer(0)->userLevel(), u"Moderator"_s);
    QCOMPARE(core.panels.text(StatusPanels::NicknamePanel), u"Me (Moderator)"_s);
    QCOMPARE(ChatMsgCore::lines(&core.serverPage()->serverMessages()).constLast(),
             QByteArray("* Boss changed your user level to Moderator (2)."));
}

void TestChatMessages::operatorNotices_data()
{
    QTest::addColumn<int>("type");
    // Each row picks which inner page is current; the notice's line on that page is compared
    // against onCurrent.
    QTest::addColumn<QString>("current"); // the current inner page
    QTest::addColumn<QByteArray>("notice");
    QTest::addColumn<QByteArrayList>("onCurrent");

    const QByteArray admins = "bob [Admins]: hi there";
    const QByteArray news = "bob [Announcement]: hi there";
    QTest::newRow("627 on a channel")
        << 627 << u"Channel: #a"_s << admins << QByteArrayList{S() + T("^51* ") + admins};
    QTest::newRow("627 on a conversation")
        << 627 << u"Msg: ann"_s << admins << QByteArrayList{S() + T("^51* ") + admins};
    // The Hotlist page gets no notice line, which matches an empty onCurrent.
    QTest::newRow("627 on the hotlist") << 627 << u"Hotlist"_s << admins << QByteArrayList{};
    QTest::newRow("628 on a channel")
        << 628 << u"Channel: #a"_s << news << QByteArrayList{S() + T("^51,0* ") + news};
    // On Server Messages the line is plain "* " plus the notice, without the stamp and colour tags
    // used on chat pages.
    QTest::newRow("628 on server messages")
        << 628 << u"Server Messages"_s << news << QByteArrayList{"* " + news};
}

void TestChatMessages::operatorNotices()
{
    QFETCH(int, type);
    QFETCH(QString, current);
    QFETCH(QByteArray, notice);
    QFETCH(QByteArrayList, onCurrent);

    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.join("#a"));
    core.pages.OpenPrivatePage(0, u"ann"_s.toUtf8());
    ServerPage* server = core.serverPage();
    // Selects the current page by its caption; indexOf gives the position among the inner pages.
    server->setCurrentIndex(int(server->innerPageNames().indexOf(current)));
    ChatPage* page = server->currentPage();
    // Pages without an output, like Hotlist, count as zero lines; for the others, existing lines
    // are skipped when comparing.
    const int before = page->output() ? page->output()->lineCount() : 0;
    // Cleared so the servers-tab log holds only this notice, prefixed with the server address and
    // index.
    core.notices.serversTabLines().clear();

    // The quoted text is unquoted, and the bracketed label depends on the frame type, as the two
    // data strings show.
    QVERIFY(core.deliver(quint32(type), "bob \"hi there\""));
    QCOMPARE(ChatMsgCore::lines(&server->serverMessages()).constLast(), "* " + notice);
    QCOMPARE(core.notices.serversTabLines().lines(),
             QStringList{u"[127.0.0.1 (0)] "_s + QString::fromUtf8(notice)});
    QCOMPARE(Lines(page).mid(before), onCurrent);
}

void TestChatMessages::opsNoticeGoesToThatChannel()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* help = core.join("#help");
    ChatPage* other = core.join("#other");
    // A private page named "#help" also gets the line, so the target is picked by page name and
    // not by page kind; "#other" gets nothing.
    ChatPage* namesake = core.pages.OpenPrivatePage(0, u"#help"_s.toUtf8());

    QVERIFY(core.deliver(404, "bob [ops/#help]: need a hand"));
    const QByteArray line = S() + T("^51* bob [ops/#help]: need a hand");
    QCOMPARE(Lines(help), QByteArrayList{line});
    QCOMPARE(Lines(namesake), QByteArrayList{line});
    QVERIFY(Lines(other).isEmpty());
    QCOMPARE(ChatMsgCore::lines(&core.serverPage()->serverMessages()).constLast(),
             QByteArray("* bob [ops/#help]: need a hand"));
}

void TestChatMessages::pings()
{
    ChatMsgCore core;
    QVERIFY(core.login());

    // A user pings us: noted, and answered at once.
    QVERIFY(core.deliver(751, "alice"));
    QCOMPARE(ChatMsgCore::lines(&core.serverPage()->serverMessages()).constLast(),
             QByteArray("* alice has requested a ping."));
    QCOMPARE(core.sent(752)->payload, QByteArray("alice"));

    // Answers to our own pings.
    ChatSession* record = core.pages.session(0);
    // Sent times two seconds in the past give an elapsed time of about 2 s, which matches the
    // \d{1,2}\.\d{3} pattern, e.g. "2.013".
    const QTime sent = QTime::currentTime().addSecs(-2);
    // Three pending pings, two for alice in different spellings, so the test can show that only
    // the first case-insensitive match is used.
    record->pingedNicknames = QStringList{u"x"_s, u"Alice"_s, u"alice"_s};
    record->pingTimes =
        QStringList{CommandInterpreter::PingTimeText(sent), CommandInterpreter::PingTimeText(sent),
                    CommandInterpreter::PingTimeText(sent)};
    // "ALICE" matches "Alice", the earlier of the two alice entries; the box shows the spelling
    // from the frame.
    QVERIFY(core.deliver(752, "ALICE 123"));
    const QStringList boxes = core.prompts.texts(RecordingPrompts::Kind::Information);
    QCOMPARE(boxes.size(), 1);
    const QRegularExpression pong(u"^Received pong from ALICE \\[\\d{1,2}\\.\\d{3}\\]$"_s);
    QVERIFY2(pong.match(boxes[0]).hasMatch(), qPrintable(boxes[0]));
    QCOMPARE(ChatMsgCore::lines(&core.serverPage()->serverMessages()).constLast(),
             "* " + boxes[0].toUtf8());
    // The first matching entry went, from both lists.
    QCOMPARE(record->pingedNicknames, (QStringList{u"x"_s, u"alice"_s}));
    QCOMPARE(record->pingTimes.size(), 2);

    // Of these four answers, two produce boxes, for a total of three; both pending lists end
    // empty, and "nobody" has no pending entry.
    QVERIFY(core.deliver({{750, "x 1"}, {752, "alice 1"}, {752, "alice 1"}, {750, "nobody 1"}}));
    QCOMPARE(core.prompts.texts(RecordingPrompts::Kind::Information).size(), 3);
    QVERIFY(record->pingedNicknames.isEmpty());
    QVERIFY(record->pingTimes.isEmpty());
}

// What the command line starts ends here: the typed line, the frame, the answer's lines.
void TestChatMessages::typedCommands()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    QSignalSpy shows(&core.channelList, &ChannelList::showRequested);

    // "/list" uses the command form: shown with false, and a repeat while the window is up sends
    // nothing.
    core.pages.SubmitInput(page, u"/list"_s);
    QVERIFY(core.sent(617));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows[0][0].toBool(), false);
    core.pages.SubmitInput(page, u"/list"_s); // the window is up: nothing goes out
    QVERIFY(Flush(core));
    QCOMPARE(core.sentOfType(617).size(), 1);

    // Plain text on a channel page sends a 402 frame with the channel name and text, but adds no
    // line until the server echoes it back.
    core.pages.SubmitInput(page, u"hello all"_s);
    QCOMPARE(core.sent(402)->payload, QByteArray("#a hello all"));
    QVERIFY(Lines(page).isEmpty()); // shown when the server sends it back
    QVERIFY(core.deliver(403, "#a Me hello all"));
    QCOMPARE(Lines(page), QByteArrayList{Public("Me", "hello all", true)});

    // "/msg" echoes the line locally at once, in the conversation it opens, unlike channel text.
    core.pages.SubmitInput(page, u"/msg bob see you"_s);
    QCOMPARE(core.sent(205)->payload, QByteArray("bob see you"));
    QCOMPARE(Lines(core.conversation(u"bob"_s)), QByteArrayList{Private("Me", "see you", true)});

    // "/ping" adds a pending entry; the 752 answer turns it into an information box.
    core.pages.SubmitInput(page, u"/ping bob"_s);
    QCOMPARE(core.sent(751)->payload, QByteArray("bob"));
    QVERIFY(core.deliver(752, "bob 1"));
    QCOMPARE(core.prompts.texts(RecordingPrompts::Kind::Information).size(), 1);
    QVERIFY(core.prompts.texts(RecordingPrompts::Kind::Information)[0].startsWith(
        u"Received pong from bob ["_s));

    // Another client answers a ping with 752 and the nickname alone, which the server passes
    // on as the answering nickname alone.
    core.pages.SubmitInput(page, u"/ping carol"_s);
    // A bare nickname, with no time field, still counts as an answer and adds a second box.
    QVERIFY(core.deliver(752, "carol"));
    QCOMPARE(core.prompts.texts(RecordingPrompts::Kind::Information).size(), 2);
}

// --- Whois and links ---

void TestChatMessages::whoisAnswer()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    // The whois answer comes back as a signal carrying a WhoisInfo value instead of as a page
    // line.
    QSignalSpy answers(&core.whois, &Whois::whoisReceived);

    core.whois.RequestWhois(0, u"alice"_s);
    QCOMPARE(core.sent(603)->payload, QByteArray("alice"));
    // The quoted fields are unquoted before parsing; the caption joins the nickname with the
    // server address.
    QVERIFY(core.deliver(604, "alice Admin 59 \"#a\" Active 3 0 1 42 \"Tavolin 0.2\""));
    QCOMPARE(answers.size(), 1);
    const WhoisInfo info = answers[0][0].value<WhoisInfo>();
    QCOMPARE(info.caption, u"alice@127.0.0.1"_s);
    QCOMPARE(info.time, u"59 s "_s);
    QCOMPARE(info.line, u"Unknown"_s);
    QCOMPARE(info.classColor, QColor(0, 0xff, 0));
    QVERIFY(!info.extraEnabled);
}

void TestChatMessages::serverLinks()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    LinksTree& links = core.links;
    QSignalSpy shows(&links, &LinksTree::showRequested);

    core.links.RequestLinks(0);
    // The links request goes out with an empty payload.
    QCOMPARE(core.sent(10112)->payload, QByteArray());

    // Each frame is one link: parent, port, child, port, hop count. "b" attaches D under B, so
    // parent names match regardless of case. A, B, C and D give 4 servers.
    QVERIFY(core.deliver(
        {{10112, "A 8888 B 8888 1"}, {10112, "A 8888 C 8888 1"}, {10112, "b 8888 D 8888 2"}}));
    // Nothing shows until the empty end frame arrives.
    QCOMPARE(shows.size(), 0);
    QVERIFY(core.deliver(10112, {}));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(links.title(), u"Server links for A"_s);
    QCOMPARE(links.statusText(), u"4 linked server(s)"_s);
    QStandardItem* a = links.tree().item(0);
    QCOMPARE(links.tree().rowCount(), 1);
    QCOMPARE(a->text(), u"A"_s);
    QCOMPARE(a->rowCount(), 2);
    QCOMPARE(a->child(0)->text(), u"B"_s);
    QCOMPARE(a->child(1)->text(), u"C"_s);
    QCOMPARE(a->child(0)->rowCount(), 1);
    QCOMPARE(a->child(0)->child(0)->text(), u"D"_s);

    // The next list starts afresh; an end with no links at all keeps the plain title.
    QVERIFY(core.deliver(10112, {}));
    QCOMPARE(links.title(), u"Server links"_s);
    QCOMPARE(links.statusText(), u"0 linked server(s)"_s);
    QCOMPARE(links.tree().rowCount(), 0);
    QCOMPARE(shows.size(), 2);
}

void TestChatMessages::linksCannotExplode()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    // Each "A-A" link doubles the nodes named A.
    QList<Frame> frames(64, Frame{10112, "A 1 A 1 1"});
    frames.append(Frame{10112, {}});
    QVERIFY(core.deliver(frames));
    QCOMPARE(core.links.nodeCount(), LinksTree::MaxNodes);
    QCOMPARE(core.links.statusText(),
             QString::number(LinksTree::MaxNodes) + u" linked server(s)"_s);
}

// --- Hostile input ---

void TestChatMessages::hostileLines_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("60,000 bytes") << QByteArray(60000, 'x');
    QByteArray colours;
    // Builds tag after tag until the text reaches 60,000 bytes, with values cycling through 0 to
    // 59 and 0 to 49.
    for (int i = 0; colours.size() < 60000; ++i)
        colours += T("^") + QByteArray::number(i % 60) + "," + QByteArray::number(i % 50);
    QTest::newRow("full of colour tags") << colours;
    // 5000 + 7 + 4993 makes one 10,000-character word with no spaces.
    QTest::newRow("10,000-character word with a link inside")
        << QByteArray(5000, 'a') + "http://" + QByteArray(4993, 'b');
    QTest::newRow("link starts without ends") << QByteArray(20000, '\x19');
    // The explicit length of 13 keeps the NUL and the bytes that follow it in the array.
    QTest::newRow("NUL and invalid UTF-8") << QByteArray("a\0b\xff\xfe\xc3(\x80 end", 13);
}

void TestChatMessages::hostileLines()
{
    QFETCH(QByteArray, text);
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    QVERIFY(core.deliver(403, "#a bob " + text));
    // The stored line must be the received bytes unchanged, however hostile they are.
    QCOMPARE(Lines(page), QByteArrayList{Public("bob", text)});
    const TaggedLineParts& parts = page->output()->parts(0);
    // "[13:07] <bob> " is 14 characters, so the limit below allows the rendered text at most one
    // character per input byte after that prefix.
    QVERIFY(parts.text.startsWith(u"[13:07] <bob> "_s));
    QVERIFY(parts.text.size() <= 14 + text.size());
    // The same text as a private message and a topic.
    QVERIFY(core.deliver({{205, "bob " + text}, {410, "#a " + text}}));
    QCOMPARE(Lines(core.conversation(u"bob"_s)), QByteArrayList{Private("bob", text)});
    // A hostile topic still ends up as exactly one topic line.
    QCOMPARE(page->topic()->lineCount(), 1);
}

void TestChatMessages::floodKeepsTheNewestLines()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    ChatPage* page = core.join("#a");
    constexpr int Burst = 10000;
    QList<Frame> frames;
    frames.reserve(Burst);
    for (int i = 0; i < Burst; ++i)
        frames.append(Frame{403, "#a bob line " + QByteArray::number(i)});
    // 10,000 frames with a 60-second limit; the page keeps only the newest lines.
    QVERIFY(core.deliver(frames, 60000));
    QCOMPARE(page->output()->lineCount(), ChatLineModel::DefaultMaxLines);
    QCOMPARE(page->output()->storedText(0), Public("bob", "line 1"));
    QCOMPARE(page->output()->storedText(ChatLineModel::DefaultMaxLines - 1),
             Public("bob", "line 9999"));
}

void TestChatMessages::namesKeepTheirBytes_data()
{
    // What the server sends, which page that makes, the line typed there and what goes out.
    QTest::addColumn<Frame>("received");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Frame>("expected");
    // Both names hold bytes that are not valid UTF-8. Each row checks that the frame sent from the
    // page carries the same bytes that arrived.
    const QByteArray channel("#caf\xe9");
    // The literal is split because "\xf6b" would be read as one hex escape; split this way, the
    // "b" stays a separate byte.
    const QByteArray nickname("b\xf6"
                              "b");
    QTest::newRow("channel: text") << Frame{405, channel} << u"hi"_s << Frame{402, channel + " hi"};
    // "/me" sends 824 with the action text in quotes.
    QTest::newRow("channel: /me") << Frame{405, channel} << u"/me waves"_s
                                  << Frame{824, channel + " \"waves\""};
    QTest::newRow("channel: /leave") << Frame{405, channel} << u"/leave"_s << Frame{401, channel};
    QTest::newRow("private: reply")
        << Frame{205, nickname + " hello"} << u"yo"_s << Frame{205, nickname + " yo"};
}

void TestChatMessages::namesKeepTheirBytes()
{
    QFETCH(Frame, received);
    QFETCH(QString, typed);
    QFETCH(Frame, expected);

    ChatMsgCore core;
    QVERIFY(core.login());
    QVERIFY(core.deliver({received}));
    ServerPage* serverPage = core.pages.page(0);
    QVERIFY(serverPage);
    // The page the received frame made is the last inner page.
    ChatPage* page = serverPage->page(serverPage->count() - 1);
    QVERIFY(page->isChannel() || page->isPrivate());
    core.pages.ShowPage(page); // "/leave" leaves the channel on screen
    core.pages.SubmitInput(page, typed);
    const auto sent = core.sent(expected.type);
    QVERIFY(sent);
    QCOMPARE(sent->payload, expected.payload);
}

void TestChatMessages::pagesPerServerAreCapped()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    QList<Frame> frames;
    // Fills every own-page slot with conversations, so the next conversation and the next channel
    // cannot get a page.
    for (int i = 0; i < ChatPages::MaxOwnPages; ++i)
        frames.append({205, "u" + QByteArray::number(i) + " hi"});
    frames.append({205, "late words"});
    frames.append({405, "#late"});
    QVERIFY(core.deliver(frames));
    ServerPage* serverPage = core.pages.page(0);
    // The count stays at the fixed pages plus the cap.
    QCOMPARE(serverPage->count(), ServerPage::FirstOwnPage + ChatPages::MaxOwnPages);
    QVERIFY(!core.conversation(u"late"_s));
    QVERIFY(!core.channel(u"#late"_s));
    // Nothing is lost: both show on the server's page, and so does what the channel says
    // until it is left; a channel never joined stays silent.
    QVERIFY(core.deliver({{403, "#late bob said"},
                          {406, "#late carol 5 3"},
                          {407, "#late dave 2 1"},
                          {410, "#late the topic"},
                          {824, "#late bob waves"},
                          {403, "#never bob unseen"},
                          {401, "#late"},
                          {403, "#late bob after"}}));
    const QByteArrayList shown = ChatMsgCore::lines(serverPage->serverMessagesPage()->output());
    // Returns the first shown line that contains the words, or an empty array if no line does.
    const auto lineWith = [&shown](const char* words) {
        for (const QByteArray& line : shown) {
            if (line.contains(words))
                return line;
        }
        return QByteArray();
    };
    // Joined with '|' so that a failure message shows every line at once.
    const QByteArray all = shown.join('|');
    for (const char* words : {"words", "Joined #late", "Left #late"})
        QVERIFY2(!lineWith(words).isEmpty(), all.constData());
    for (const char* words : {"said", "carol", "dave", "the topic", "waves"})
        QVERIFY2(lineWith(words).contains("[#late]"), all.constData());
    QVERIFY2(lineWith("unseen").isEmpty() && lineWith("after").isEmpty(), all.constData());
}
