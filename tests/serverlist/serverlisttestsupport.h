#pragma once

// What the server list tests share: a text dump of the rows, file helpers, the example
// servers.dat most tests start from, and a model loaded from a temporary servers.dat with
// actions over a fake registry.

#include "fakeconnector.h"
#include "protocol/serverlistactions.h"
#include "protocol/serverlistmodel.h"
#include "protocol/serversfile.h"
#include "tests/support/recordingprompts.h"

#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <QTemporaryDir>

// One line per row: groups "+Name protocol" (checked) or "-Name protocol"; networks indented
// by two; servers by four with "*" for the check mark, then the index and the cells.
QString Dump(const ServerListModel& model);

// The file's bytes, or "<missing>".
QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);

// Bytes of a literal that may hold NUL bytes.
template <size_t N> QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

// The network row whose text is text, under any group; invalid when there is none.
QModelIndex FindNetwork(const ServerListModel& model, const QString& text);

// The example list used by most action tests:
//   +Opennap protocol / Net1: *0, 1 / Net2: *2 / Not affiliated: *3    -Soulseek protocol / S: *4
extern const QByteArray StandardFile;

// A model loaded from a servers.dat in a temporary directory, with actions over a fake
// registry and recorded boxes.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("servers.dat"));
    ServerListModel model;
    FakeConnector connector;
    RecordingPrompts prompts;
    ServerListActions actions{model, connector, prompts};

    explicit Fixture(const QByteArray& content = StandardFile)
    {
        WriteFile(path, content);
        model.load(path);
    }
    QByteArray saved() const { return ReadFile(path); }
    QString fileValue(const QString& section, const QString& key) const
    {
        ServersFile file(path);
        file.load();
        return file.value(section, key, QStringLiteral("<none>"));
    }
};
