#pragma once

// What the settings dialog shows: one member per control, in the dialog's load order. Number
// fields are kept as the text the user typed; the controller checks and converts them.

#include <QString>

struct SettingsValues {
    QString version;
    QString defaultNickname;
    QString defaultPassword;
    QString defaultDataport;
    // The position in the line-speed list, which is the code.
    int defaultSpeed = 0;
    QString downloadDirectory;
    QString winamp;
    bool chatSwitchConnect = true;
    bool registerUponLogin = false;
    bool autoReconnect = false;
    QString reconnectInterval;
    bool transferSwitchDownload = true;
    QString connectTimeout;
    QString transferTimeout;
    QString packetSize;
    // Added since the classic dialog, in a group of their own below the classic ones.
    bool retryFailedDownloads = true;
};

// The dialog's number fields.
enum class SettingsNumber {
    Dataport,
    ReconnectInterval,
    ConnectTimeout,
    TransferTimeout,
    PacketSize
};
