#pragma once

// The rules of the settings dialog, without the dialog: loading the controls from Tavolin.ini,
// saving them back with the announcements to the connected servers (703 for a moved data port,
// 700 for a changed line speed), the number fields' key filter and floors, the download
// folder's trailing separator, the reload flag and the flush at every close.
//
// Decisions beyond the plain load and save:
// - A data port outside 0..65535, or a number too large to store, is refused with a warning
//   before anything is announced or written; the dialog stays open.
// - A stored line speed outside 0..10 is warned about ("File access error: " + the file) and
//   shown as "Unknown"; the other settings still load, so that OK cannot overwrite them with
//   empty fields.
// - An empty download folder stays empty (it means the default folder); it never becomes the
//   file system's root.
// - The packet size field is shown while the debug log is kept, and hidden again when the
//   debug panel is removed (KILLDEBUG).

#include "app/settingsvalues.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <optional>

class ConnectionModule;
class TransfersModule;

class SettingsController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)

public:
    SettingsController(ConnectionModule& connection, TransfersModule& transfers,
                       QObject* parent = nullptr);

    // The reload is armed at start and by Cancel; a show that finds it armed loads the
    // controls and disarms it.
    bool reloadArmed() const { return m_reloadArmed; }
    bool takeReload();
    bool packetSizeVisible() const;

    // The controls' values from the store.
    SettingsValues LoadSettings();
    // Announces a changed data port or line speed to every server record and writes every
    // value to the store (not yet to the file). False, after a warning, when a number is
    // refused; then nothing was announced or written.
    bool SaveSettings(const SettingsValues& values);
    // Writes the store to Tavolin.ini; false after the warning "File access error: " + path.
    bool Flush();

    // OK: save, then flush. False when the save refused a value: the dialog stays open.
    bool accept(const SettingsValues& values);
    // Cancel: the next show reloads; the store is flushed as at every close.
    void cancel();

    // The key filter of the number fields: digits, backspace and tab.
    static bool AcceptsKey(QChar character);
    // A number field's text when focus leaves it: raised to its floor when below it (an empty
    // field is below every floor). The data port has no floor.
    static QString ApplyFloor(SettingsNumber field, const QString& text);
    static int Floor(SettingsNumber field);
    // The download folder's text when focus leaves it: with one trailing "/".
    static QString DownloadFolderText(const QString& text);
    // The default download folder shown when none is stored.
    QString defaultDownloadDirectory() const;
    // The dialog's caption for a number field, as in the warnings.
    static QString FieldCaption(SettingsNumber field);

    // The debug panel was removed (KILLDEBUG).
    void debugPanelRemoved();

Q_SIGNALS:
    void packetSizeVisibilityChanged(bool visible);

private:
    struct Numbers {
        int dataport = 0;
        int reconnectInterval = 0;
        int connectTimeout = 0;
        int transferTimeout = 0;
        int packetSize = 0;
    };
    std::optional<Numbers> checkNumbers(const SettingsValues& values);
    void announceDataPort(int port);
    void announceLineSpeed(int code);
    void writeValues(const SettingsValues& values, const Numbers& numbers);

    ConnectionModule& m_connection;
    TransfersModule& m_transfers;
    bool m_reloadArmed = true;
};
