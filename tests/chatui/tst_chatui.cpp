// The chat pages on screen (offscreen): the input line's keys, the page keys, the unread
// marks on the tabs, the private page's Close and the link opener, with a real chat core
// logged in to the fake server.

#include "chat/chatlinemodel.h"
#include "chat/chatpages.h"
#include "protocol/server.h"
#include "sharing/browsemodel.h"
#include "tests/chat/chatfixture.h"
#include "tests/support/fakeserver.h"
#include "ui/channelframe.h"
#include "ui/chatpagecontrol.h"
#include "ui/chatpagesheet.h"
#include "ui/fatmemo.h"
#include "ui/hotlisttabsheet.h"
#include "ui/inputmemo.h"
#include "ui/privmsgframe.h"
#include "ui/serverframe.h"
#include "ui/servertabsheet.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A window with the Chat tab's page control over a logged-in core.
struct Screen {
    // The core connects to the fake server's port and, when secondPort is not zero, to a second
    // port as well; ctrlDigitSelectsConnections passes a second fake server's port here. The fake
    // member is declared before core, so it is already constructed when core's initialiser reads
    // fake.port().
    explicit Screen(quint16 secondPort = 0)
        : core(fake.port(), secondPort)
    {
    }

    // Builds the page control inside the window, shows the window, logs in and makes the window
    // active. It returns false at the first step that fails, so each test wraps it in QVERIFY. The
    // window must be active before any test checks hasFocus on an input line.
    bool start()
    {
        // The window is the parent, so it owns the control and deletes it; control stays nullptr
        // until start runs.
        control = new ChatPageControl(core.core().chat(), core.view, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(control);
        window.resize(700, 400);
        window.show();
        // Because of the short-circuit, login is tried only once the window is exposed.
        if (!QTest::qWaitForWindowExposed(&window) || !core.login(fake))
            return false;
        // Activating the window and then waiting for it is what later lets the keyboard clicks and
        // focus checks reach the input lines.
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    // Reads the model side, through core.pages; frame below reads the widget side, through the
    // control's server tabs.
    ServerPage* page(int serverIndex = 0) const { return core.pages.page(serverIndex); }
    TServerFrame* frame(int serverIndex = 0) const
    {
        // If there is no tab for that server index, the sheet is null and frame returns nullptr.
        TServerTabSheet* sheet = control->serverTabSheet(serverIndex);
        return sheet ? sheet->frame() : nullptr;
    }
    TChatPageSheet* sheet(ChatPage* inner) const
    {
        // Goes through the frame of the page's own server. The frame is not checked for null, so
        // the page's server must have a tab.
        return frame(inner->serverIndex())->sheetOf(inner);
    }
    TInputMemo* input(ChatPage* inner) const { return sheet(inner)->inputLine(); }
    // Shows the page and returns its input line, focused.
    TInputMemo* focusOn(ChatPage* inner)
    {
        // Showing the page first builds its sheet and makes it visible, as
        // pagesAreBuiltWhenFirstShown checks, before its input line is taken and focused.
        core.pages.ShowPage(inner);
        TInputMemo* line = input(inner);
        line->setFocus();
        return line;
    }

    // Declared before core because core's initialiser reads fake.port(); members are constructed
    // in declaration order.
    FakeServer fake;
    ChatCore core;
    QWidget window;
    ChatPageControl* control = nullptr;
};

// Splits text into one-character strings, so a key list can mix typed characters with names such
// as "BS" that the test turns into special keys. For example, "/jo" becomes "/", "j", "o".
QStringList keysOf(const QString& text)
{
    QStringList keys;
    for (const QChar c : text)
        keys.append(QString(c));
    return keys;
}

// Registered with QDesktopServices as the handler for several schemes, with the slot name "open".
// It records each URL it is given instead of launching anything. The slot has to be invokable by
// that name for the handler to reach it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestChatUi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandCompletion_data();
    void commandCompletion();
    void historyKeys();
    void tabCompletesNicknames();
    void tabElsewhereIsConsumed();
    void tagKeys_data();
    void tagKeys();
    void enterSendsWhatWasTyped();
    void longTypedLine();
    void pagesAreBuiltWhenFirstShown();
    void altDigitSelectsInnerPages();
    void ctrlDigitSelectsConnections();
    void unreadMarksOnTabs();
    void closePrivatePage();
    void hotlistMenus();
    void channelMenus();
    void pagesHaveAccessibleNames();
    void disconnectFromTheMenu();
    void focusFollowsShownPage();
    void linksOpenOnlyWebAndMail_data();
    void linksOpenOnlyWebAndMail();
};

// Each row gives the keys typed, the text and selection that should result, and the text after one
// more key release.
void TestChatUi::commandCompletion_data()
{
    QTest::addColumn<QStringList>("keys"); // characters, or "BS" for Backspace
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("afterShift"); // after one more key release

    // "/jo" is completed to "/join", and the added "in" is left selected so that the next typed
    // character replaces it.
    QTest::newRow("jo") << keysOf(u"/jo"_s) << u"/join"_s << u"in"_s << u"/join"_s;
    QTest::newRow("typing on replaces the rest")
        << keysOf(u"/jox"_s) << u"/jox"_s << QString() << u"/jox"_s;
    QTest::newRow("typing the rest itself")
        << keysOf(u"/join"_s) << u"/join"_s << QString() << u"/join"_s;
    // Backspace takes the rest away without a new completion; the next release brings it back.
    QTest::newRow("backspace removes the rest")
        << (keysOf(u"/jo"_s) << u"BS"_s) << u"/jo"_s << QString() << u"/join"_s;
    // "k" starts two command names, so no single completion exists and the text stays as typed.
    QTest::newRow("k is two commands") << keysOf(u"/k"_s) << u"/k"_s << QString() << u"/k"_s;
    QTest::newRow("m is three commands") << keysOf(u"/m"_s) << u"/m"_s << QString() << u"/m"_s;
    // Upper-case typing still matches. The whole text is replaced by the lower-case command, with
    // the rest ("serlevel") selected.
    QTest::newRow("upper case") << keysOf(u"/SETU"_s) << u"/setuserlevel"_s << u"serlevel"_s
                                << u"/setuserlevel"_s;
    QTest::newRow("after a space nothing")
        << keysOf(u"/jo #"_s) << u"/jo #"_s << QString() << u"/jo #"_s;
}

void TestChatUi::commandCompletion()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, afterShift);

    Screen screen;
    QVERIFY(screen.start());
    TInputMemo* input = screen.focusOn(screen.page()->serverMessagesPage());
    // Each entry is one key click. "BS" becomes Backspace; any other entry is typed as text.
    for (const QString& key : std::as_const(keys)) {
        if (key == u"BS"_s)
            QTest::keyClick(input, Qt::Key_Backspace);
        else
            QTest::keyClicks(input, key);
    }
    QCOMPARE(input->text(), text);
    QCOMPARE(input->selectedText(), selected);
    // The caret sits just before the selected rest. For "/join" with "in" selected, that is 5 - 2
    // = 3, right after "/jo".
    if (!selected.isEmpty())
        QCOMPARE(input->cursorPosition(), int(text.size() - selected.size()));

    // Any further key release, Shift too, completes again.
    QTest::keyClick(input, Qt::Key_Shift);
    QCOMPARE(input->text(), afterShift);
}

