// The main window over the program's real object graph (ClientCore) in a temporary start
// directory: its skeleton, what a user and later work find by name, and its lifecycle (start-up
// folders, page rule, debug switch, splash, uptime and throughput, login pages, close).

#include "app/clientcore.h"
#include "app/mainviewstate.h"
#include "chat/chatlines.h"
#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/commandinterpreter.h"
#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/connectionmodule.h"
#include "protocol/debuglog.h"
#include "protocol/server.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/statuspanels.h"
#include "protocol/uptimeclock.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"
#include "transfers/dataportlistener.h"
#include "transfers/downloads.h"
#include "transfers/transfersmodule.h"
#include "ui/appicon.h"
#include "ui/chatpagecontrol.h"
#include "ui/clientform.h"
#include "ui/clientmainmenu.h"
#include "ui/clientstatusbar.h"
#include "ui/debugpanel.h"
#include "ui/fatmemo.h"
#include "ui/linesmemo.h"
#include "ui/serverframe.h"
#include "ui/serverstabsheet.h"
#include "ui/servertabsheet.h"
#include "ui/speedgraph.h"
#include "ui/splashscreen.h"
#include "ui/startoptions.h"
#include "ui/transferstabsheet.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One program in a temporary start directory: Tavolin.ini (data port 0, so nothing listens)
// and, when given a port, a servers.dat with one checked server (index 0) on 127.0.0.1.
struct Program {
    // Both files are written before ClientCore is made, so the core finds its settings and server
    // list in the start directory as it starts. With no server port there is no servers.dat at
    // all.
    explicit Program(const StartOptions& options = {}, int serverPort = -1,
                     const QByteArray& extraSettings = {},
                     UptimeClock::Now now = &QDateTime::currentDateTime)
    {
        // Extra settings are appended under the same [Tavolin] section, one "key=value\n" line
        // each.
        writeFile(u"Tavolin.ini"_s, "[Tavolin]\ndefault_dataport=0\n" + extraSettings);
        if (serverPort >= 0)
            writeFile(u"servers.dat"_s, StartDirectory::localServerDat(quint16(serverPort)));
        CoreOptions coreOptions;
        coreOptions.startDirectory = dir.path();
        coreOptions.debug = options.debug;
        coreOptions.now = std::move(now);
        core = std::make_unique<ClientCore>(coreOptions, prompts);
        // The form is built over the core it is given, so it is made after the core.
        form = std::make_unique<TClientForm>(*core, options);
    }
    ~Program()
    {
        // The form goes first because it was made over *core. Reset order is fixed here and does
        // not depend on member order.
        form.reset();
        core.reset();
    }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QString status(int serverIndex) const
    {
        return core->connection().serverList().cell(serverIndex, ServerListModel::StatusColumn);
    }

    // The fake server answers a frame of type 2 with two frames: an email line and a welcome line.
    // Connecting server 0 then has to show "Connected" within 5 seconds.
    bool login(FakeServer& fake)
    {
        fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")},
                              Frame{621, QByteArrayLiteral("Welcome to the test server")}});
        core->connection().servers().connectByUser(0);
        return QTest::qWaitFor([this] { return status(0) == u"Connected"_s; }, 5000);
    }

    // dir and prompts are declared before core and form, so they exist before the core is made and
    // are destroyed after it.
    QTemporaryDir dir;
    RecordingPrompts prompts;
    std::unique_ptr<ClientCore> core;
    std::unique_ptr<TClientForm> form;
};

} // namespace

class TestClientForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Skeleton
    void titleAndWindowState();
    void mainPagesInOrder();
    void controlsFoundByName_data();
    void controlsFoundByName();
    void serverPages();
    void menuItems_data();
    void menuItems();
    void statusPanels_data();
    void statusPanels();
    void stretchPanelTakesTheSpareWidth();
    void panelTextOutsideRange();
    void statusBarMirrorsTheCore();
    void debugArgument_data();
    void debugArgument();
    void iconIsDrawn();

    // Lifecycle
    void startupFolders_data();
    void startupFolders();
    void pageRule_data();
    void pageRule();
    void debugPanel_data();
    void debugPanel();
    void aboutFromTheHelpMenu();
    void splashScreen_data();
    void splashScreen();
    void uptimeAndThroughput();
    void speedGraphPaintsOnlyWhenShown();
    void loginShowsTheServerPage();
    void connectAllFromTheMenu();
    void closeAsksFirst();
    void closeUnaskedSkipsTheQuestion();
    void keyboardControlsHaveAccessibleNames();
    void linesMemoFollowsItsModel();
};

