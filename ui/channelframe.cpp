/*
 * Builds one channel's tab. The topic, messages and input sit on the left of a splitter, and the
 * user list and a label sit on the right. Context menus are attached to the user list and to the
 * message views. The user list is shown through a proxy that adds speed icons, and when the page
 * replaces its list, bindUserList points the proxy at the new one. Menu actions act on the
 * selected user's wire name and on the page's server.
 */
#include "ui/channelframe.h"

#include "chat/channellist.h"
#include "chat/channelusers.h"
#include "chat/chatmodule.h"
#include "chat/chatpage.h"
#include "chat/chatpages.h"
#include "protocol/wiretext.h"
#include "ui/chatpagesheet.h"
#include "ui/fatmemo.h"
#include "ui/inputmemo.h"
#include "ui/networktext.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Starting widths of the user list's three columns; their sum plus 20 is the right pane's first
// width.
constexpr int UsersWidth = 130;
constexpr int SpeedWidth = 65;
constexpr int SharedWidth = 65;

// The speed icons: slow, middling, fast.
QIcon speedIcon(int number)
{
    static const QColor colours[] = {QColor(200, 40, 40), QColor(230, 190, 30),
                                     QColor(40, 170, 60)};
    // Each level's icon is drawn once, on first use, and then kept for the rest of the program's
    // run.
    static QIcon icons[3];
    // Any number is clamped: below 0 gives the slow icon, above 2 the fast one.
    const int i = qBound(0, number, 2);
    if (icons[i].isNull()) {
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The bars share a bottom edge at y 11 and each is 3 pixels taller than the last. Level 2
        // draws bars 3 wide and 3, 6 and 9 tall at x 1, 5 and 9, all in the fast colour.
        painter.setBrush(colours[i]);
        // One bar per step of speed, like a signal meter.
        for (int bar = 0; bar <= i; ++bar)
            painter.drawRect(1 + bar * 4, 8 - bar * 3, 3, 3 + bar * 3);
        icons[i] = QIcon(pixmap);
    }
    return icons[i];
}

