/*
 * Helpers shared by the server list tests. Dump walks the model's three levels (groups, then their
 * networks, then each network's server indexes) and turns them into text that a test compares with
 * a literal. ReadFile and WriteFile move bytes between a test and the temporary servers.dat.
 * FindNetwork finds a network row by its display text. StandardFile holds the example file that a
 * Fixture loads by default.
 */
#include "serverlisttestsupport.h"

#include <QFile>

using namespace Qt::StringLiterals;

QString Dump(const ServerListModel& model)
{
    QString out;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        // The mark comes from isGroupChecked, so a group reads "+Opennap protocol" when checked.
        out += (model.isGroupChecked(group) ? u'+' : u'-') + group.data().toString() + u'\n';
        for (int n = 0; n < model.rowCount(group); ++n) {
            const QModelIndex network = model.index(n, 0, group);
            out += u"  "_s + network.data().toString() + u'\n';
            // networkServers yields server indexes, not model rows, so each cell is fetched by
            // index through cell() rather than through child QModelIndex objects.
            for (const int s : model.networkServers(network)) {
                // Five cells joined by '|' with an empty cell left empty: b.example with no
                // nickname or password dumps as "b.example|7777||".
                out += u"    "_s + (model.isServerChecked(s) ? u'*' : u' ') + QString::number(s) +
                       u' ' + model.cell(s, ServerListModel::StatusColumn) + u'|' +
                       model.cell(s, ServerListModel::ServerColumn) + u'|' +
                       model.cell(s, ServerListModel::PortColumn) + u'|' +
                       model.cell(s, ServerListModel::NicknameColumn) + u'|' +
                       model.cell(s, ServerListModel::PasswordColumn) + u'\n';
            }
        }
    }
    return out;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A fixed marker instead of empty bytes lets a comparison tell a missing file from an empty
    // one.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure, just like a failed open; the Fixture constructor ignores
    // the result.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QModelIndex FindNetwork(const ServerListModel& model, const QString& text)
{
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        for (int n = 0; n < model.rowCount(group); ++n) {
            const QModelIndex network = model.index(n, 0, group);
            // The match is on exact, case-sensitive display text, and the first hit in group order
            // wins.
            if (network.data().toString() == text)
                return network;
        }
    }
    // The default index is invalid, which callers test with isValid().
    return {};
}

// Servers get indexes in file order (a=0, b=1, c=2, d=3, e=4). "bookmark=0" checks the first
// server of each network, and the "[]" section is the network shown as "Not affiliated".
const QByteArray StandardFile = "[Protocols]\n"
                                "Opennap=1\n"
                                "Soulseek=0\n"
                                "\n"
                                "[Net1]\n"
                                "protocol=Opennap\n"
                                "bookmark=0\n"
                                "a.example=8888 alice secret\n"
                                "b.example=7777 \"\" \"\"\n"
                                "\n"
                                "[Net2]\n"
                                "protocol=Opennap\n"
                                "bookmark=0\n"
                                "c.example=8888 carol pw\n"
                                "\n"
                                "[]\n"
                                "protocol=Opennap\n"
                                "bookmark=0\n"
                                "d.example=6666 dave pw\n"
                                "\n"
                                "[S]\n"
                                "protocol=Soulseek\n"
                                "bookmark=0\n"
                                "e.example=2240 eve pw\n"
                                "\n";