void TestChatUi::historyKeys()
{
    Screen screen;
    QVERIFY(screen.start());
    TInputMemo* input = screen.focusOn(screen.page()->serverMessagesPage());

    // A fresh connection has no history.
    QTest::keyClicks(input, u"x"_s);
    // With no history yet, Up leaves the typed "x" in place.
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), u"x"_s);
    input->clear();

    QTest::keyClicks(input, u"a"_s);
    // Return and Enter both send the line, record it in the history and empty the input line.
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, u"b"_s);
    QTest::keyClick(input, Qt::Key_Enter);
    QCOMPARE(input->text(), QString());

    // Up walks the history from the newest entry back and puts the caret at the end of the
    // recalled text (1, after "b").
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), u"b"_s);
    QCOMPARE(input->cursorPosition(), 1);
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), u"a"_s);
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->text(), u"b"_s);
    // Down past the newest entry gives an empty line.
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->text(), QString());

    // The history is the connection's: another page's input line walks the same one.
    ChatPage* channel = screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    TInputMemo* other = screen.focusOn(channel);
    QTest::keyClick(other, Qt::Key_Up);
    QVERIFY(!other->text().isEmpty());
}

void TestChatUi::tabCompletesNicknames()
{
    Screen screen;
    QVERIFY(screen.start());
    ChatPage* channel = screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    // Three columns, as in the user lists the test fills: nickname, then two more fields.
    auto* users = new QStandardItemModel(0, 3);
    for (const char* nickname : {"alice", "Bob", "bobby"})
        users->appendRow({new QStandardItem(QString::fromLatin1(nickname)),
                          new QStandardItem(u"DSL"_s), new QStandardItem(u"1"_s)});
    channel->setUserList(users);
    TInputMemo* input = screen.focusOn(channel);

    QTest::keyClicks(input, u"hi AL"_s);
    // "AL" matches only "alice", regardless of case. The word is replaced and a space added, so
    // the caret lands at 9, the length of "hi alice ".
    QTest::keyClick(input, Qt::Key_Tab);
    QCOMPARE(input->text(), u"hi alice "_s);
    QCOMPARE(input->cursorPosition(), 9);
    QVERIFY(input->hasFocus());

    // Two matches: nothing changes, the caret goes back where it was.
    input->setText(u"bo and"_s);
    input->setCursorPosition(2);
    // With the caret at 2, the word is "bo", which matches both "Bob" and "bobby".
    QTest::keyClick(input, Qt::Key_Tab);
    QCOMPARE(input->text(), u"bo and"_s);
    QCOMPARE(input->cursorPosition(), 2);

    // After a command and its space, too.
    input->setText(u"/msg ali"_s);
    QTest::keyClick(input, Qt::Key_Tab);
    QCOMPARE(input->text(), u"/msg alice "_s);

    // The user list's own row order decides nothing here: one match is one match.
    users->sort(0, Qt::DescendingOrder);
    input->setText(u"bobb"_s);
    QTest::keyClick(input, Qt::Key_Tab);
    QCOMPARE(input->text(), u"bobby "_s);

    // The list on screen shows the page's model.
    auto* view = screen.sheet(channel)->frame()->findChild<QTreeView*>(u"ChannelUsersElTree"_s);
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(0, 0).data().toString(), u"bobby"_s);
}

