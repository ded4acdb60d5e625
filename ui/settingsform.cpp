/*
 * Lays out the settings dialog's Client, Preferences, Files Location and Downloads groups and
 * copies values between SettingsValues and its controls: showValues fills them, values reads them
 * back. Each time the dialog is shown, showEvent refills the controls if the controller asks for a
 * reload, applies the packet size visibility, places the reconnect field inside its check box
 * caption and centres the dialog on its parent. OK hands values() to the controller and hides only
 * if the controller accepts; Cancel and Escape tell it to cancel and hide. The browse buttons open
 * TFilesLocationForm or a file dialog and write the choice into their fields.
 */
#include "ui/settingsform.h"

#include "app/settingscontroller.h"
#include "config/fixedtables.h"
#include "ui/fileslocationform.h"
#include "ui/numberedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The gap in the reconnect box's caption that its number field fills.
const QString ReconnectPrefix = u"Reconnect after "_s;
// The caption must begin with ReconnectPrefix and end with "seconds"; the run of spaces between
// them is the room placeReconnectField measures, so its length sets the field's width.
const QString ReconnectCaption = u"Reconnect after            seconds"_s;

QLineEdit* namedEdit(const QString& objectName)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    return edit;
}

NumberEdit* numberEdit(SettingsNumber field, const QString& objectName)
{
    auto* edit = new NumberEdit(field);
    edit->setObjectName(objectName);
    // Every number field is capped at 80 pixels wide.
    edit->setMaximumWidth(80);
    return edit;
}

QCheckBox* checkBox(const QString& text, const QString& objectName)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    return box;
}

QPushButton* browseButton(const QString& objectName)
{
    auto* button = new QPushButton(u"..."_s);
    button->setObjectName(objectName);
    button->setFixedWidth(32);
    return button;
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel;
    // Plain text, so a caption is never read as rich text markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

TSettingsForm::TSettingsForm(SettingsController& settings, QWidget* parent,
                             const QString& folderTreeRoot)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_settings(settings)
{
    setObjectName(u"SettingsForm"_s);
    setWindowTitle(u"Tavolin Settings"_s);
    // Modeless: the main window stays usable while the dialog is open.
    setModal(false);

    auto* ok = new QPushButton(u"OK"_s);
    ok->setObjectName(u"OKButton"_s);
    ok->setDefault(true);
    auto* cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"CancelButton"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createClientGroup());
    layout->addWidget(createPreferencesGroup());
    layout->addWidget(createFilesGroup());
    // Groups added since the classic dialog go below its own, so that none of its controls
    // moves.
    layout->addWidget(createDownloadsGroup());
    layout->addLayout(buttons);

    // The folder chooser is created once, as a child of this dialog, and reused by each browse
    // click.
    m_filesLocation = new TFilesLocationForm(this, folderTreeRoot);

    connect(ok, &QPushButton::clicked, this, &TSettingsForm::okClicked);
    connect(cancel, &QPushButton::clicked, this, &TSettingsForm::reject);
    // The packet size row also follows the controller's announcements while the dialog is open,
    // not only at show time.
    connect(&m_settings, &SettingsController::packetSizeVisibilityChanged, this,
            &TSettingsForm::setPacketSizeVisible);
}