void TestClientForm::titleAndWindowState()
{
    Program program;
    QCOMPARE(program.form->windowTitle(), u"Tavolin v0.2"_s);
    // The window starts maximized.
    QVERIFY(program.form->windowState().testFlag(Qt::WindowMaximized));
}

void TestClientForm::mainPagesInOrder()
{
    Program program;
    TClientForm& form = *program.form;
    const QStringList expected{u"Servers"_s, u"Chat"_s, u"Search"_s, u"Shares"_s, u"Transfers"_s};
    QTabWidget* pages = form.pageControl();
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i)
        titles << pages->tabText(i);
    QCOMPARE(titles, expected);
    // The program starts on the Servers page.
    QCOMPARE(pages->currentIndex(), int(TClientForm::ServersPage));
    QCOMPARE(pages->widget(TClientForm::ServersPage), form.serversTabSheet());
    QVERIFY(pages->widget(TClientForm::ChatPage)->isAncestorOf(form.chatPageControl()));
    QCOMPARE(pages->widget(TClientForm::TransfersPage), form.transfersTabSheet());
    // No server is connected, so there are no chat pages yet.
    QCOMPARE(form.chatPageControl()->count(), 0);
}

void TestClientForm::controlsFoundByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");

    QTest::newRow("menu") << u"ClientMainMenu"_s << QByteArray("QMenuBar");
    QTest::newRow("pages") << u"ClientPageControl"_s << QByteArray("QTabWidget");
    QTest::newRow("status bar") << u"ClientStatusBar"_s << QByteArray("QStatusBar");
    QTest::newRow("server list") << u"ServersTreeView"_s << QByteArray("QTreeView");
    QTest::newRow("server messages") << u"ServerMessagesMemo"_s << QByteArray("QPlainTextEdit");
    QTest::newRow("chat pages") << u"ChatPageControl"_s << QByteArray("QTabWidget");
    QTest::newRow("down text") << u"DownloadSummaryEdit"_s << QByteArray("QLineEdit");
    QTest::newRow("up text") << u"UploadSummaryEdit"_s << QByteArray("QLineEdit");
    // One row is made for each status panel, StatusPanel0 up to PanelCount - 1.
    for (int i = 0; i < ClientStatusBar::PanelCount; ++i) {
        const QString name = u"StatusPanel%1"_s.arg(i);
        QTest::newRow(qPrintable(name)) << name << QByteArray("QLabel");
    }
}

void TestClientForm::controlsFoundByName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, className);

    Program program;
    const auto found = program.form->findChildren<QWidget*>(name);
    // Exactly one widget may carry each name, so lookups by name are never ambiguous.
    QCOMPARE(found.size(), 1);
    // If the check fails, the message shows the class actually found.
    QVERIFY2(found.first()->inherits(className.constData()),
             found.first()->metaObject()->className());
}

void TestClientForm::serverPages()
{
    Program program;
    ServersTabSheet* sheet = program.form->serversTabSheet();
    QTabWidget* inner = sheet->pageControl();
    QCOMPARE(inner->count(), 2);
    QCOMPARE(inner->tabText(ServersTabSheet::ServerListPage), u"Server List"_s);
    QCOMPARE(inner->tabText(ServersTabSheet::ServerMessagesPage), u"Server Messages"_s);
    QCOMPARE(inner->currentIndex(), int(ServersTabSheet::ServerListPage));
    QVERIFY(inner->widget(ServersTabSheet::ServerListPage)->isAncestorOf(sheet->serversTreeView()));
    // The tree view shows the core's own server list model, with no copy in between.
    QCOMPARE(sheet->serversTreeView()->model(), &program.core->connection().serverList());

    // Notices from every server are one red, bold stream the user only reads.
    const QPlainTextEdit* memo = program.form->findChild<QPlainTextEdit*>(u"ServerMessagesMemo"_s);
    QCOMPARE(inner->widget(ServersTabSheet::ServerMessagesPage), memo);
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->font().bold());
    QCOMPARE(memo->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    QCOMPARE(memo->palette().color(QPalette::Inactive, QPalette::Text), QColor(Qt::red));
}

void TestClientForm::menuItems_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("shortcuts");

    QTest::newRow("connect") << u"&Connect"_s
                             << QStringList{u"Connect All"_s, u"Disconnect All"_s, u"E&xit"_s}
                             << QStringList{u"Ctrl+A"_s, u"Ctrl+D"_s, QString()};
    QTest::newRow("view") << u"&View"_s << QStringList{u"Expand Networks"_s, u"Collapse Networks"_s}
                          << QStringList{QString(), QString()};
    // "Settings" is an item of the bar itself, with nothing under it.
    QTest::newRow("settings") << u"Settings"_s << QStringList() << QStringList();
    QTest::newRow("help") << u"Help"_s << QStringList{u"About"_s} << QStringList{QString()};
}