void TestChatUi::tabElsewhereIsConsumed()
{
    Screen screen;
    QVERIFY(screen.start());
    ChatPage* conversation = screen.core.pages.AddPrivatePage(0, u"alice"_s.toUtf8());
    // Neither the server messages page nor a private page gets a user list here, so Tab finds
    // nothing to complete. It must still be taken by the input line instead of moving focus.
    for (ChatPage* inner : {screen.page()->serverMessagesPage(), conversation}) {
        TInputMemo* input = screen.focusOn(inner);
        QTest::keyClicks(input, u"hi al"_s);
        QTest::keyClick(input, Qt::Key_Tab);
        QCOMPARE(input->text(), u"hi al"_s);
        QVERIFY(input->hasFocus());
    }
}

void TestChatUi::tagKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");

    // Modifiers are stored as ints so that they fit the data table's int column; tagKeys turns
    // them back with fromInt.
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // "abcd" with "bc" selected.
    QTest::newRow("bold") << int(Qt::Key_B) << ctrl << u"a\x02"_s + u"d"_s;
    QTest::newRow("colour") << int(Qt::Key_K) << ctrl << u"a\x03"_s + u"d"_s;
    QTest::newRow("reverse") << int(Qt::Key_R) << ctrl << u"a\x16"_s + u"d"_s;
    QTest::newRow("underline") << int(Qt::Key_U) << ctrl << u"a\x1f"_s + u"d"_s;
    // Ctrl+Shift+B inserts the same tag as Ctrl+B.
    QTest::newRow("upper-case letter") << int(Qt::Key_B) << ctrlShift << u"a\x02"_s + u"d"_s;
    QTest::newRow("other letters stay themselves") << int(Qt::Key_A) << ctrl << u"abcd"_s;
}

void TestChatUi::tagKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);

    Screen screen;
    QVERIFY(screen.start());
    TInputMemo* input = screen.focusOn(screen.page()->serverMessagesPage());
    input->setText(u"abcd"_s);
    // Selects "bc", the two characters from index 1, so that a tag key replaces them.
    input->setSelection(1, 2);
    QTest::keyClick(input, Qt::Key(key), Qt::KeyboardModifiers::fromInt(modifiers));
    if (key == Qt::Key_A) {
        // Ctrl+A selects all, as usual.
        QCOMPARE(input->text(), text);
        return;
    }
    QCOMPARE(input->text(), text);
    // The caret comes after the one inserted tag character: 1 for "a" plus 1 gives 2.
    QCOMPARE(input->cursorPosition(), 2);

    // At the caret, without a selection.
    input->setText(u"xy"_s);
    input->setCursorPosition(1);
    QTest::keyClick(input, Qt::Key(key), Qt::KeyboardModifiers::fromInt(modifiers));
    QCOMPARE(input->text().size(), 3);
    QCOMPARE(input->text().at(0), u'x');
    QCOMPARE(input->text().at(2), u'y');
}