QWidget* TSettingsForm::createClientGroup()
{
    auto* group = new QGroupBox(u"Client"_s);
    group->setObjectName(u"ClientGroupBox"_s);
    m_version = namedEdit(u"VersionEdit"_s);
    m_nickname = namedEdit(u"NicknameEdit"_s);
    m_password = namedEdit(u"PasswordEdit"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(u"QLineEdit { lineedit-password-character: 42 }"_s);
    m_dataport = numberEdit(SettingsNumber::Dataport, u"DataportEdit"_s);
    m_lineSpeed = new QComboBox;
    m_lineSpeed->setObjectName(u"LineSpeedComboBox"_s);
    // Items are added in LineSpeedDialogNames order, so an item's row is the defaultSpeed value
    // showValues and values exchange.
    for (QStringView name : LineSpeedDialogNames)
        m_lineSpeed->addItem(name.toString());

    auto* form = new QFormLayout(group);
    form->addRow(u"Version String"_s, m_version);
    form->addRow(u"Default Nickname"_s, m_nickname);
    form->addRow(u"Default Password"_s, m_password);
    form->addRow(u"Default Dataport"_s, m_dataport);
    form->addRow(u"Line Speed"_s, m_lineSpeed);
    return group;
}

QWidget* TSettingsForm::createPreferencesGroup()
{
    auto* group = new QGroupBox(u"Preferences"_s);
    group->setObjectName(u"PreferencesGroupBox"_s);
    m_chatSwitch = checkBox(u"Switch to chat tab on connect"_s, u"ChatSwitchCheckBox"_s);
    m_register = checkBox(u"Register user upon login"_s, u"RegisterCheckBox"_s);
    m_reconnect = checkBox(ReconnectCaption, u"ReconnectCheckBox"_s);
    m_reconnectInterval = numberEdit(SettingsNumber::ReconnectInterval, u"ReconnectEdit"_s);
    // Parented to the check box instead of placed in the form, so placeReconnectField can position
    // it over the caption's gap; it takes no room in the layout.
    m_reconnectInterval->setParent(m_reconnect);
    m_reconnectInterval->setAccessibleName(u"Reconnect after, seconds"_s);
    m_transferSwitch =
        checkBox(u"Switch to Transfers tab upon downloading"_s, u"TransferSwitchCheckBox"_s);
    m_connectTimeout = numberEdit(SettingsNumber::ConnectTimeout, u"ConnectTimeoutEdit"_s);
    m_transferTimeout = numberEdit(SettingsNumber::TransferTimeout, u"TransferTimeoutEdit"_s);
    m_connectTimeout->setAccessibleName(u"Connection timeout, seconds"_s);
    m_transferTimeout->setAccessibleName(u"Transfer timeout, seconds"_s);
    m_packetSize = numberEdit(SettingsNumber::PacketSize, u"PacketSizeEdit"_s);
    // The label is a separate widget so setPacketSizeVisible can hide it together with its field.
    m_packetSizeLabel = plainLabel(u"Packet size:"_s);
    m_packetSizeLabel->setObjectName(u"PacketSizeLabel"_s);

    // Builds a row of field, "seconds" label and stretch; the form row it is added to takes the
    // layout.
    const auto withSeconds = [](QWidget* field) {
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        row->addWidget(plainLabel(u"seconds"_s));
        row->addStretch();
        return row;
    };
    auto* form = new QFormLayout(group);
    form->addRow(m_chatSwitch);
    form->addRow(m_register);
    form->addRow(m_reconnect);
    form->addRow(m_transferSwitch);
    form->addRow(u"Connection timeout:"_s, withSeconds(m_connectTimeout));
    form->addRow(u"Transfer timeout:"_s, withSeconds(m_transferTimeout));
    form->addRow(m_packetSizeLabel, m_packetSize);
    return group;
}

QWidget* TSettingsForm::createFilesGroup()
{
    auto* group = new QGroupBox(u"Files Location"_s);
    group->setObjectName(u"FilesLocationGroupBox"_s);
    m_winamp = namedEdit(u"WinampEdit"_s);
    m_downloadFolder = namedEdit(u"DownloadFolderEdit"_s);
    QPushButton* winampButton = browseButton(u"WinampButton"_s);
    QPushButton* folderButton = browseButton(u"DownloadFolderButton"_s);
    m_winamp->setAccessibleName(u"Winamp 2.xx"_s);
    m_downloadFolder->setAccessibleName(u"Download Folder"_s);
    winampButton->setAccessibleName(u"Choose the player program"_s);
    folderButton->setAccessibleName(u"Choose the download folder"_s);

    const auto withButton = [](QWidget* field, QWidget* button) {
        auto* row = new QHBoxLayout;
        // Stretch factor 1 lets the text field take the width the fixed-size button leaves.
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    auto* form = new QFormLayout(group);
    form->addRow(u"Winamp 2.xx"_s, withButton(m_winamp, winampButton));
    form->addRow(u"Download Folder"_s, withButton(m_downloadFolder, folderButton));

    // A typed path is rewritten by DownloadFolderText, the same rewrite a chosen folder gets.
    connect(m_downloadFolder, &QLineEdit::editingFinished, this, [this] {
        m_downloadFolder->setText(SettingsController::DownloadFolderText(m_downloadFolder->text()));
    });
    connect(folderButton, &QPushButton::clicked, this, &TSettingsForm::chooseDownloadFolder);
    connect(winampButton, &QPushButton::clicked, this, &TSettingsForm::chooseWinamp);
    return group;
}

QWidget* TSettingsForm::createDownloadsGroup()
{
    auto* group = new QGroupBox(u"Downloads"_s);
    group->setObjectName(u"DownloadsGroupBox"_s);
    // Its own height only: room the dialog has to spare stays with the classic groups.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_retryDownloads =
        checkBox(u"Retry failed downloads automatically"_s, u"RetryDownloadsCheckBox"_s);
    auto* form = new QFormLayout(group);
    form->addRow(m_retryDownloads);
    return group;
}

void TSettingsForm::placeReconnectField()
{
    // Inside the check box's caption, over the spaces between "after" and "seconds".
    QStyleOptionButton option;
    // The check box's own style option gives where its caption text starts.
    option.initFrom(m_reconnect);
    const int textLeft =
        style()->subElementRect(QStyle::SE_CheckBoxContents, &option, m_reconnect).left();
    const QFontMetrics metrics = m_reconnect->fontMetrics();
    // Worked example: if the prefix advances 100 pixels, the whole caption 220 and "seconds" 50,
    // the field starts 100 pixels into the text and the gap is 220 - 50 - 100 = 70.
    const int left = textLeft + metrics.horizontalAdvance(ReconnectPrefix);
    const int gap = metrics.horizontalAdvance(ReconnectCaption) -
                    metrics.horizontalAdvance(u"seconds"_s) -
                    metrics.horizontalAdvance(ReconnectPrefix);
    const int height = m_reconnectInterval->sizeHint().height();
    // Vertically centred in the check box; the width is the gap less 4 pixels (66 in the example)
    // but never under 24. The numbers depend on the check box's final height and font, which is
    // why this runs after the dialog is shown.
    m_reconnectInterval->setGeometry(left, (m_reconnect->height() - height) / 2,
                                     std::max(gap - 4, 24), height);
    m_reconnectInterval->show();
}

void TSettingsForm::showValues(const SettingsValues& values)
{
    m_version->setText(values.version);
    m_nickname->setText(values.defaultNickname);
    m_password->setText(values.defaultPassword);
    m_dataport->setText(values.defaultDataport);
    m_lineSpeed->setCurrentIndex(values.defaultSpeed);
    m_downloadFolder->setText(values.downloadDirectory);
    m_winamp->setText(values.winamp);
    m_chatSwitch->setChecked(values.chatSwitchConnect);
    m_register->setChecked(values.registerUponLogin);
    m_reconnect->setChecked(values.autoReconnect);
    m_reconnectInterval->setText(values.reconnectInterval);
    m_transferSwitch->setChecked(values.transferSwitchDownload);
    m_connectTimeout->setText(values.connectTimeout);
    m_transferTimeout->setText(values.transferTimeout);
    m_packetSize->setText(values.packetSize);
    m_retryDownloads->setChecked(values.retryFailedDownloads);
}

SettingsValues TSettingsForm::values() const
{
    SettingsValues values;
    values.version = m_version->text();
    values.defaultNickname = m_nickname->text();
    values.defaultPassword = m_password->text();
    values.defaultDataport = m_dataport->text();
    // currentIndex is -1 when no item is current; that is stored as 0.
    values.defaultSpeed = std::max(0, m_lineSpeed->currentIndex());
    values.downloadDirectory = m_downloadFolder->text();
    values.winamp = m_winamp->text();
    values.chatSwitchConnect = m_chatSwitch->isChecked();
    values.registerUponLogin = m_register->isChecked();
    values.autoReconnect = m_reconnect->isChecked();
    values.reconnectInterval = m_reconnectInterval->text();
    values.transferSwitchDownload = m_transferSwitch->isChecked();
    values.connectTimeout = m_connectTimeout->text();
    values.transferTimeout = m_transferTimeout->text();
    values.packetSize = m_packetSize->text();
    values.retryFailedDownloads = m_retryDownloads->isChecked();
    return values;
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    // takeReload decides whether the controls are refilled; otherwise they keep whatever they
    // showed when last hidden.
    if (m_settings.takeReload())
        showValues(m_settings.LoadSettings());
    setPacketSizeVisible(m_settings.packetSizeVisible());
    QDialog::showEvent(event);
    // Placed after the base show handling, once the check box has its size.
    placeReconnectField();
    // Moves the dialog's centre onto its owner's centre; a dialog without a parent keeps the
    // position the window system gives it.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
}

void TSettingsForm::setPacketSizeVisible(bool visible)
{
    m_packetSizeLabel->setVisible(visible);
    m_packetSize->setVisible(visible);
}

void TSettingsForm::chooseDownloadFolder()
{
    m_filesLocation->setWindowTitle(QLatin1StringView(TFilesLocationForm::DownloadFolderCaption));
    m_filesLocation->selectPath(m_downloadFolder->text());
    // The chooser opens on the folder in the field; only an accepted choice, rewritten by
    // DownloadFolderText, replaces the text.
    if (m_filesLocation->exec() == QDialog::Accepted)
        m_downloadFolder->setText(
            SettingsController::DownloadFolderText(m_filesLocation->selectedPath()));
}

void TSettingsForm::chooseWinamp()
{
    QString start;
    const QString current = m_winamp->text();
    // The file dialog starts in the current player's folder only when that folder exists;
    // otherwise the start is left empty for the file dialog to pick.
    if (!current.isEmpty() && QFileInfo(current).absoluteDir().exists())
        start = QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, u"Winamp 2.xx"_s, start, {}, nullptr,
                                                        QFileDialog::ReadOnly);
    // An empty result means the dialog was cancelled, so the field keeps its text.
    if (!chosen.isEmpty())
        m_winamp->setText(chosen);
}

void TSettingsForm::okClicked()
{
    // When the controller refuses the values, the dialog stays open with the user's entries.
    if (m_settings.accept(values()))
        hide();
}

// Overrides QDialog::reject, which Escape also calls: the controller's cancel runs first, then the
// dialog hides instead of going through the base reject.
void TSettingsForm::reject()
{
    m_settings.cancel();
    hide();
}
