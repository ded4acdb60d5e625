#pragma once

// The files a test puts into a start directory before it builds a client core over it, the
// way a user's start directory holds them when the program starts.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using Settings = QList<QPair<QString, QString>>;

namespace StartDirectory {
// Writes servers.dat; false when the file could not be written.
bool writeServersDat(const QString& directory, const QByteArray& text);
// servers.dat text with one network "net" holding one server, 127.0.0.1 at `port` (an empty
// nickname or password is written as "", which means the defaults of Tavolin.ini).
QByteArray localServerDat(quint16 port, const QByteArray& nickname = {},
                          const QByteArray& password = {});
// Sets the keys in Tavolin.ini (written the way the program writes it).
bool writeSettings(const QString& directory, const Settings& settings);
} // namespace StartDirectory