void TestChatUi::enterSendsWhatWasTyped()
{
    Screen screen;
    QVERIFY(screen.start());
    ChatPage* channel = screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    ChatPage* conversation = screen.core.pages.AddPrivatePage(0, u"bob"_s.toUtf8());
    // Frames the fake server already holds are counted so that only frames sent after this point
    // are compared.
    const qsizetype before = screen.fake.frames(0).size();

    TInputMemo* input = screen.focusOn(channel);
    QTest::keyClicks(input, u"hello all"_s);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(input->text(), QString());
    QTest::keyClick(input, Qt::Key_Return); // an empty line goes too
    // Pasted text with a line break is one message, the break included.
    input->insert(u"one\ntwo"_s);
    QTest::keyClick(input, Qt::Key_Return);

    input = screen.focusOn(conversation);
    QTest::keyClicks(input, u"psst"_s);
    QTest::keyClick(input, Qt::Key_Return);

    input = screen.focusOn(screen.page()->serverMessagesPage());
    QTest::keyClicks(input, u"nowhere"_s);
    QTest::keyClick(input, Qt::Key_Return);

    // Channel text goes out with code 402 and the channel name and a space before it, so the empty
    // line is "#a ". Private text goes out with code 205 and the nickname. The server messages
    // page sends nothing for plain text.
    const QList<Frame> expected{
        {402, "#a hello all"}, {402, "#a "}, {402, "#a one\ntwo"}, {205, "bob psst"}};
    QCOMPARE(screen.core.sentSince(screen.fake, before), expected);
}

void TestChatUi::longTypedLine()
{
    // A line of 10,000 characters: the last keys are typed into it one by one (every release
    // tries a command completion over the whole line), and it goes out cut to what a frame
    // holds. Typing all of it key by key would only time the text field's own drawing.
    Screen screen;
    QVERIFY(screen.start());
    ChatPage* channel = screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    TInputMemo* input = screen.focusOn(channel);

    // A command name that long is no command.
    input->insert(u"/"_s + QString(9989, u'k'));
    QTest::keyClicks(input, u"kkkkkkkkkk"_s);
    QCOMPARE(input->text().size(), 10000);
    QTest::keyClick(input, Qt::Key_Return);
    // The reply shows the command without its slash, upper-cased: 9999 "K"s.
    QVERIFY(screen.core.serverMessages().constLast().endsWith(u"Unknown Command: "_s +
                                                              QString(9999, u'K')));

    const qsizetype before = screen.fake.frames(0).size();
    // 9990 inserted characters plus the ten typed keys (including a space) make 10000 characters.
    input->insert(QString(9990, u'w'));
    QTest::keyClicks(input, u"wwwww wwww"_s);
    QTest::keyClick(input, Qt::Key_Return);
    const QList<Frame> sent = screen.core.sentSince(screen.fake, before);
    QCOMPARE(sent.size(), 1);
    // The frame's payload is cut to 2044 bytes, while the input history keeps all 10000 typed
    // characters.
    QCOMPARE(sent.constFirst().payload.size(), 2044);
    QCOMPARE(screen.core.pages.session(0)->inputHistory.constLast().size(), 10000);
}

void TestChatUi::pagesAreBuiltWhenFirstShown()
{
    Screen screen;
    QVERIFY(screen.start());
    ServerPage* page = screen.page();
    QList<ChatPage*> channels;
    for (const char* name : {"#a", "#b", "#c"})
        channels.append(screen.core.pages.AddChannelPage(0, name));
    TServerFrame* frame = screen.frame();
    for (ChatPage* channel : channels)
        QVERIFY(!frame->sheetOf(channel)->isBuilt());

    // Only the page on screen takes updates; the others are left out of every switch.
    const auto updating = [frame] {
        QList<ChatPage*> pages;
        for (int index = 0; index < frame->windowPageControl()->count(); ++index) {
            if (frame->sheetAt(index)->updatesEnabled())
                pages.append(frame->sheetAt(index)->page());
        }
        return pages;
    };
    QCOMPARE(updating(), QList<ChatPage*>{page->serverMessagesPage()});

    // Showing one channel builds only its sheet; channels[0] must stay unbuilt.
    screen.core.pages.ShowPage(channels[1]);
    TChatPageSheet* shown = frame->sheetOf(channels[1]);
    QVERIFY(shown->isBuilt() && shown->isVisible());
    QCOMPARE(updating(), QList<ChatPage*>{channels[1]});
    QVERIFY(shown->inputLine()->updatesEnabled());
    // QTRY_VERIFY, because focus reaches the input line through queued events rather than during
    // ShowPage.
    QTRY_VERIFY(shown->inputLine()->hasFocus());
    QVERIFY(!frame->sheetOf(channels[0])->isBuilt());

    // A tab the user picks.
    QTabBar* tabs = frame->windowPageControl()->tabBar();
    // Picking the tab on the bar must carry back to the model, so that the server page's current
    // page follows the widget.
    tabs->setCurrentIndex(frame->windowPageControl()->indexOf(frame->sheetOf(channels[2])));
    QCOMPARE(page->currentPage(), channels[2]);
    QVERIFY(frame->sheetOf(channels[2])->isBuilt());
    QCOMPARE(updating(), QList<ChatPage*>{channels[2]});
    QVERIFY(frame->sheetOf(channels[2])->views().constFirst()->updatesEnabled());
}