// Draws each row's speed icon in the "Users" column from the list's icon number.
class SpeedIconProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only column 0's decoration is replaced. A row without a speed number keeps whatever the
        // source model gives.
        if (role == Qt::DecorationRole && index.column() == 0) {
            const QVariant number = QIdentityProxyModel::data(index, ChannelUsers::SpeedIconRole);
            if (number.isValid())
                return speedIcon(number.toInt());
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

TChannelFrame::TChannelFrame(ChatPage& page, ChatModule& chat, QWidget* parent)
    : QWidget(parent)
    , m_page(&page)
    , m_chat(chat)
    , m_chatPages(chat.pages())
{
    setObjectName(u"ChannelFrame"_s);

    // left and right get their parent when the splitter takes them in.
    auto* left = new QWidget;
    m_topic = ChatViews::NewTopicView(page.topic(), u"TopicFatMemo"_s, left);
    m_topic->setAccessibleName(u"Topic"_s);
    m_output = ChatViews::NewOutputView(page.output(), u"OutputFatMemo"_s, left);
    m_output->setAccessibleName(u"Channel messages"_s);
    m_input = new TInputMemo(page, m_chatPages, left);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(m_topic);
    leftLayout->addWidget(m_output, 1);
    leftLayout->addWidget(m_input);

    auto* right = new QWidget;
    m_users = new QTreeView(right);
    m_users->setObjectName(u"ChannelUsersElTree"_s);
    m_users->setAccessibleName(u"Channel users"_s);
    m_users->setRootIsDecorated(false);
    m_users->setUniformRowHeights(true);
    m_users->setSelectionMode(QAbstractItemView::SingleSelection);
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The proxy belongs to the frame, so it outlives any replacement of the page's user list.
    m_usersIcons = new SpeedIconProxy(this);
    m_label = NetworkText::label(page.label(), right);
    m_label->setObjectName(u"ChannelLabel"_s);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(m_users, 1);
    rightLayout->addWidget(m_label);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    // Only the left side grows when the frame is resized; the right side keeps its width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // The right pane starts at 130 + 65 + 65 + 20 = 280 pixels.
    m_splitter->setSizes({400, UsersWidth + SpeedWidth + SharedWidth + 20});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    bindUserList();
    // The page can replace its user list, and each change rebinds the proxy.
    connect(&page, &ChatPage::userListChanged, this, &TChannelFrame::bindUserList);
    connect(&page, &ChatPage::labelChanged, m_label, &QLabel::setText);
    buildMenus();
}

void TChannelFrame::bindUserList()
{
    // With no page the proxy gets no source, and the tree shows nothing.
    m_usersIcons->setSourceModel(m_page ? m_page->userList() : nullptr);
    // The model, widths and sorting are set up only the first time. Later calls only swap the
    // source, so column widths the user changed are kept.
    if (m_users->model() != m_usersIcons) {
        m_users->setModel(m_usersIcons);
        m_users->setColumnWidth(0, UsersWidth);
        m_users->setColumnWidth(1, SpeedWidth);
        m_users->setColumnWidth(2, SharedWidth);
        // The list sorts itself as rows come; a header click asks it to sort again. Start
        // from what it already shows, so that enabling sorting does not reorder it.
        m_users->header()->setSortIndicator(0, Qt::AscendingOrder);
        m_users->setSortingEnabled(true);
    }
}

QByteArray TChannelFrame::selectedNickname() const
{
    // With no selection model or nothing selected, the result is empty, and the menu actions then
    // do nothing.
    const QModelIndexList rows =
        m_users->selectionModel() ? m_users->selectionModel()->selectedRows(0) : QModelIndexList();
    if (rows.isEmpty())
        return {};
    // The bytes the server knows the user by, not the text shown; a list that does not keep
    // them has only its text.
    const QVariant wire = rows.constFirst().data(ChannelUsers::WireNameRole);
    if (wire.isValid())
        return wire.toByteArray();
    return DisplayToWire(rows.constFirst().data(Qt::DisplayRole).toString());
}

void TChannelFrame::buildMenus()
{
    // The server index is read once here and captured by every action, so the menus act on the
    // server the page had when they were built.
    const int serverIndex = m_page->serverIndex();

    m_usersMenu = new QMenu(this);
    m_usersMenu->setObjectName(u"UsersPopupMenu"_s);
    // Every item is shown; without a selected row it does nothing.
    const auto withNickname = [this](auto action) {
        // The selection is read when an action is triggered, not when the menus are built.
        return [this, action] {
            const QByteArray nickname = selectedNickname();
            if (!nickname.isEmpty())
                action(nickname);
        };
    };
    m_usersMenu->addAction(u"Browse"_s, this,
                           withNickname([this, serverIndex](const QByteArray& n) {
                               m_chatPages.RequestBrowse(serverIndex, n);
                           }));
    m_usersMenu->addAction(u"Hotlist"_s, this,
                           withNickname([this, serverIndex](const QByteArray& n) {
                               m_chatPages.SendHotlistAdd(serverIndex, n);
                           }));
    m_usersMenu->addAction(u"Ignore"_s, this,
                           withNickname([this, serverIndex](const QByteArray& n) {
                               m_chatPages.SendIgnore(serverIndex, n);
                           }));
    m_usersMenu->addAction(u"Message"_s, this,
                           withNickname([this, serverIndex](const QByteArray& n) {
                               m_chatPages.OpenPrivatePage(serverIndex, n);
                           }));
    m_usersMenu->addAction(u"Whois"_s, this, withNickname([this, serverIndex](const QByteArray& n) {
                               m_chatPages.SendWhois(serverIndex, n);
                           }));
    m_users->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_users, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The click position is in viewport coordinates, so it is mapped from the viewport to
        // place the menu.
        m_usersMenu->popup(m_users->viewport()->mapToGlobal(pos));
    });

    m_outputMenu = new QMenu(this);
    m_outputMenu->setObjectName(u"PrivMsgPopupMenu"_s);
    // Close leaves the channel through the chat pages.
    m_outputMenu->addAction(u"Close"_s, this, [this] { m_chatPages.LeaveChannel(m_page); });
    m_outputMenu->addAction(u"List Channels"_s, this, [this, serverIndex] {
        m_chat.channelList().ListChannels(serverIndex);
    });
    // The messages view and the topic share one menu, each placing it from its own viewport.
    for (TFatMemo* view : {m_output, m_topic}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            m_outputMenu->popup(view->viewport()->mapToGlobal(pos));
        });
    }
}
