// The settings dialog, its folder chooser and the Shares page's player controls, found by their
// object names and driven as a user would, over the program's real core.

#include "app/settingscontroller.h"
#include "chat/chatmodule.h"
#include "chat/commandinterpreter.h"
#include "config/configkeys.h"
#include "player/playermodule.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharesmodel.h"
#include "sharing/sharingmodule.h"
#include "tests/connections/clientfixture.h"
#include "ui/fileslocationform.h"
#include "ui/playercontrols.h"
#include "ui/settingsform.h"
#include "ui/sharestabsheet.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Finds a child by object name and logs the name when there is none, so a failing test shows which
// name it was; the result can be null.
template <typename T> T* child(QWidget* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// Sends a FocusOut straight to the field, so its on-leave handling, such as raising a number to
// its floor, runs without another widget taking focus.
void leaveField(QWidget* field)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field, &out);
}

} // namespace

class TestSettingsUi final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlsShowTheStore();
    void numberFieldsFilterKeysAndRaiseFloors();
    void okSavesAndCancelReloads();
    void packetSizeOnlyWithDebugPanel();
    void folderChooserFollowsItsCaption();
    void playerControlsOnSharesPage();
    void playAndAddTheSelectedRows();
    void retryOptionBelowTheClassicGroups();
};

void TestSettingsUi::controlsShowTheStore()
{
    // The stored speed 10 selects the last of the 11 entries.
    Client client({}, {{u"default_speed"_s, u"10"_s}, {u"winamp"_s, u"/usr/bin/vlc"_s}});
    TSettingsForm form(client.core->settings());
    form.show();
    QCOMPARE(form.windowTitle(), u"Tavolin Settings"_s);
    // The dialog has no close button, so it ends only through OK or Cancel.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    for (const QString& group :
         {u"ClientGroupBox"_s, u"PreferencesGroupBox"_s, u"FilesLocationGroupBox"_s})
        QVERIFY(child<QGroupBox>(&form, group));
    auto* speed = child<QComboBox>(&form, u"LineSpeedComboBox"_s);
    QCOMPARE(speed->count(), 11);
    QCOMPARE(speed->currentText(), u"T3 or greater"_s);
    QCOMPARE(child<QLineEdit>(&form, u"WinampEdit"_s)->text(), u"/usr/bin/vlc"_s);
    QCOMPARE(child<QLineEdit>(&form, u"PasswordEdit"_s)->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(&form, u"TransferTimeoutEdit"_s)->text(), u"180"_s);
    QCOMPARE(child<QLineEdit>(&form, u"ReconnectEdit"_s)->text(), u"15"_s);
    // The blank run in the caption is where the reconnect field sits, as the last check of this
    // test confirms.
    QCOMPARE(child<QCheckBox>(&form, u"ReconnectCheckBox"_s)->text(),
             u"Reconnect after            seconds"_s);
    // A screen reader names every control the keyboard reaches.
    QStringList unnamed;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Only widgets that Tab can reach and that are shown in the form must have an accessible
        // name.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(&form))
            continue;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (!control || control->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << widget->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    // The reconnect field sits inside its box's caption.
    QCOMPARE(child<QLineEdit>(&form, u"ReconnectEdit"_s)->parentWidget(),
             child<QCheckBox>(&form, u"ReconnectCheckBox"_s));
}