void TestChatUi::altDigitSelectsInnerPages()
{
    Screen screen;
    QVERIFY(screen.start());
    ServerPage* page = screen.page();
    // Adds eight private pages. Together with the two pages the connection already has, that makes
    // the ten counted below.
    for (int i = 2; i < 10; ++i)
        screen.core.pages.AddPrivatePage(0, "u" + QByteArray::number(i));
    QTabWidget* tabs = screen.frame()->windowPageControl();
    TInputMemo* input = screen.focusOn(page->serverMessagesPage());

    // Digits are one-based: Alt+2 picks index 1.
    QTest::keyClick(input, Qt::Key_2, Qt::AltModifier);
    QCOMPARE(page->currentIndex(), 1);
    QCOMPARE(tabs->currentIndex(), 1);

    // From an output view, too.
    ChatPage* fifth = page->page(4);
    screen.core.pages.ShowPage(fifth);
    TFatMemo* view = screen.sheet(fifth)->views().constFirst();
    QTest::keyClick(view, Qt::Key_9, Qt::AltModifier);
    QCOMPARE(page->currentIndex(), 8);
    QTest::keyClick(view, Qt::Key_1, Qt::AltModifier);
    QCOMPARE(page->currentIndex(), 0);

    // Ten pages: Alt+0 wants the eleventh, which is not there.
    QCOMPARE(page->count(), 10);
    input = screen.input(page->page(0));
    // Alt+0 stands for index 10, the eleventh page; with only ten pages it does nothing, and after
    // u10 is added it selects it.
    QTest::keyClick(input, Qt::Key_0, Qt::AltModifier);
    QCOMPARE(page->currentIndex(), 0);
    screen.core.pages.AddPrivatePage(0, u"u10"_s.toUtf8());
    QTest::keyClick(input, Qt::Key_0, Qt::AltModifier);
    QCOMPARE(page->currentIndex(), 10);
    QCOMPARE(tabs->currentIndex(), 10);

    // Keypad digits do not count.
    input = screen.input(page->page(10));
    // Keypad digits are ignored, so the page stays at index 10.
    QTest::keyClick(input, Qt::Key_3, Qt::AltModifier | Qt::KeypadModifier);
    QCOMPARE(page->currentIndex(), 10);
}

