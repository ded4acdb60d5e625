// The chat's secondary windows, offscreen, over a core logged in to the fake server.

#include "tests/chatmsg/chatmsgfixture.h"
#include "ui/aboutform.h"
#include "ui/channellistform.h"
#include "ui/chatwindows.h"
#include "ui/linksform.h"
#include "ui/whoisform.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each slot builds its own ChatMsgCore, logs it in to the fake server and wraps a TChatWindows
// around the core's channelList, whois and links objects; frames fed in with deliver() then show
// up in the forms, and requests from the forms are read back with sent().
class TestChatWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void channelListWindow();
    void channelListFromTheCommandIsNotModal();
    void whoisWindow();
    void linksWindow();
    void aboutWindow();
    void serverTextInWindowsIsLiteral();
    void longWhoisFitsTheScreen();
};

namespace {

// Labels of a window that would read markup or open links by themselves.
QStringList LabelsNotPlain(const QWidget* window)
{
    QStringList found;
    // findChildren searches recursively by default, so labels nested inside group boxes or panels
    // are checked too.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // QLabel defaults to Qt::AutoText, which guesses rich text, so any format other than
        // PlainText counts, as does a label allowed to open links on its own.
        if (label->textFormat() != Qt::PlainText || label->openExternalLinks())
            found << label->objectName() + u": "_s + label->text();
    }
    // Each entry carries the label's name and text, so a failure message shows which label and
    // what it held.
    return found;
}

} // namespace

void TestChatWindows::channelListWindow()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    // The windows are built after login and only react to what the core objects report, so no form
    // exists on screen until a frame or request makes one appear.
    TChatWindows windows(core.channelList, core.whois, core.links);

    // The menu path opens the list as an application-modal, stay-on-top window before any row has
    // arrived.
    core.channelList.ListChannels(0);
    TChannelListForm* form = windows.channelListForm();
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowModality(), Qt::ApplicationModal);
    QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form->windowTitle(), u"Channel List"_s);
    QCOMPARE(form->counterLabel()->text(), u"Waiting for channel list..."_s);
    QCOMPARE(form->listView()->objectName(), u"ChannelListElTree"_s);

    // After two rows the title gains the fake server's address and the counter reads 2.
    QVERIFY(core.deliver({{618, "#a 3 first"}, {618, "#b 12 second topic"}}));
    QCOMPARE(form->windowTitle(), u"Channel List for 127.0.0.1"_s);
    QCOMPARE(form->counterLabel()->text(), u"2 channel(s)"_s);
    QCOMPARE(form->listView()->model()->rowCount(), 2);

    // The list is not complete: the window stays.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());

    // An empty 617 frame completes the list: the counter is prefixed with "Done..." and closing
    // becomes possible.
    QVERIFY(core.deliver(617, {}));
    QCOMPARE(form->counterLabel()->text(), u"Done...2 channel(s)"_s);
    const QModelIndex second = form->listView()->model()->index(1, 0);
    // The signal is emitted directly instead of simulating a mouse click; the form hides, a 400
    // frame with the second row's channel name is sent, and the model is emptied for the next
    // listing.
    Q_EMIT form->listView()->doubleClicked(second);
    QVERIFY(!form->isVisible());
    QCOMPARE(core.sent(400)->payload, QByteArray("#b"));
    QCOMPARE(form->listView()->model()->rowCount(), 0);
}

void TestChatWindows::channelListFromTheCommandIsNotModal()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    TChatWindows windows(core.channelList, core.whois, core.links);
    // The command path opens the same form non-modal, and a double-click there sends nothing and
    // leaves it open.
    core.channelList.ListChannelsFromCommand(0);
    TChannelListForm* form = windows.channelListForm();
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowModality(), Qt::NonModal);
    QVERIFY(core.deliver({{618, "#a 3 first"}, {617, {}}}));
    Q_EMIT form->listView()->doubleClicked(form->listView()->model()->index(0, 0));
    QVERIFY(form->isVisible()); // this form joins nothing
    // close() succeeds here because the list was completed by the 617 frame above.
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
}

void TestChatWindows::whoisWindow()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    TChatWindows windows(core.channelList, core.whois, core.links);

    // 3725 seconds is shown as 1 h 2 m 5 s (3600 + 120 + 5); the group box title joins the
    // nickname with the server address.
    QVERIFY(core.deliver(604, "alice Moderator 3725 \"#a\" Active 12 1 2 8 \"Tavolin 0.2\""));
    TWhoisForm* form = windows.whoisForm();
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), u"Whois Info"_s);
    QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form->groupBox()->title(), u"alice@127.0.0.1"_s);
    QCOMPARE(form->field(u"Time"_s)->text(), u"1 h 2 m 5 s "_s);
    QCOMPARE(form->field(u"Line"_s)->text(), u"DSL"_s);
    QCOMPARE(form->field(u"Line"_s)->palette().color(QPalette::Text), QColor(0xff, 0x00, 0xff));
    QCOMPARE(form->field(u"Class"_s)->palette().color(QPalette::Text), QColor(0xff, 0xff, 0x00));
    QVERIFY(form->field(u"Client"_s)->isReadOnly());
    // This first answer stops before any address fields, and these six captions start out
    // disabled.
    for (const QString& caption :
         {u"Ip"_s, u"Server"_s, u"Listen Port"_s, u"Data Port"_s, u"Total ULs"_s, u"Total DLs"_s})
        QVERIFY2(!form->field(caption)->isEnabled(), qPrintable(caption));

    // Escape hides the window and leaves the fields as they are; closing enables them.
    QTest::keyClick(form->field(u"User"_s), Qt::Key_Escape);
    QVERIFY(!form->isVisible());
    QVERIFY(!form->field(u"Ip"_s)->isEnabled());
    // A longer answer shows the window again and fills Ip, but the disabled state from before is
    // kept because Escape only hid the window.
    QVERIFY(core.deliver(604, "bob User 1 \"\" Active 0 0 0 3 c 1 2 10.0.0.9 6699 6700 srv"));
    QVERIFY(form->isVisible());
    QCOMPARE(form->field(u"Ip"_s)->text(), u"10.0.0.9"_s);
    QVERIFY(!form->field(u"Ip"_s)->isEnabled());
    QVERIFY(form->close());
    QVERIFY(form->field(u"Ip"_s)->isEnabled());
    // Once enabled by close(), the fields stay enabled for later answers.
    QVERIFY(core.deliver(604, "carol User 1 \"\" Active 0 0 0 3 c 1 2 10.0.0.9 6699 6700 srv"));
    QVERIFY(form->field(u"Ip"_s)->isEnabled());
}