void TestSettingsUi::numberFieldsFilterKeysAndRaiseFloors()
{
    Client client({});
    TSettingsForm form(client.core->settings());
    form.show();
    const struct {
        const char16_t* name;
        const char16_t* typed;
        const char16_t* left;
    } cases[] = {{u"ConnectTimeoutEdit", u"1x0", u"30"},
                 {u"PacketSizeEdit", u"5a12", u"1024"},
                 {u"ReconnectEdit", u"1-4", u"15"},
                 {u"TransferTimeoutEdit", u"5 9", u"60"},
                 {u"DataportEdit", u"0", u"0"}};
    for (const auto& entry : cases) {
        auto* field = child<QLineEdit>(&form, QString::fromUtf16(entry.name));
        field->clear();
        QTest::keyClicks(field, QString::fromUtf16(entry.typed));
        leaveField(field);
        QCOMPARE(field->text(), QString::fromUtf16(entry.left));
    }
    // Backspace still edits.
    auto* dataport = child<QLineEdit>(&form, u"DataportEdit"_s);
    dataport->setText(u"66990"_s);
    // The cursor moves to the end without selecting, so Backspace removes only the last 0.
    dataport->end(false);
    QTest::keyClick(dataport, Qt::Key_Backspace);
    QCOMPARE(dataport->text(), u"6699"_s);

    auto* folder = child<QLineEdit>(&form, u"DownloadFolderEdit"_s);
    folder->setText(u"/srv/in"_s);
    // Emitting editingFinished directly runs the separator check without any typing.
    Q_EMIT folder->editingFinished();
    QCOMPARE(folder->text(), u"/srv/in/"_s);
}