void TestClientForm::menuItems()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, shortcuts);

    Program program;
    QStringList barTitles;
    QAction* entry = nullptr;
    // Every row also checks the bar's four titles in order. Then it picks out the one named in the
    // row.
    for (QAction* action : program.form->mainMenu()->actions()) {
        barTitles << action->text();
        if (action->text() == menu)
            entry = action;
    }
    QCOMPARE(barTitles, (QStringList{u"&Connect"_s, u"&View"_s, u"Settings"_s, u"Help"_s}));
    QVERIFY(entry);

    QStringList foundItems;
    QStringList foundShortcuts;
    if (entry->menu()) {
        // Separators are skipped, so only real items and their shortcuts are compared. An item
        // with no shortcut gives an empty string.
        for (QAction* action : entry->menu()->actions()) {
            if (action->isSeparator())
                continue;
            foundItems << action->text();
            foundShortcuts << action->shortcut().toString();
        }
    }
    QCOMPARE(foundItems, items);
    QCOMPARE(foundShortcuts, shortcuts);
}

void TestClientForm::statusPanels_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rightAligned");

    QTest::newRow("nickname") << 0 << 120 << true;
    QTest::newRow("users") << 1 << 120 << false;
    QTest::newRow("files") << 2 << 130 << false;
    QTest::newRow("gigabytes") << 3 << 130 << false;
    QTest::newRow("sharing") << 4 << 175 << false;
    QTest::newRow("uptime") << 6 << 70 << true;
}

void TestClientForm::statusPanels()
{
    QFETCH(int, panel);
    QFETCH(int, width);
    QFETCH(bool, rightAligned);

    Program program;
    TClientForm& form = *program.form;
    // The window is unmaximized and sized to 1400 by 600, so panel widths do not depend on the
    // screen.
    form.setWindowState(Qt::WindowNoState);
    form.resize(1400, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QLabel* label = form.clientStatusBar()->panelLabel(panel);
    QVERIFY(label);
    QCOMPARE(label->width(), width);
    QCOMPARE(bool(label->alignment() & Qt::AlignRight), rightAligned);

    // Panels sit left to right in index order.
    if (panel > 0) {
        const QLabel* before = form.clientStatusBar()->panelLabel(panel - 1);
        // Each panel must end left of where the next one begins.
        QVERIFY(before->geometry().right() < label->geometry().left());
    }
}

void TestClientForm::stretchPanelTakesTheSpareWidth()
{
    Program program;
    TClientForm& form = *program.form;
    form.setWindowState(Qt::WindowNoState);
    form.resize(1200, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QLabel* stretch = form.clientStatusBar()->panelLabel(ClientStatusBar::StretchPanel);
    const QLabel* uptime = form.clientStatusBar()->panelLabel(ClientStatusBar::UptimePanel);
    // The stretch panel gets its spare width only after layout, so the test polls for up to 5
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(stretch->width() >= 200, 5000);
    const int narrow = stretch->width();

    form.resize(1500, 600);
    // Widening the window by 300 pixels adds exactly 300 to the stretch panel, so no other panel
    // grows.
    QTRY_COMPARE_WITH_TIMEOUT(stretch->width(), narrow + 300, 5000);
    // The others keep their widths, and the uptime panel stays at the right end.
    QCOMPARE(uptime->width(), 70);
    QVERIFY(uptime->geometry().right() > form.width() - 40);
}

void TestClientForm::panelTextOutsideRange()
{
    ClientStatusBar bar;
    bar.setPanelText(ClientStatusBar::UptimePanel, u"00:00:01"_s);
    // Indexes out of range are ignored when set and read back as an empty string, for -1 as for
    // PanelCount.
    bar.setPanelText(ClientStatusBar::PanelCount, u"x"_s);
    bar.setPanelText(-1, u"x"_s);
    QCOMPARE(bar.panelText(ClientStatusBar::UptimePanel), u"00:00:01"_s);
    QCOMPARE(bar.panelText(ClientStatusBar::PanelCount), QString());
    QCOMPARE(bar.panelText(-1), QString());
}

void TestClientForm::statusBarMirrorsTheCore()
{
    Program program;
    StatusPanels& panels = program.core->connection().statusPanels();
    panels.setText(StatusPanels::SharingPanel, u"Sharing: 0 file(s), 0.0 GB"_s);
    panels.setText(StatusPanels::UsersPanel, u"12 Users"_s);
    // Every status bar panel shows the same text as the core's panel of the same index.
    for (int panel = 0; panel < StatusPanels::PanelCount; ++panel)
        QCOMPARE(program.form->clientStatusBar()->panelText(panel), panels.text(panel));
    // At start the uptime panel reads zero time.
    QCOMPARE(program.form->clientStatusBar()->panelText(StatusPanels::UptimePanel), u"00:00:00"_s);
}

void TestClientForm::debugArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");

    const QString program = u"tavolin"_s;
    QTest::newRow("none") << QStringList{program} << false;
    // Only the first argument after the program's own name counts, and it must be exactly
    // "/debug".
    QTest::newRow("first") << QStringList{program, u"/debug"_s} << true;
    QTest::newRow("first of two") << QStringList{program, u"/debug"_s, u"x"_s} << true;
    // The match is case-sensitive.
    QTest::newRow("capitals") << QStringList{program, u"/DEBUG"_s} << false;
    QTest::newRow("second") << QStringList{program, u"x"_s, u"/debug"_s} << false;
    QTest::newRow("longer") << QStringList{program, u"/debugx"_s} << false;
    // Argument 0 is the program itself and is never taken as a switch, even when it reads
    // "/debug".
    QTest::newRow("program named /debug") << QStringList{u"/debug"_s} << false;
    QTest::newRow("empty list") << QStringList() << false;
}

void TestClientForm::debugArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, debug);
    QCOMPARE(StartOptions::fromArguments(arguments).debug, debug);
}

