#pragma once

// TSettingsForm "Tavolin Settings": the settings dialog. It draws the values the core's
// SettingsController loads and hands the user's values back to it on OK; the rules (reload,
// floors, announcements, flush, warnings) are the controller's. Opened without blocking the
// main window, kept above it and centred on it, and left only through OK or Cancel (Escape is
// Cancel).

#include "app/settingsvalues.h"

#include <QDialog>

class NumberEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsController;
class TFilesLocationForm;

class TSettingsForm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSettingsForm)

public:
    // `folderTreeRoot`: the top of the download folder chooser's tree (empty: the root).
    TSettingsForm(SettingsController& settings, QWidget* parent = nullptr,
                  const QString& folderTreeRoot = {});

    // Fills the controls from the values, and the values from the controls.
    void showValues(const SettingsValues& values);
    SettingsValues values() const;

    TFilesLocationForm* filesLocationForm() const { return m_filesLocation; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* createClientGroup();
    QWidget* createPreferencesGroup();
    QWidget* createFilesGroup();
    QWidget* createDownloadsGroup();
    void placeReconnectField();
    void setPacketSizeVisible(bool visible);
    void chooseDownloadFolder();
    void chooseWinamp();
    void okClicked();

    SettingsController& m_settings;
    QLineEdit* m_version = nullptr;
    QLineEdit* m_nickname = nullptr;
    QLineEdit* m_password = nullptr;
    NumberEdit* m_dataport = nullptr;
    QComboBox* m_lineSpeed = nullptr;
    QCheckBox* m_chatSwitch = nullptr;
    QCheckBox* m_register = nullptr;
    QCheckBox* m_reconnect = nullptr;
    NumberEdit* m_reconnectInterval = nullptr;
    QCheckBox* m_transferSwitch = nullptr;
    NumberEdit* m_connectTimeout = nullptr;
    NumberEdit* m_transferTimeout = nullptr;
    QLabel* m_packetSizeLabel = nullptr;
    NumberEdit* m_packetSize = nullptr;
    QLineEdit* m_winamp = nullptr;
    QLineEdit* m_downloadFolder = nullptr;
    QCheckBox* m_retryDownloads = nullptr;
    TFilesLocationForm* m_filesLocation = nullptr;
};
