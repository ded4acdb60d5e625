/*
 * Builds the texts of the users, files, gigabytes and nickname status panels from the server
 * records and the server list's cells. Each panel's text is stored, and panelChanged is emitted
 * only when a text really changes. UpdateServerTotals sums users, files and gigabytes over the
 * records, counting each host name once. When the chat page shows a server, that server's own cell
 * texts are put in front of the totals. The parameterless overload repeats the computation with
 * the page state and server index stored by the last two-argument call.
 */
#include "protocol/statuspanels.h"

#include "protocol/server.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"

#include <QSet>
#include <QtNumeric>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Servers send decimal integers; anything else counts as nothing.
qint64 cellNumber(const QString& text)
{
    // Empty, fractional or non-numeric cells fail the parse: "12.5" and "" both give 0, while
    // trimming lets " 42 " give 42.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Figures come from servers: a sum that would overflow stays at the limit instead.
void addClamped(qint64& sum, qint64 value)
{
    // qAddOverflow stores the wrapped sum and reports overflow, so the wrapped value is replaced:
    // max - 1 plus 5 gives max, and a negative overflow gives min.
    if (qAddOverflow(sum, value, &sum))
        sum = value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace

StatusPanels::StatusPanels(const TServers& servers, const ServerListModel& serverList,
                           QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_serverList(serverList)
{
}

QString StatusPanels::text(int panel) const
{
    // An out-of-range panel reads as an empty string instead of indexing past the array.
    if (panel < 0 || panel >= PanelCount)
        return {};
    return m_texts[std::size_t(panel)];
}

void StatusPanels::setText(int panel, const QString& text)
{
    // The equality test keeps repeated updates with unchanged figures from emitting panelChanged.
    if (panel < 0 || panel >= PanelCount || m_texts[std::size_t(panel)] == text)
        return;
    m_texts[std::size_t(panel)] = text;
    Q_EMIT panelChanged(panel, text);
}

void StatusPanels::UpdateServerTotals()
{
    UpdateServerTotals(m_chatPageCurrent, m_currentChatServerIndex);
}

void StatusPanels::UpdateServerTotals(bool chatPageCurrent, int currentChatServerIndex)
{
    // Stored so that the parameterless overload can redo the same view later.
    m_chatPageCurrent = chatPageCurrent;
    m_currentChatServerIndex = currentChatServerIndex;

    const TServer* shown = chatPageCurrent ? m_servers.FindServer(currentChatServerIndex) : nullptr;
    // With no servers the three figure panels are blanked instead of showing "0 Users".
    if (m_servers.ServerCount() == 0) {
        setText(UsersPanel, {});
        setText(FilesPanel, {});
        setText(GigabytesPanel, {});
    } else {
        qint64 users = 0;
        qint64 files = 0;
        qint64 gigabytes = 0;
        // Hosts are compared case-folded, so two records whose host cells are "Nap" and "nap" with
        // 100 users each add 100, not 200; only the first record of a host counts.
        QSet<QString> hosts;
        for (const TServer* record : m_servers.records()) {
            const int index = record->serverIndex();
            const QString host =
                m_serverList.cell(index, ServerListModel::ServerColumn).toCaseFolded();
            if (hosts.contains(host))
                continue;
            hosts.insert(host);
            addClamped(users, cellNumber(m_serverList.cell(index, ServerListModel::UsersColumn)));
            addClamped(files, cellNumber(m_serverList.cell(index, ServerListModel::FilesColumn)));
            addClamped(gigabytes,
                       cellNumber(m_serverList.cell(index, ServerListModel::GbytesColumn)));
        }
        // The shown server's cell text is used as it stands, unparsed: a users cell of "120" with
        // a total of 450 gives "120 (450) Users".
        if (shown) {
            const int index = shown->serverIndex();
            setText(UsersPanel, m_serverList.cell(index, ServerListModel::UsersColumn) + u" ("_s +
                                    QString::number(users) + u") Users"_s);
            setText(FilesPanel, m_serverList.cell(index, ServerListModel::FilesColumn) + u" ("_s +
                                    QString::number(files) + u") Files"_s);
            setText(GigabytesPanel, m_serverList.cell(index, ServerListModel::GbytesColumn) +
                                        u" ("_s + QString::number(gigabytes) + u") GB"_s);
        } else {
            setText(UsersPanel, QString::number(users) + u" Users"_s);
            setText(FilesPanel, QString::number(files) + u" Files"_s);
            setText(GigabytesPanel, QString::number(gigabytes) + u" GB"_s);
        }
    }
    // This is updated in both branches, e.g. "nick (User)" for a shown server and empty otherwise.
    setText(NicknamePanel,
            shown ? shown->nickname() + u" ("_s + shown->userLevel() + u")"_s : QString());
}