void TestClientForm::iconIsDrawn()
{
    // A painter that silently fails leaves a fully transparent pixmap.
    const QImage image = drawAppIcon(32).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    // The centre pixel must be fully opaque, which a painter that did not draw cannot give.
    QVERIFY(qAlpha(image.pixel(16, 16)) == 255);
    QVERIFY(qAlpha(image.pixel(0, 0)) < 255); // rounded corner
    QVERIFY(!makeAppIcon().availableSizes().isEmpty());
}

void TestClientForm::startupFolders_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("downloads"); // relative to the start directory

    QTest::newRow("default") << QByteArray() << u"Downloads"_s;
    // An empty download_directory falls back to Downloads, as if the key were missing.
    QTest::newRow("empty value") << QByteArray("download_directory=\n") << u"Downloads"_s;
    // A relative path is taken from the start directory, and all its missing parents are made.
    QTest::newRow("missing parents")
        << QByteArray("download_directory=music/new/mp3\n") << u"music/new/mp3"_s;
}

void TestClientForm::startupFolders()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, downloads);

    Program program({}, -1, settings);
    const QDir start(program.dir.path());
    // The Incomplete folder is made at every start.
    QVERIFY(start.exists(u"Incomplete"_s));
    QVERIFY(start.exists(downloads));
    QCOMPARE(program.core->transfers().downloadDirectory(), start.absoluteFilePath(downloads));
    // The listener exists from the start but waits for the first login.
    QVERIFY(!program.core->transfers().dataPort().isActive());
}

void TestClientForm::pageRule_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("opens");

    QTest::newRow("Chat") << int(TClientForm::ChatPage) << false;
    QTest::newRow("Search") << int(TClientForm::SearchPage) << false;
    QTest::newRow("Shares") << int(TClientForm::SharesPage) << false;
    QTest::newRow("Transfers") << int(TClientForm::TransfersPage) << true;
}

void TestClientForm::pageRule()
{
    QFETCH(int, page);
    QFETCH(bool, opens);

    Program program;
    QTabWidget* pages = program.form->pageControl();
    // Switching to Transfers and then back to Servers first shows that leaving for Transfers is
    // allowed and that Servers is a known starting point.
    pages->setCurrentIndex(TClientForm::TransfersPage);
    pages->setCurrentIndex(TClientForm::ServersPage);

    pages->setCurrentIndex(page);
    // With no connection, a refused page puts Servers back in front. The view state follows the
    // page that is actually shown.
    const int expected = opens ? page : int(TClientForm::ServersPage);
    QCOMPARE(pages->currentIndex(), expected);
    QCOMPARE(int(program.core->viewState().mainPage()), expected);
    // Each refusal shows exactly one information prompt, and an allowed page shows none.
    QCOMPARE(program.prompts.texts(RecordingPrompts::Kind::Information),
             opens ? QStringList() : QStringList{u"Connect to a server first"_s});
}

void TestClientForm::debugPanel_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("with /debug") << true;
    QTest::newRow("without") << false;
}

