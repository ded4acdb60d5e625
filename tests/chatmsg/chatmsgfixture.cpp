/*
 * Builds a real client core against a fake server for chat tests, with its start directory,
 * settings and chat clock fixed so that output is predictable. The constructor creates the core
 * and binds references to its connection and chat objects, then puts a frame handler in place that
 * counts every frame the client handles. deliver() relies on that shared `handled` counter to wait
 * until the client has processed each frame it sent. login() must run before the chat tests'
 * deliveries, since it connects server 0 and waits for its page.
 */
#include "tests/chatmsg/chatmsgfixture.h"

#include "chat/chatlinemodel.h"
#include "chat/chatmodule.h"
#include "config/configkeys.h"
#include "protocol/connectionmodule.h"
#include "protocol/server.h"
#include "tests/support/startdirectory.h"

#include <QTest>

using namespace Qt::StringLiterals;

QByteArray ChatMsgCore::stamp()
{
    // Matches the stamp that chat lines get from the clock fixed to Now in makeCore().
    return T("^9[13:07] ");
}

std::unique_ptr<ClientCore> ChatMsgCore::makeCore()
{
    // The server entry points at the fake server's port, so the core connects to it as "Me" with
    // password "pw".
    StartDirectory::writeServersDat(dir.path(),
                                    StartDirectory::localServerDat(fake.port(), "Me", "pw"));
    StartDirectory::writeSettings(dir.path(), {{ConfigKey::DefaultDataport.toString(), u"0"_s}});
    CoreOptions options;
    options.startDirectory = dir.path();
    // A fixed clock keeps every chat-line stamp at 13:07, whatever the real time.
    options.chatClock = [] { return Now; };
    return std::make_unique<ClientCore>(options, prompts);
}

// m_core is declared after fake, dir and prompts, so makeCore() can already use them, and the
// reference members are bound only after the core exists.
ChatMsgCore::ChatMsgCore()
    : m_core(makeCore())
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
    , ignoreList(m_core->chat().ignoreList())
    , channels(m_core->chat().channelMessages())
    , privateMessages(m_core->chat().privateMessages())
    , hotlist(m_core->chat().hotlist())
    , channelList(m_core->chat().channelList())
    , whois(m_core->chat().whois())
    , links(m_core->chat().links())
    , commands(m_core->chat().commands())
{
    // Counts the frames handled, so that deliver() knows when the client is done.
    servers.setFrameHandler(
        [this](int serverIndex, FrameReader::Layout layout, const Frame& frame) {
            // The frame's layout picks between the 16-bit and the 32-bit dispatch entry points.
            if (layout == FrameReader::Layout::Word16)
                dispatcher.HandleServerMessage(serverIndex, frame.type, frame.payload);
            else
                dispatcher.HandleServerMessage32(serverIndex, frame.type, frame.payload);
            // The count rises only after dispatch returns, so a waiting deliver() sees the frame's
            // effects complete.
            ++handled;
        });
}

ChatMsgCore::~ChatMsgCore()
{
    // Sockets go before the fake server's.
    m_core.reset();
}

bool ChatMsgCore::login()
{
    // The auto-reply is set before connecting so that it is in place before the client's first
    // frames arrive.
    fake.setAutoReply(2, {Frame{3, QByteArrayLiteral("anon@127.0.0.1")}});
    servers.connectByUser(0);
    return QTest::qWaitFor(
        [this] {
            // Both the "Connected" status and an existing server page are required. Waiting gives
            // up after 5000 ms and returns false.
            return list.cell(0, ServerListModel::StatusColumn) == u"Connected"_s && pages.page(0);
        },
        5000);
}

bool ChatMsgCore::deliver(const QList<Frame>& frames, int timeoutMs)
{
    // The target is taken before sending. For example, with handled at 3 and two frames, the wait
    // ends once handled reaches 5.
    const int target = handled + int(frames.size());
    for (const Frame& frame : frames)
        fake.send(0, frame.type, frame.payload);
    // qWaitFor runs the event loop while polling and returns false if the timeout passes first.
    return QTest::qWaitFor([this, target] { return handled >= target; }, timeoutMs);
}

QList<Frame> ChatMsgCore::sentOfType(quint32 type) const
{
    QList<Frame> out;
    // Walks the frames the client sent to server 0, keeping their order.
    for (const Frame& frame : fake.frames(0)) {
        if (frame.type == type)
            out.append(frame);
    }
    return out;
}

QByteArrayList ChatMsgCore::lines(const ChatLineModel* model)
{
    QByteArrayList out;
    // A null model yields an empty list instead of failing.
    if (!model)
        return out;
    for (int i = 0; i < model->lineCount(); ++i)
        out.append(model->storedText(i));
    return out;
}

ChatPage* ChatMsgCore::join(const QByteArray& channel)
{
    // The payload is just the channel name. A timeout gives nullptr, and otherwise the result is
    // whatever page lookup finds.
    if (!deliver(405, channel))
        return nullptr;
    return pages.FindChannelPage(0, channel);
}