void TestSettingsUi::okSavesAndCancelReloads()
{
    Client client({});
    TSettingsForm form(client.core->settings());
    form.show();
    auto* nickname = child<QLineEdit>(&form, u"NicknameEdit"_s);

    nickname->setText(u"dropped"_s);
    // Cancel hides the form, and the next show reloads the stored "anon".
    QTest::mouseClick(child<QPushButton>(&form, u"CancelButton"_s), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    form.show();
    QCOMPARE(nickname->text(), u"anon"_s);

    nickname->setText(u"ann"_s);
    // The combo index is what gets stored: index 8 is read back as speed 8.
    child<QComboBox>(&form, u"LineSpeedComboBox"_s)->setCurrentIndex(8);
    QTest::mouseClick(child<QPushButton>(&form, u"OKButton"_s), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    ConfigStore reread(client.dir.filePath(u"Tavolin.ini"_s));
    QCOMPARE(reread.ReadString(ConfigKey::DefaultNickname, {}), u"ann"_s);
    QCOMPARE(reread.ReadInteger(ConfigKey::DefaultSpeed, -1), 8);

    // After OK the next show keeps what was saved without reloading.
    client.config->WriteString(ConfigKey::DefaultNickname, u"elsewhere"_s);
    form.show();
    QCOMPARE(nickname->text(), u"ann"_s);

    // A refused data port keeps the dialog open.
    child<QLineEdit>(&form, u"DataportEdit"_s)->setText(u"65536"_s);
    QTest::mouseClick(child<QPushButton>(&form, u"OKButton"_s), Qt::LeftButton);
    QVERIFY(form.isVisible());
}

void TestSettingsUi::packetSizeOnlyWithDebugPanel()
{
    Client client({});
    TSettingsForm form(client.core->settings());
    form.show();
    auto* packet = child<QLineEdit>(&form, u"PacketSizeEdit"_s);
    QVERIFY(packet->isVisible());
    client.core->chat().commands().RunCommand(0, u"KILLDEBUG"_s, {});
    QVERIFY(!packet->isVisible());
    QVERIFY(!child<QLabel>(&form, u"PacketSizeLabel"_s)->isVisible());
    // Hiding and showing again does not bring back the packet size field.
    form.hide();
    form.show();
    QVERIFY(!packet->isVisible());
}

void TestSettingsUi::folderChooserFollowsItsCaption()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(u"music"_s));
    QFile file(root.filePath(u"player"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // No parent, with the temporary folder as the chooser's root.
    TFilesLocationForm chooser(nullptr, root.path());
    QCOMPARE(chooser.shellTreeView()->objectName(), u"FilesLocationShellTreeView"_s);
    QVERIFY(!chooser.okButton()->isEnabled());
    chooser.setWindowTitle(u"Download Folder"_s);
    // With the Download Folder caption, OK is enabled for a folder and disabled for a file.
    chooser.selectPath(root.filePath(u"music"_s));
    QVERIFY(chooser.okButton()->isEnabled());
    chooser.selectPath(root.filePath(u"player"_s));
    QVERIFY(!chooser.okButton()->isEnabled());

    // Changing the caption checks the current selection again: the file still selected now enables
    // OK.
    chooser.setWindowTitle(u"Player"_s);
    QVERIFY(chooser.okButton()->isEnabled());
    QCOMPARE(chooser.selectedPath(), root.filePath(u"player"_s));
    chooser.selectPath(root.filePath(u"music"_s));
    QVERIFY(!chooser.okButton()->isEnabled());
}

void TestSettingsUi::playerControlsOnSharesPage()
{
    Client client({}, {{u"winamp"_s, u"audacious"_s}});
    QList<QStringList> launches;
    PlayerOptions options;
    // With no service found, every command comes out as a launch of the configured program, which
    // the hook records instead of starting anything.
    options.findMprisService = [] { return QString(); };
    options.launch = [&launches](const QString& program, const QStringList& arguments) {
        launches.append(QStringList{program} + arguments);
        return true;
    };
    PlayerModule player(*client.config, client.prompts, client.dir.path(), options);
    SharesTabSheet page(client.core->sharing().catalogue(), client.core->sharing().scanner());
    page.attachPlayer(player);
    page.show();

    const QStringList hints{u"Previous"_s, u"Play"_s, u"Pause"_s, u"Stop"_s, u"Next"_s};
    const QStringList names{u"PreviousButton"_s, u"PlayButton"_s, u"PauseButton"_s, u"StopButton"_s,
                            u"NextButton"_s};
    // Names and hints are paired by position.
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(child<QToolButton>(&page, names[i])->toolTip(), hints[i]);
    QVERIFY(page.playAction()->isEnabled());
    QVERIFY(page.addToPlaylistAction()->isEnabled());

    // Nothing selected: Play only.
    QTest::mouseClick(child<QToolButton>(&page, u"PlayButton"_s), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(&page, u"NextButton"_s), Qt::LeftButton);
    page.addToPlaylistAction()->trigger();
    // Play sends -p and Next sends -f; with nothing selected, Add to Playlist sends the same -p as
    // Play.
    QCOMPARE(launches,
             (QList<QStringList>{
                 {u"audacious"_s, u"-p"_s}, {u"audacious"_s, u"-f"_s}, {u"audacious"_s, u"-p"_s}}));

    auto* volume = child<QSlider>(&page, u"VolumeTrackBar"_s);
    auto* volumeLabel = child<QLabel>(&page, u"VolumeLabel"_s);
    // The volume runs from 0 to 100 in steps of 10 and starts at 50, and the label and tooltip
    // follow the slider.
    QCOMPARE(volume->maximum(), 100);
    QCOMPARE(volume->pageStep(), 10);
    QCOMPARE(volumeLabel->text(), u"Volume = 50"_s);
    QCOMPARE(volume->toolTip(), u"Volume = 50"_s);
    volume->setValue(0);
    QCOMPARE(volumeLabel->text(), u"Volume = 0"_s);
    // A double click on the label puts the volume back to 50.
    QTest::mouseDClick(volumeLabel, Qt::LeftButton);
    QCOMPARE(volume->value(), 50);

    auto* balance = child<QSlider>(&page, u"BalanceTrackBar"_s);
    auto* balanceLabel = child<QLabel>(&page, u"BalanceLabel"_s);
    // The balance slider runs from 0 to 200 and shows its value minus 100, so 0 reads -100 and 100
    // reads 0.
    QCOMPARE(balance->maximum(), 200);
    QCOMPARE(balance->pageStep(), 13);
    QCOMPARE(balanceLabel->text(), u"Balance = 0"_s);
    QVERIFY(balance->toolTip().startsWith(u"Balance = 0\n"_s));
    QVERIFY(balance->toolTip().contains(u"no balance"_s));
    balance->setValue(0);
    QCOMPARE(balanceLabel->text(), u"Balance = -100"_s);
    // A double click on the label recentres the balance at 100, which shows as 0.
    QTest::mouseDClick(balanceLabel, Qt::LeftButton);
    QCOMPARE(balance->value(), 100);
}

// Rows picked with the mouse on the sorted Shares view reach the player program in the view's
// order, for the Play button and for the menu's "Add to Playlist".
void TestSettingsUi::playAndAddTheSelectedRows()
{
    Client client({}, {{u"winamp"_s, u"audacious"_s}});
    QList<QStringList> launches;
    QStringList playlists; // what the playlist held at each start of the program
    const QString playlist =
        QDir(client.dir.path()).filePath(QLatin1StringView(PlayerModule::PlaylistFileName));
    PlayerOptions options;
    options.findMprisService = [] { return QString(); };
    // Reads the playlist file at each launch, so the test sees what it held at that moment, not
    // just at the end.
    options.launch = [&](const QString& program, const QStringList& arguments) {
        launches.append(QStringList{program} + arguments);
        QFile file(playlist);
        playlists.append(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                        : QString());
        return true;
    };
    PlayerModule player(*client.config, client.prompts, client.dir.path(), options);
    SharedCatalogue& catalogue = client.core->sharing().catalogue();
    // The rows go in as b, d, a, c, so the view order comes only from sorting.
    catalogue.model().addRows({ShareRow::fromPath("/music/b.mp3", 1000, 128, 1, 44100),
                               ShareRow::fromPath("/music/d.mp3", 1000, 128, 1, 44100),
                               ShareRow::fromPath("/music/a.mp3", 1000, 128, 1, 44100),
                               ShareRow::fromPath("/music/c.mp3", 1000, 128, 1, 44100)},
                              true);
    SharesTabSheet page(catalogue, client.core->sharing().scanner());
    page.attachPlayer(player);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // Sorted by file name, descending: d, c, b, a. Picked in the order a, d, c.
    QTreeView* view = page.sharedElTree();
    view->sortByColumn(SharesModel::FileColumn, Qt::DescendingOrder);
    const auto click = [view](int viewRow, Qt::KeyboardModifiers modifiers) {
        const QRect cell = view->visualRect(view->model()->index(viewRow, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    // View row 3 is a, row 0 is d and row 1 is c; Ctrl adds each one to the selection.
    click(3, Qt::NoModifier);
    click(0, Qt::ControlModifier);
    click(1, Qt::ControlModifier);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 3);

    QTest::mouseClick(child<QToolButton>(&page, u"PlayButton"_s), Qt::LeftButton);
    page.addToPlaylistAction()->trigger();
    // Play passes the playlist path, and Add to Playlist passes -e before it.
    QCOMPARE(launches,
             (QList<QStringList>{{u"audacious"_s, playlist}, {u"audacious"_s, u"-e"_s, playlist}}));
    const QString inViewOrder = u"/music/d.mp3\n/music/c.mp3\n/music/a.mp3\n"_s;
    // The file lists d, c, a, in the view's order and not in the order they were clicked.
    QCOMPARE(playlists, (QStringList{inViewOrder, inViewOrder}));
}

void TestSettingsUi::retryOptionBelowTheClassicGroups()
{
    // The stored 0 shows as an unchecked box.
    Client client({}, {{u"retry_failed_downloads"_s, u"0"_s}});
    TSettingsForm form(client.core->settings());
    form.show();
    // The group added since the classic dialog comes after all of its controls.
    auto* group = child<QGroupBox>(&form, u"DownloadsGroupBox"_s);
    // The new group lies below the Files Location group and above the OK button.
    QVERIFY(group->geometry().top() >
            child<QGroupBox>(&form, u"FilesLocationGroupBox"_s)->geometry().bottom());
    QVERIFY(child<QPushButton>(&form, u"OKButton"_s)->geometry().top() >
            group->geometry().bottom());
    auto* retry = child<QCheckBox>(&form, u"RetryDownloadsCheckBox"_s);
    QCOMPARE(retry->text(), u"Retry failed downloads automatically"_s);
    QVERIFY(!retry->isChecked());
    retry->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&form, u"OKButton"_s), Qt::LeftButton);
    ConfigStore reread(client.dir.filePath(u"Tavolin.ini"_s));
    // OK writes the newly checked box to the file as true.
    QCOMPARE(reread.ReadBool(ConfigKey::RetryFailedDownloads, false), true);
}

QTEST_MAIN(TestSettingsUi)
#include "tst_settingsui.moc"