void TestClientForm::debugPanel()
{
    QFETCH(bool, debug);

    StartOptions options;
    options.debug = debug;
    Program program(options);
    // A frame sent to a server index without a connection still passes the debug log.
    program.core->connection().servers().SendToServer(3, 404, {QByteArrayLiteral("x")});

    DebugPanel* panel = program.form->findChild<DebugPanel*>(u"DebugPanel"_s);
    QCOMPARE(panel != nullptr, debug);
    QCOMPARE(program.form->debugPanel(), panel);
    if (!debug) {
        // No panel, and no debug line is made at all.
        QCOMPARE(program.core->connection().debugLog().lineCount(DebugLog::Direction::Outgoing), 0);
        QCOMPARE(program.core->connection().debugLog().lineCount(DebugLog::Direction::Incoming), 0);
        return;
    }
    QStringList labels;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        labels << label->text();
    // The panel's labels are read in child order, "Incoming:" and then "Outgoing:".
    QCOMPARE(labels, (QStringList{u"Incoming:"_s, u"Outgoing:"_s}));
    const auto* in = panel->findChild<QComboBox*>(u"DebugInComboBox"_s);
    const auto* out = panel->findChild<QComboBox*>(u"DebugOutComboBox"_s);
    QVERIFY(in && out);
    // The lists catch up with the log once per event-loop turn.
    QTRY_COMPARE(out->count(), 1);
    QCOMPARE(in->count(), 0);
    // Len is the payload's length, here the single byte "x".
    QCOMPARE(out->currentText(), u"Server: 3 Len: 1 Msg: 404 Text: x"_s);

    // The newest line is the one shown.
    program.core->connection().servers().SendToServer(3, 404, {QByteArrayLiteral("y")});
    QTRY_COMPARE(out->count(), 2);
    QCOMPARE(out->currentText(), u"Server: 3 Len: 1 Msg: 404 Text: y"_s);

    // KILLDEBUG takes the panel away and nothing more is recorded.
    program.core->chat().commands().RunCommand(3, u"KILLDEBUG"_s, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!program.form->findChild<DebugPanel*>(u"DebugPanel"_s), 2000);
    QCOMPARE(program.form->debugPanel(), nullptr);
    program.core->connection().servers().SendToServer(3, 404, {QByteArrayLiteral("z")});
    // After KILLDEBUG, the "z" frame adds no line, so the count stays at the two lines from
    // before.
    QCOMPARE(program.core->connection().debugLog().lineCount(DebugLog::Direction::Outgoing), 2);
}

void TestClientForm::aboutFromTheHelpMenu()
{
    Program program;
    auto* menu = program.form->findChild<ClientMainMenu*>();
    QVERIFY(menu);
    menu->aboutAction()->trigger();
    QWidget* about = nullptr;
    // The About box is found among the visible top-level windows by its title. It is closed
    // afterwards so it does not outlive the test.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == u"About Tavolin"_s)
            about = window;
    }
    QVERIFY(about);
    about->close();
}

void TestClientForm::splashScreen_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal start") << false;
    QTest::newRow("debug mode") << true;
}

void TestClientForm::splashScreen()
{
    QFETCH(bool, debug);

    StartOptions options;
    options.debug = debug;
    Program program(options);
    TClientForm& form = *program.form;
    // No splash exists until the window is first shown.
    QVERIFY(!form.splashScreen());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (debug) {
        QVERIFY(!form.splashScreen());
        // In debug mode no splash is ever made.
        QVERIFY(form.findChildren<TSplashScreen*>().isEmpty());
        return;
    }
    TSplashScreen* splash = form.splashScreen();
    QVERIFY(splash);
    QVERIFY(!splash->isVisible()); // 100 ms after the first show
    QTRY_VERIFY_WITH_TIMEOUT(splash->isVisible(), 5000);
    // Once shown, the splash is a frameless 500 by 250 window that hides again on its own within
    // 10 seconds.
    QCOMPARE(splash->size(), QSize(500, 250));
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), 10000);

    // Only the first show starts it.
    form.hide();
    form.show();
    QCOMPARE(form.findChildren<TSplashScreen*>().size(), 1);
    // The second show makes no new splash, and the old one has nothing left pending.
    QVERIFY(!splash->isPending());
}