void TestChatUi::ctrlDigitSelectsConnections()
{
    FakeServer second;
    Screen screen(second.port());
    QVERIFY(screen.start());
    // Logs the second core connection, index 1, in to the second fake server, giving the control
    // two server tabs.
    QVERIFY(screen.core.login(second, 1));
    QCOMPARE(screen.control->count(), 2);
    screen.control->setCurrentIndex(0);
    TInputMemo* input = screen.focusOn(screen.page(0)->serverMessagesPage());

    QTest::keyClick(input, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(screen.control->currentIndex(), 1);
    QCOMPARE(screen.core.view.currentChatServer(), 1);
    // Ctrl+3 asks for a third connection, which does not exist, so the current one stays.
    QTest::keyClick(input, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(screen.control->currentIndex(), 1);
    QTest::keyClick(input, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(screen.control->currentIndex(), 0);
    QCOMPARE(screen.core.view.currentChatServer(), 0);
}

void TestChatUi::unreadMarksOnTabs()
{
    Screen screen;
    QVERIFY(screen.start());
    ServerPage* page = screen.page();
    ChatPage* a = screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    ChatPage* b = screen.core.pages.AddPrivatePage(0, u"bob"_s.toUtf8());
    QTabBar* bar = screen.frame()->windowPageControl()->tabBar();
    // Tab 2 is "#a" and tab 3 is "bob"; the colour of an unmarked tab is saved to compare against.
    const QColor plain = bar->tabTextColor(2);

    screen.core.pages.AddOutputLine(a, "\x03"
                                       "9[12:00] hello");
    QCOMPARE(bar->tabTextColor(2), TServerFrame::HighlightColor);
    QCOMPARE(bar->tabTextColor(3), plain);
    // The activity text lists marked tabs one-based: tab index 2 shows as 3, and index 3 as 4.
    QCOMPARE(screen.core.panels.text(StatusPanels::GigabytesPanel), u" Act: 3"_s);
    screen.core.pages.AddOutputLine(b, "hi");
    QCOMPARE(screen.core.panels.text(StatusPanels::GigabytesPanel), u" Act: 3, 4"_s);

    // A line in the page on screen leaves no mark.
    screen.core.pages.AddOutputLine(page->serverMessagesPage(), "notice");
    QCOMPARE(bar->tabTextColor(0), plain);

    // The user clicks the channel's tab: its mark goes.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(page->currentIndex(), 2);
    QCOMPARE(bar->tabTextColor(2), plain);
    QCOMPARE(bar->tabTextColor(3), TServerFrame::HighlightColor);
    QCOMPARE(screen.core.panels.text(StatusPanels::GigabytesPanel), u" Act: 4"_s);

    // Alt+4 selects index 3, bob's tab, which removes the last mark and empties the activity text.
    QTest::keyClick(screen.input(a), Qt::Key_4, Qt::AltModifier);
    QCOMPARE(bar->tabTextColor(3), plain);
    QCOMPARE(screen.core.panels.text(StatusPanels::GigabytesPanel), QString());
}

void TestChatUi::closePrivatePage()
{
    Screen screen;
    QVERIFY(screen.start());
    ServerPage* page = screen.page();
    ChatPage* bob = screen.core.pages.AddPrivatePage(0, u"bob"_s.toUtf8());
    screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    screen.core.pages.AddPrivatePage(0, u"carol"_s.toUtf8());
    // Tabs are server messages, the second page, bob at 2, "#a" at 3 and carol at 4; bob is shown
    // before its menu is used.
    screen.core.pages.ShowPage(bob);
    const qsizetype before = screen.fake.frames(0).size();

    auto* frame = qobject_cast<TPrivMsgFrame*>(screen.sheet(bob)->frame());
    QVERIFY(frame);
    QCOMPARE(frame->popupMenu()->objectName(), u"PrivMsgPopupMenu"_s);
    const QList<QAction*> actions = frame->popupMenu()->actions();
    QCOMPARE(actions.size(), 4);
    actions.at(0)->trigger(); // Whois
    actions.at(2)->trigger(); // Hotlist
    actions.at(3)->trigger(); // Close
    // Waits for bob's page to go: five pages become four, and carol, at index 3 now, is current.
    QTRY_COMPARE_WITH_TIMEOUT(page->count(), 4, 5000);
    QCOMPARE(page->currentIndex(), 3);
    QCOMPARE(screen.frame()->windowPageControl()->count(), 4);
    QCOMPARE(screen.frame()->windowPageControl()->currentIndex(), 3);
    QCOMPARE(screen.frame()->windowPageControl()->tabText(3), u"Msg: carol"_s);
    // Whois and Hotlist each send one frame naming bob; Close on a private page sends nothing.
    const QList<Frame> expected{{603, "bob"}, {207, "bob"}};
    QCOMPARE(screen.core.sentSince(screen.fake, before), expected);
}

namespace {

// Builds a user list with the given names in column 0 and "DSL" in every further column.
QStandardItemModel* nicknames(const QStringList& names, int columns = 1)
{
    auto* model = new QStandardItemModel(0, columns);
    for (const QString& name : names) {
        QList<QStandardItem*> row{new QStandardItem(name)};
        for (int column = 1; column < columns; ++column)
            row.append(new QStandardItem(u"DSL"_s));
        model->appendRow(row);
    }
    return model;
}

// Texts of the visible actions, in menu order. The menus are checked by which items are visible.
QStringList visibleItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions()) {
        if (action->isVisible())
            items.append(action->text());
    }
    return items;
}

// The first action with exactly that text, or nullptr when none has it.
QAction* item(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Selects the whole row through the view's selection model, replacing any earlier selection; the
// menu preparation calls read this selection.
void selectRow(QTreeView* view, int row)
{
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

void TestChatUi::hotlistMenus()
{
    Screen screen;
    QVERIFY(screen.start());
    ServerPage* page = screen.page();
    // The lists fill through the handlers, with nicknames that are not UTF-8: what the menus
    // send names the users in the server's bytes, not in a re-encoding of the text shown.
    const QByteArray alice = "al\xef"
                             "ce";
    const QByteArray bob = "b\xf6"
                           "b";
    const QByteArray eve = "\xe9ve";
    // Codes 209, 210 and 322 fill the online list, the offline list and the ignore list, one name
    // each.
    screen.fake.send(0, 209, alice + " 2");
    screen.fake.send(0, 210, bob);
    screen.fake.send(0, 322, eve);
    auto* sheet = qobject_cast<THotlistTabSheet*>(screen.sheet(page->hotlistPage())->frame());
    QVERIFY(sheet);
    QCOMPARE(sheet->onlineView()->objectName(), u"OnlineUsersElTree"_s);
    // Eve is sent last, so once the ignore list has its row, the other two lists are checked
    // directly.
    QTRY_COMPARE(sheet->ignoreView()->model()->rowCount(), 1);
    QCOMPARE(sheet->onlineView()->model()->rowCount(), 1);
    QCOMPARE(sheet->offlineView()->model()->rowCount(), 1);
    // Shown decoded as Latin-1: byte 0xEF becomes "ï".
    QCOMPARE(sheet->onlineView()->model()->index(0, 0).data().toString(), u"al\u00efce"_s);
    QMenu* menu = sheet->hotlistMenu();
    const auto inputBoxes = [&screen] {
        return screen.core.prompts.texts(RecordingPrompts::Kind::Input);
    };
    const qsizetype before = screen.fake.frames(0).size();

    // With no row selected, Add is the only visible item.
    sheet->prepareHotlistMenu(sheet->onlineView(), {}, false);
    QCOMPARE(visibleItems(menu), QStringList{u"Add"_s});
    selectRow(sheet->onlineView(), 0);
    sheet->prepareHotlistMenu(sheet->onlineView(), {}, false);
    QCOMPARE(visibleItems(menu),
             (QStringList{u"Browse"_s, u"Whois"_s, u"Message"_s, u"Add"_s, u"Remove"_s}));
    // A browse runs on this connection (the list as the browse request leaves it).
    qobject_cast<BrowseModel*>(page->browseList())->begin("carol");
    sheet->prepareHotlistMenu(sheet->onlineView(), {}, false);
    QCOMPARE(visibleItems(menu), (QStringList{u"Whois"_s, u"Message"_s, u"Add"_s, u"Remove"_s}));
    item(menu, u"Whois"_s)->trigger();
    item(menu, u"Message"_s)->trigger();
    // Message opens a private page whose wire name is the raw bytes, not a re-encoding of the
    // shown text.
    QVERIFY(screen.core.pages.FindPrivatePage(0, alice));
    QCOMPARE(page->currentPage()->wireName(), alice);
    // "Add" asks for the nickname (the test leaves the box unanswered: nothing is sent).
    item(menu, u"Add"_s)->trigger();
    QCOMPARE(inputBoxes().size(), 1);

    // The offline list: only Add and, with a row, Remove.
    sheet->prepareHotlistMenu(sheet->offlineView(), {}, false);
    QCOMPARE(visibleItems(menu), QStringList{u"Add"_s});
    selectRow(sheet->offlineView(), 0);
    sheet->prepareHotlistMenu(sheet->offlineView(), {}, false);
    QCOMPARE(visibleItems(menu), (QStringList{u"Add"_s, u"Remove"_s}));
    item(menu, u"Remove"_s)->trigger();
    QCOMPARE(screen.fake.waitForFrame(303)->payload, bob);

    // The ignore list.
    sheet->prepareIgnoreMenu({}, false);
    QCOMPARE(visibleItems(sheet->ignoreMenu()), QStringList{u"Add"_s});
    selectRow(sheet->ignoreView(), 0);
    sheet->prepareIgnoreMenu({}, false);
    QCOMPARE(visibleItems(sheet->ignoreMenu()), (QStringList{u"Add"_s, u"Remove"_s}));
    item(sheet->ignoreMenu(), u"Remove"_s)->trigger();
    QCOMPARE(screen.fake.waitForFrame(323)->payload, eve);

    // Only Whois and the two Removes send frames; Message opens a page and Add only asks with a
    // box.
    const QList<Frame> expected{{603, alice}, {303, bob}, {323, eve}};
    QCOMPARE(screen.core.sentSince(screen.fake, before), expected);
}

void TestChatUi::channelMenus()
{
    Screen screen;
    QVERIFY(screen.start());
    ChatPage* channel = screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    channel->setUserList(nicknames({u"alice"_s, u"bob"_s}, 3));
    channel->setLabel(u" Channel #a: 2 user(s)"_s);
    screen.core.pages.ShowPage(channel);
    auto* frame = qobject_cast<TChannelFrame*>(screen.sheet(channel)->frame());
    QVERIFY(frame);
    QCOMPARE(frame->channelLabel()->text(), u" Channel #a: 2 user(s)"_s);
    const qsizetype before = screen.fake.frames(0).size();

    // Without a selected row every item is there and does nothing.
    QMenu* users = frame->usersMenu();
    QCOMPARE(visibleItems(users),
             (QStringList{u"Browse"_s, u"Hotlist"_s, u"Ignore"_s, u"Message"_s, u"Whois"_s}));
    // With no row selected, triggering every item opens no page, so the count stays at three, "#a"
    // being the third.
    for (QAction* action : users->actions())
        action->trigger();
    QCOMPARE(screen.page()->count(), 3);

    selectRow(frame->usersView(), 1);
    // The selected nickname comes back as bytes.
    QCOMPARE(frame->selectedNickname(), QByteArray("bob"));
    item(users, u"Hotlist"_s)->trigger();
    item(users, u"Ignore"_s)->trigger();
    item(users, u"Whois"_s)->trigger();
    item(users, u"Message"_s)->trigger();
    QCOMPARE(screen.page()->currentPage()->caption(), u"Msg: bob"_s);

    QMenu* output = frame->outputMenu();
    QCOMPARE(output->objectName(), u"PrivMsgPopupMenu"_s);
    QCOMPARE(visibleItems(output), (QStringList{u"Close"_s, u"List Channels"_s}));
    item(output, u"List Channels"_s)->trigger();
    QVERIFY(screen.fake.waitForFrame(617));
    // Close sends the part frame (401 "#a") but keeps the page.
    item(output, u"Close"_s)->trigger();
    // The page stays until the server confirms the part.
    QVERIFY(screen.core.pages.FindChannelPage(0, u"#a"_s.toUtf8()));

    // Frames appear in the order the items were triggered: Hotlist, Ignore, Whois, List Channels
    // with an empty payload, then Close. Message sends nothing.
    const QList<Frame> expected{{207, "bob"}, {322, "bob"}, {603, "bob"}, {617, {}}, {401, "#a"}};
    QCOMPARE(screen.core.sentSince(screen.fake, before), expected);
}

// Every control the keyboard reaches on a server, channel and private page has a name a
// screen reader can say, and so do the output views, which a screen reader reads.
void TestChatUi::pagesHaveAccessibleNames()
{
    Screen screen;
    QVERIFY(screen.start());
    screen.core.pages.AddChannelPage(0, u"#a"_s.toUtf8());
    screen.core.pages.AddPrivatePage(0, u"bob"_s.toUtf8());

    QStringList unnamed;
    const QList<QWidget*> widgets = screen.window.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Widgets that take no Tab focus are skipped, except output views, which are always
        // checked.
        if (!(widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<TFatMemo*>(widget))
            continue;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(control);
        // Each control without a name is recorded by class and object name, so the failure message
        // lists them all.
        if (control->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                           widget->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

void TestChatUi::disconnectFromTheMenu()
{
    Screen screen;
    QVERIFY(screen.start());
    QMenu* menu = screen.frame()->serverMessagesMenu();
    QCOMPARE(menu->objectName(), u"ServerFramePopupMenu"_s);
    QCOMPARE(visibleItems(menu), QStringList{u"Disconnect"_s});
    item(menu, u"Disconnect"_s)->trigger();
    // Disconnecting removes the server tab; the wait allows for the disconnect to go through
    // events.
    QTRY_COMPARE_WITH_TIMEOUT(screen.control->count(), 0, 5000);
    QCOMPARE(screen.core.list.cell(0, ServerListModel::StatusColumn), u"Not connected"_s);
    QVERIFY(!screen.core.servers.FindServer(0));
}

void TestChatUi::focusFollowsShownPage()
{
    Screen screen;
    QVERIFY(screen.start());
    // Opening the private page moves focus to its input line through events, hence the wait.
    ChatPage* bob = screen.core.pages.OpenPrivatePage(0, u"bob"_s.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(screen.input(bob)->hasFocus(), 5000);
    QCOMPARE(screen.frame()->windowPageControl()->tabText(2), u"Msg: bob"_s);

    // A caption with "&" is shown as it is, not as a shortcut marker.
    screen.core.pages.AddChannelPage(0, u"#rock&roll"_s.toUtf8());
    // Qt tab text reads "&" as a shortcut marker, so the caption's "&" is doubled to show as
    // itself.
    QCOMPARE(screen.frame()->windowPageControl()->tabText(3), u"Channel: #rock&&roll"_s);

    screen.page()->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(screen.input(screen.page()->page(0))->hasFocus(), 5000);
}

void TestChatUi::linksOpenOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened

    QTest::newRow("www") << u"www.example.org"_s << u"http://www.example.org"_s;
    QTest::newRow("http") << u"http://example.org/a?b=c"_s << u"http://example.org/a?b=c"_s;
    QTest::newRow("mail") << u"ann@example.org"_s << u"mailto:ann@example.org"_s;
    QTest::newRow("local file") << u"/etc/passwd"_s << QString();
    QTest::newRow("file scheme") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("program") << u"xterm"_s << QString();
}

void TestChatUi::linksOpenOnlyWebAndMail()
{
    QFETCH(QString, target);
    QFETCH(QString, opened);

    UrlCatcher catcher;
    // Handlers for all five schemes, file included, catch anything OpenLink passes on. They are
    // removed again before the next row, so each row starts without them. The check right after
    // OpenLink expects the URL to have been handed over by then.
    for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    ChatViews::OpenLink(target);
    for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    if (opened.isEmpty())
        QVERIFY(catcher.urls.isEmpty());
    else
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(opened)});
}

QTEST_MAIN(TestChatUi)
#include "tst_chatui.moc"