void TestChatWindows::linksWindow()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    TChatWindows windows(core.channelList, core.whois, core.links);

    // Link frames are gathered silently; the window appears only on the empty frame that ends
    // them.
    QVERIFY(core.deliver({{10112, "A 8888 B 8888 1"}, {10112, "B 8888 C 8888 2"}}));
    QVERIFY(!windows.linksForm()->isVisible());
    QVERIFY(core.deliver(10112, {}));
    TLinksForm* form = windows.linksForm();
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowModality(), Qt::ApplicationModal);
    QCOMPARE(form->windowTitle(), u"Server links for A"_s);
    // Two links among A, B and C count three distinct servers, nested A, then B, then C, with
    // every level expanded.
    QCOMPARE(form->statusPanel()->text(), u"3 linked server(s)"_s);
    QTreeView* tree = form->treeView();
    const QModelIndex a = tree->model()->index(0, 0);
    const QModelIndex b = tree->model()->index(0, 0, a);
    QVERIFY(tree->isExpanded(a));
    QVERIFY(tree->isExpanded(b));
    QCOMPARE(tree->model()->index(0, 0, b).data().toString(), u"C"_s);
}

void TestChatWindows::aboutWindow()
{
    // The about window needs no core and no login.
    TAboutForm form;
    QCOMPARE(form.windowTitle(), u"About Tavolin"_s);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(form.textView()->isReadOnly());
    QVERIFY(form.textView()->toPlainText().startsWith(u"Tavolin v0.2"_s));
    QCOMPARE(form.textView()->document()->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(form.windowModality(), Qt::NonModal);
}

void TestChatWindows::serverTextInWindowsIsLiteral()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    TChatWindows windows(core.channelList, core.whois, core.links);

    // Markup in the nickname and in the channels field must come out character for character.
    QVERIFY(core.deliver(604, "<b>x</b> User 1 \"&amp;\" Active 0 0 0 3 <img>"));
    TWhoisForm* whois = windows.whoisForm();
    QCOMPARE(whois->groupBox()->title(), u"<b>x</b>@127.0.0.1"_s);
    QCOMPARE(whois->field(u"Channels"_s)->text(), u"&amp;"_s);

    QVERIFY(core.deliver({{10112, "<b>A</b> 8888 &amp; 8888 1"}, {10112, {}}}));
    TLinksForm* links = windows.linksForm();
    QCOMPARE(links->windowTitle(), u"Server links for <b>A</b>"_s);
    const QModelIndex top = links->treeView()->model()->index(0, 0);
    QCOMPARE(top.data().toString(), u"<b>A</b>"_s);
    QCOMPARE(links->treeView()->model()->index(0, 0, top).data().toString(), u"&amp;"_s);

    core.channelList.ListChannels(0);
    TChannelListForm* list = windows.channelListForm();
    // The topic's img tag stays plain text in the third column.
    QVERIFY(core.deliver({{618, "<b>#a</b> 3 <img src=\"file:///dev/zero\">"}, {617, {}}}));
    const QAbstractItemModel* channels = list->listView()->model();
    QCOMPARE(channels->index(0, 0).data().toString(), u"<b>#a</b>"_s);
    QVERIFY(channels->index(0, 2).data().toString().contains(u"<img"_s));

    // Every label in the three windows must be plain text with link opening off.
    for (const QWidget* window : {static_cast<QWidget*>(whois), static_cast<QWidget*>(links),
                                  static_cast<QWidget*>(list)}) {
        const QStringList notPlain = LabelsNotPlain(window);
        QVERIFY2(notPlain.isEmpty(), qPrintable(notPlain.join(u" | "_s)));
    }
    // Closing is accepted because the list was completed in the same delivery.
    QVERIFY(list->close());
}

void TestChatWindows::longWhoisFitsTheScreen()
{
    ChatMsgCore core;
    QVERIFY(core.login());
    TChatWindows windows(core.channelList, core.whois, core.links);
    const QByteArray nickname(20000, 'W');
    // A 20000-character nickname and client string must not widen the window past the available
    // screen width.
    QVERIFY(core.deliver(604, nickname + " User 1 \"\" Active 0 0 0 3 " + QByteArray(20000, 'c')));
    TWhoisForm* whois = windows.whoisForm();
    QVERIFY(whois->isVisible());
    const QRect screen = whois->screen()->availableGeometry();
    QVERIFY2(whois->frameGeometry().width() <= screen.width(),
             qPrintable(QString::number(whois->frameGeometry().width())));
    // The title is shortened rather than holding the whole nickname.
    QVERIFY(whois->groupBox()->title().size() < nickname.size());
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestChatWindows)
#include "tst_chatwindows.moc"