void TestClientForm::uptimeAndThroughput()
{
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0, 0));
    QDateTime now = start;
    // The core reads time through this lambda, so the test moves the clock by assigning to now.
    Program program({}, -1, {}, [&now] { return now; });
    TransfersTabSheet* transfers = program.form->transfersTabSheet();
    // Each line reads as a count, the speed in kB/s and the total in MB, all zero at start.
    QCOMPARE(transfers->downText()->text(), u"Down: 0 (0.0kB/s) 0.00MB"_s);
    QCOMPARE(transfers->upText()->text(), u"Up: 0 (0.0kB/s) 0.00MB"_s);

    // A cell's whole text is its tip, as plain text: file names come from peers.
    program.core->transfers().downloads().AddDownload(0, "ann", "C:\\<b>x</b> & y.mp3");
    const QModelIndex file =
        transfers->downloadsView()->model()->index(0, TTransferList::FileColumn);
    // "<", ">" and "&" in the peer's name are escaped in the tip, and white-space:pre keeps the
    // name on one line.
    QCOMPARE(file.data(Qt::ToolTipRole).toString(),
             u"<p style='white-space:pre'>&lt;b&gt;x&lt;/b&gt; &amp; y.mp3</p>"_s);

    now = start.addSecs(26 * 3600);
    program.core->connection().uptime().tick();
    now = start.addSecs(26 * 3600 + 1);
    program.core->connection().uptime().tick();
    // Hours go past 24 and are not folded into days: 26 hours and 1 second reads "26:00:01".
    QCOMPARE(program.form->clientStatusBar()->panelText(ClientStatusBar::UptimePanel),
             u"26:00:01"_s);
    program.core->connection().uptime().setCounterSource([] {
        // The first field shows as the Down count and the third as bytes received.
        return UptimeClock::Counters{2, 0, 2 * 1048576, 0};
    });
    // 2 MB since the sample at 26:00:00, two seconds ago.
    now = start.addSecs(26 * 3600 + 2);
    program.core->connection().uptime().tick();
    // The speed is 2 * 1048576 bytes over 2 seconds, which is 1048576 bytes a second. Divided by
    // 1024, that is "1024.0kB/s". The total, 2097152 bytes, is "2.00MB".
    QCOMPARE(transfers->downText()->text(), u"Down: 2 (1024.0kB/s) 2.00MB"_s);
    QCOMPARE(transfers->upText()->text(), u"Up: 0 (0.0kB/s) 0.00MB"_s);
    QVERIFY(program.core->connection().uptime().isRunning());
    // The speed graph's history holds the same sample.
    const QList<ThroughputHistory::Sample> graphed =
        program.core->connection().uptime().history().window();
    QVERIFY(!graphed.isEmpty());
    // The graph's newest sample is stamped with the clock's own time and holds the same 1024.0
    // kB/s.
    QCOMPARE(graphed.last().atMs, now.toMSecsSinceEpoch());
    QCOMPARE(graphed.last().down, 1024.0);
    QCOMPARE(graphed.last().up, 0.0);
}

namespace {

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every paint go through, so counting does not change what is drawn.
        return false;
    }
};

} // namespace

// Samples come every two seconds for the whole session; the graph does nothing with them while
// another page is in front, and draws at most once a second when shown.
void TestClientForm::speedGraphPaintsOnlyWhenShown()
{
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0, 0));
    QDateTime now = start;
    Program program({}, -1, {}, [&now] { return now; });
    UptimeClock& clock = program.core->connection().uptime();
    // Stopping the clock leaves tick() as the only source of samples, so the test controls exactly
    // how many arrive.
    clock.stop();
    quint64 received = 0;
    clock.setCounterSource([&received] { return UptimeClock::Counters{1, 0, received, 0}; });
    const auto samples = [&](int count) {
        // Each sample moves time 2 seconds and adds 300 KiB, which is 150 kB/s.
        for (int i = 0; i < count; ++i) {
            now = now.addSecs(2);
            received += 300 * 1024;
            clock.tick();
        }
    };
    TClientForm& form = *program.form;
    auto* graph = form.findChild<SpeedGraph*>(u"SpeedGraph"_s);
    QVERIFY(graph);
    PaintCounter counter;
    graph->installEventFilter(&counter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.pageControl()->currentIndex() != TClientForm::TransfersPage);

    samples(30);
    QTest::qWait(50);
    // Thirty samples while the graph is hidden give no paint at all.
    QCOMPARE(counter.paints, 0);
    QVERIFY(!graph->isVisible());

    form.pageControl()->setCurrentIndex(TClientForm::TransfersPage);
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 5000);
    // The hidden samples were still kept, all 30, and the first paint draws them.
    QCOMPARE(clock.history().window().size(), 30);

    // A burst of samples right after a paint: one repaint, a second later.
    QTest::qWait(100);
    const int shown = counter.paints;
    samples(5);
    QTest::qWait(200);
    // Five samples within 200 ms of the last paint do not draw at once.
    QCOMPARE(counter.paints, shown);
    QTRY_COMPARE_WITH_TIMEOUT(counter.paints, shown + 1, 3000);
    QTest::qWait(300);
    // The burst gives exactly one repaint, then nothing more.
    QCOMPARE(counter.paints, shown + 1);
}

