/*
 * Builds the client core for the chat tests over a temporary start directory. makeCore writes
 * servers.dat and the settings before the core is created and reads them, and the constructor then
 * binds references to the core's objects. login brings a server to Connected through the fake's
 * automatic acknowledgement. sentSince sends a marker frame to mark the end of what the client
 * sent, so a test needs no timeout to learn that nothing more came.
 */
#include "tests/chat/chatfixture.h"

#include "chat/chatlinemodel.h"
#include "chat/chatmodule.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/wiretext.h"
#include "tests/support/fakeserver.h"
#include "tests/support/startdirectory.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A type no client sends, to mark the end of what a test looks at.
constexpr int MarkerType = 65000;

} // namespace

std::unique_ptr<ClientCore> ChatCore::makeCore(quint16 port, quint16 secondPort)
{
    // The host entry carries the fake's port, so connectByUser(0) reaches the fake.
    QByteArray text = "[Protocols]\nOpennap=1\n\n[net]\nprotocol=Opennap\nbookmark=0\n127.0.0.1=" +
                      QByteArray::number(port) + " me \"\"\n";
    // A second host name for the same machine, as one host holds one entry of a network.
    if (secondPort)
        text += "localhost=" + QByteArray::number(secondPort) + " me \"\"\n";
    StartDirectory::writeServersDat(dir.path(), text + "\n");
    StartDirectory::writeSettings(dir.path(), {{ConfigKey::DefaultDataport.toString(), u"0"_s}});

    CoreOptions options;
    options.startDirectory = dir.path();
    // The uptime clock reads its start from the same clock, so it counts uptimeSeconds.
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    // Each call returns start plus the current uptimeSeconds, so a test moves the clock just by
    // setting that field.
    options.now = [this, start] { return start.addSecs(uptimeSeconds); };
    return std::make_unique<ClientCore>(options, prompts);
}

ChatCore::ChatCore(quint16 port, quint16 secondPort)
    : m_core(makeCore(port, secondPort))
    , config(m_core->connection().config())
    , list(m_core->connection().serverList())
    , debugLog(m_core->connection().debugLog())
    , servers(m_core->connection().servers())
    , dispatcher(m_core->connection().dispatcher())
    , panels(m_core->connection().statusPanels())
    , loginHandler(m_core->connection().login())
    , pages(m_core->chat().pages())
    , view(m_core->viewState())
    , notices(m_core->chat().notices())
    , commands(m_core->chat().commands())
{
    // The lambda reads timeOfDay on every call, so a test can change the time between two
    // commands.
    commands.setTimeOfDay([this] { return timeOfDay; });
    commands.setPlatformText(u" Linux 6.1"_s);
}

ChatCore::~ChatCore()
{
    // The records' sockets go before the fake servers of the test do.
    m_core.reset();
}

bool ChatCore::login(FakeServer& fake, int serverIndex)
{
    // Answers the client's type-2 frame with one type-3 frame holding the e-mail text; the page
    // later shows that text as the e-mail line.
    fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("me@127.0.0.1")}});
    servers.connectByUser(serverIndex);
    // Both conditions must hold, and the wait is at most 5000 ms: a Connected status alone does
    // not prove that the page exists.
    return QTest::qWaitFor(
        [this, serverIndex] {
            return list.cell(serverIndex, ServerListModel::StatusColumn) == u"Connected"_s &&
                   pages.page(serverIndex);
        },
        5000);
}

QList<Frame> ChatCore::sentSince(FakeServer& fake, qsizetype from, int serverIndex, int connection)
{
    // Frames on one connection arrive in order, so by the time the marker is seen, everything the
    // client sent before it is already in the fake's list.
    servers.SendToServer(serverIndex, MarkerType, {});
    if (!fake.waitForFrame(MarkerType, 5000, connection))
        return {Frame{0, QByteArrayLiteral("marker never arrived")}};
    QList<Frame> frames = fake.frames(connection).mid(from);
    // Only markers at the end of the list are removed, which takes away the one this call sent.
    while (!frames.isEmpty() && frames.constLast().type == quint32(MarkerType))
        frames.removeLast();
    return frames;
}

QStringList ChatCore::lines(const ChatLineModel* model)
{
    QStringList out;
    if (!model)
        return out;
    // WireToDisplay decodes the stored wire text the same way the view does, tags included.
    for (int i = 0; i < model->lineCount(); ++i)
        out.append(WireToDisplay(model->storedText(i)));
    return out;
}

QStringList ChatCore::serverMessages(int serverIndex) const
{
    const ServerPage* page = pages.page(serverIndex);
    // A server with no page yet gives an empty list instead of a null dereference.
    return page ? lines(&page->serverMessages()) : QStringList();
}