void TestClientForm::loginShowsTheServerPage()
{
    FakeServer fake;
    Program program({}, fake.port());
    TClientForm& form = *program.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(program.login(fake));

    ChatPageControl* chat = form.chatPageControl();
    QCOMPARE(chat->count(), 1);
    // A chat page's title is the server's address with its index in brackets.
    QCOMPARE(chat->tabText(0), u"127.0.0.1 (0)"_s);
    // chat_switch_connect: the Chat page and the new server's page come to the front.
    QCOMPARE(form.pageControl()->currentIndex(), int(TClientForm::ChatPage));
    TServerTabSheet* sheet = chat->serverTabSheet(0);
    QVERIFY(sheet);
    QCOMPARE(chat->currentWidget(), sheet);
    QTabWidget* inner = sheet->findChild<QTabWidget*>(u"WindowPageControl"_s);
    QVERIFY(inner);
    QCOMPARE(inner->count(), 2);
    QCOMPARE(inner->tabText(0), u"Server Messages"_s);
    QCOMPARE(inner->tabText(1), u"Hotlist"_s);
    QCOMPARE(inner->currentIndex(), 0);

    auto* output = sheet->findChild<TFatMemo*>(u"ServerMsgFatMemo"_s);
    QVERIFY(output);
    const auto shownLines = [output] {
        QStringList lines;
        for (int i = 0; output->model() && i < output->model()->lineCount(); ++i)
            lines.append(output->model()->parts(i).text);
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        shownLines(),
        (QStringList{u"* You are connected to 127.0.0.1"_s, u"* Email set to -> anon@127.0.0.1"_s,
                     u"* Welcome to the test server"_s}),
        5000);
    const auto* memo = form.findChild<QPlainTextEdit*>(u"ServerMessagesMemo"_s);
    // In the shared messages memo each line is prefixed with the page title, and lines are
    // separated by a blank line.
    QTRY_COMPARE(memo->toPlainText(), u"[127.0.0.1 (0)] You are connected to 127.0.0.1\n\n"
                                      "[127.0.0.1 (0)] Email set to -> anon@127.0.0.1\n\n"
                                      "[127.0.0.1 (0)] Welcome to the test server"_s);
    // After login, the nickname panel shows the nick with "(User)".
    QCOMPARE(form.clientStatusBar()->panelText(ClientStatusBar::NicknamePanel), u"anon (User)"_s);

    // The input line keeps what was typed in the history and empties; nothing is sent.
    auto* input = sheet->findChild<QLineEdit*>(u"InputMemo"_s);
    QVERIFY(input);
    input->setText(u"hello"_s);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(input->text(), QString());
    // The typed line is kept in the session's history for this server index.
    QCOMPARE(program.core->chat().pages().session(0)->inputHistory, QStringList{u"hello"_s});

    // The connection goes, and its page with it; the Chat page closes.
    program.core->connection().servers().disconnectByUser(0);
    QTRY_COMPARE_WITH_TIMEOUT(chat->count(), 0, 5000);
    QCOMPARE(form.pageControl()->currentIndex(), int(TClientForm::ServersPage));
    // Disconnecting empties the nickname panel again.
    QCOMPARE(form.clientStatusBar()->panelText(ClientStatusBar::NicknamePanel), QString());
}

void TestClientForm::connectAllFromTheMenu()
{
    FakeServer fake;
    Program program({}, fake.port());
    // Here the fake server answers with the email frame alone, and the connection still reaches
    // Connected.
    fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")}});
    program.form->mainMenu()->connectAllAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(program.status(0), u"Connected"_s, 5000);
    program.form->mainMenu()->disconnectAllAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(program.status(0), u"Not connected"_s, 5000);
}

void TestClientForm::closeAsksFirst()
{
    FakeServer fake;
    // max_uploads comes only from the settings file. It checks that the file's own values survive
    // the rewrite on close.
    Program program({}, fake.port(), "max_uploads=4\n");
    TClientForm& form = *program.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(program.login(fake));
    QSignalSpy closed(&form, &TClientForm::closed);
    // This value is changed only in memory. After a Yes it has to be found in the file.
    program.core->connection().config().WriteInteger(ConfigKey::MaxDownloads, 5);

    // No: everything goes on, the connection included.
    program.prompts.confirmAnswers = {false};
    form.mainMenu()->exitAction()->trigger();
    QCOMPARE(program.prompts.texts(RecordingPrompts::Kind::Confirm),
             QStringList{u"Do you really want to close Tavolin?"_s});
    QVERIFY(form.isVisible());
    QCOMPARE(closed.size(), 0);
    // Answering No shuts nothing down: the core, the uptime clock and the live connection all
    // stay.
    QVERIFY(!program.core->isShutDown());
    QVERIFY(program.core->connection().uptime().isRunning());
    QVERIFY(fake.isConnected(0));
    QCOMPARE(program.status(0), u"Connected"_s);

    // Yes: the settings are written, the server is disconnected, the window goes.
    program.prompts.confirmAnswers = {true};
    QVERIFY(form.close());
    // The closed signal fires once, and only on the confirmed close.
    QCOMPARE(closed.size(), 1);
    QVERIFY(!form.isVisible());
    QVERIFY(program.core->isShutDown());
    QVERIFY(!program.core->connection().uptime().isRunning());
    QCOMPARE(program.status(0), u"Not connected"_s);
    // On shutdown every server connection is taken away.
    QCOMPARE(program.core->connection().servers().ServerCount(), 0);
    QVERIFY(fake.waitForDisconnected(0));
    const ConfigStore written(program.dir.filePath(u"Tavolin.ini"_s));
    QCOMPARE(written.ReadInteger(ConfigKey::MaxDownloads, 0), 5);
    QCOMPARE(written.ReadInteger(ConfigKey::MaxUploads, 0), 4);
}

// A signal or the end of the session closes as the user's "Yes" does, without asking.
void TestClientForm::closeUnaskedSkipsTheQuestion()
{
    FakeServer fake;
    Program program({}, fake.port());
    TClientForm& form = *program.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(program.login(fake));
    QSignalSpy closed(&form, &TClientForm::closed);
    program.core->connection().config().WriteInteger(ConfigKey::MaxDownloads, 6);
    // A No is kept ready, so if a question were asked the close would be refused.
    program.prompts.confirmAnswers = {false};

    form.closeUnasked();
    QCOMPARE(program.prompts.texts(RecordingPrompts::Kind::Confirm), QStringList{});
    QCOMPARE(closed.size(), 1);
    QVERIFY(!form.isVisible());
    QVERIFY(program.core->isShutDown());
    QCOMPARE(program.status(0), u"Not connected"_s);
    QVERIFY(fake.waitForDisconnected(0));
    const ConfigStore written(program.dir.filePath(u"Tavolin.ini"_s));
    QCOMPARE(written.ReadInteger(ConfigKey::MaxDownloads, 0), 6);
}

// A screen reader announces a control by its accessible name as the keyboard reaches it; a
// control without one is read out as a bare role ("edit", "tree").
void TestClientForm::keyboardControlsHaveAccessibleNames()
{
    FakeServer fake;
    Program program({}, fake.port());
    TClientForm& form = *program.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(program.login(fake)); // with the server's chat page

    QStringList unnamed;
    const QList<QWidget*> widgets = form.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Only widgets the keyboard can reach with Tab are checked.
        if (!(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(control);
        // A name made of spaces counts as missing.
        if (control->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                           widget->objectName();
    }
    // On failure the message lists each unnamed control's class and object name.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

void TestClientForm::linesMemoFollowsItsModel()
{
    // The view catches up with its model once per event-loop turn.
    ChatLines lines(3);
    LinesMemo memo(lines);
    lines.append(u"a"_s);
    lines.append(QStringList{QString(), u"b"_s});
    // An empty line shows as an empty block between "a" and "b".
    QTRY_COMPARE(memo.toPlainText(), u"a\n\nb"_s);

    // Trimmed lines leave the view; a line break inside a line does not split it.
    lines.append(QStringList{u"c\r\nd"_s, u"e"_s});
    // Five lines are held by now and only the last three stay. The "\r\n" inside "c\r\nd" is shown
    // as two spaces.
    QTRY_COMPARE(memo.toPlainText(), u"b\nc  d\ne"_s);
    QCOMPARE(memo.blockCount(), 3);

    // Many turns' worth at once: only what the model still holds is shown.
    for (int i = 0; i < 10; ++i)
        lines.append(QString::number(i));
    // After ten more lines only "7", "8" and "9" are still in the model, so only they are shown.
    QTRY_COMPARE(memo.toPlainText(), u"7\n8\n9"_s);
    QCOMPARE(memo.shownLineCount(), 3);
    lines.append(u"x"_s);
    QTRY_COMPARE(memo.toPlainText(), u"8\n9\nx"_s);

    lines.clear();
    QTRY_COMPARE(memo.toPlainText(), QString());
    lines.append(QString());
    lines.append(u"f"_s);
    QTRY_COMPARE(memo.blockCount(), 2);

    // A view made later shows what the model holds.
    const LinesMemo late(lines);
    // The earlier empty line shows here as a leading newline before "f".
    QCOMPARE(late.toPlainText(), u"\nf"_s);
}

QTEST_MAIN(TestClientForm)
#include "tst_clientform.moc"
