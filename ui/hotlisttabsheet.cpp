/*
 * Builds the hotlist tab of a server page: the online, offline and ignore lists stacked in a
 * vertical splitter left of a browse view with its filter bar, and a status bar of browse panels
 * beneath. bindModel and bindBrowseList run once at construction and again each time the server
 * page reports a new model. Each context menu follows one pattern: a prepare method sets which
 * actions are visible or enabled from the selection and browse state, then pops the menu up; the
 * actions read the selected row's wire nickname when triggered and act for m_serverIndex through
 * the chat pages, hotlist or ignore list. Browse rows are proxy rows, mapped to source rows before
 * a download.
 */
#include "ui/hotlisttabsheet.h"

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/hotlist.h"
#include "chat/ignorelist.h"
#include "chat/serverpage.h"
#include "protocol/wiretext.h"
#include "sharing/browsemodel.h"
#include "sharing/resultfilterproxy.h"
#include "ui/filterbar.h"
#include "ui/networktext.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Column widths per list: online (nickname, speed), offline, ignore.
constexpr int ListWidths[3][2] = {{135, 70}, {120, 0}, {120, 0}};

} // namespace

THotlistTabSheet::THotlistTabSheet(ServerPage& serverPage, ChatModule& chat, QWidget* parent)
    : QWidget(parent)
    , m_serverPage(&serverPage)
    , m_chat(chat)
    , m_chatPages(chat.pages())
    , m_serverIndex(serverPage.serverIndex())
{
    setObjectName(u"HotlistTabSheet"_s);

    auto* lists = new QSplitter(Qt::Vertical);
    m_lists[ServerPage::OnlineUsersList] = newList(u"OnlineUsersElTree"_s);
    m_lists[ServerPage::OfflineUsersList] = newList(u"OfflineUsersElTree"_s);
    m_lists[ServerPage::IgnoreList] = newList(u"IgnoreListElTree"_s);
    m_lists[ServerPage::OnlineUsersList]->setAccessibleName(u"Hotlist users online"_s);
    m_lists[ServerPage::OfflineUsersList]->setAccessibleName(u"Hotlist users offline"_s);
    m_lists[ServerPage::IgnoreList]->setAccessibleName(u"Ignored users"_s);
    for (QTreeView* list : m_lists)
        lists->addWidget(list);

    auto* columns = new QSplitter(Qt::Horizontal);
    columns->addWidget(lists);
    columns->addWidget(buildBrowseView());
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    // The left pane starts wide enough for the online list's two columns plus 20 pixels (135 + 70
    // + 20 = 225), the browse view at 500; the stretch factors give all later growth to the browse
    // view.
    columns->setSizes({ListWidths[0][0] + ListWidths[0][1] + 20, 500});

    m_browseStatus = new QStatusBar;
    m_browseStatus->setObjectName(u"BrowseStatusBar"_s);
    m_browseStatus->setSizeGripEnabled(false);
    // Panel 0 takes the spare width, panels 1 and 2 are right aligned, and each panel's minimum
    // width comes from BrowseModel::PanelWidths.
    for (int panel = 0; panel < BrowsePanelCount; ++panel) {
        QLabel* label = NetworkText::label();
        label->setObjectName(u"BrowseStatusPanel"_s + QString::number(panel));
        // Panel text is shown as plain text, never interpreted as markup.
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(BrowseModel::PanelWidths[panel]);
        label->setAlignment((panel == 1 || panel == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        m_browseStatus->addWidget(label, panel == 0 ? 1 : 0);
        m_browsePanels.append(label);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(columns, 1);
    layout->addWidget(m_browseStatus);

    // Every list is bound now; hotlistModelChanged later rebinds only the list it names.
    for (int list = 0; list < ServerPage::HotlistListCount; ++list)
        bindModel(list);
    connect(&serverPage, &ServerPage::hotlistModelChanged, this, &THotlistTabSheet::bindModel);
    bindBrowseList();
    connect(&serverPage, &ServerPage::browseListChanged, this, &THotlistTabSheet::bindBrowseList);
    buildBrowseMenu();

    // Each item acts on the row the menu was opened on; without one it does nothing.
    const auto withNickname = [this](auto listOf, auto action) {
        // `listOf` is called when the item is triggered, not when the menu is built, so the item
        // reads whichever list the menu was last prepared for.
        return [this, listOf, action] {
            const QByteArray nickname = selectedNickname(listOf());
            if (!nickname.isEmpty())
                action(nickname);
        };
    };
    // m_menuList is set by prepareHotlistMenu, which lets one menu serve both the online and the
    // offline list.
    const auto menuList = [this] { return m_menuList; };
    m_hotlistMenu = new QMenu(this);
    m_hotlistMenu->setObjectName(u"HotlistPopupMenu"_s);
    m_browseAction = m_hotlistMenu->addAction(
        u"Browse"_s, this, withNickname(menuList, [this](const QByteArray& nickname) {
            m_chatPages.RequestBrowse(m_serverIndex, nickname);
        }));
    m_whoisAction = m_hotlistMenu->addAction(
        u"Whois"_s, this, withNickname(menuList, [this](const QByteArray& nickname) {
            m_chatPages.SendWhois(m_serverIndex, nickname);
        }));
    m_messageAction = m_hotlistMenu->addAction(
        u"Message"_s, this, withNickname(menuList, [this](const QByteArray& nickname) {
            m_chatPages.OpenPrivatePage(m_serverIndex, nickname);
        }));
    // Add needs no selection and is never hidden by prepareHotlistMenu.
    m_hotlistMenu->addAction(u"Add"_s, this, [this] { m_chat.hotlist().AddUser(m_serverIndex); });
    m_removeAction = m_hotlistMenu->addAction(
        u"Remove"_s, this, withNickname(menuList, [this](const QByteArray& nickname) {
            m_chat.hotlist().RemoveUser(m_serverIndex, nickname);
        }));

    m_ignoreMenu = new QMenu(this);
    m_ignoreMenu->setObjectName(u"IgnorePopupMenu"_s);
    m_ignoreMenu->addAction(u"Add"_s, this, [this] { m_chat.ignoreList().AddUser(m_serverIndex); });
    m_ignoreRemoveAction = m_ignoreMenu->addAction(u"Remove"_s, this,
                                                   withNickname([this] { return ignoreView(); },
                                                                [this](const QByteArray& nickname) {
                                                                    m_chat.ignoreList().RemoveUser(
                                                                        m_serverIndex, nickname);
                                                                }));

    // Both lists open the same hotlist menu; prepareHotlistMenu records which one did.
    for (QTreeView* list : {onlineView(), offlineView()}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& pos) {
            prepareHotlistMenu(list, list->viewport()->mapToGlobal(pos));
        });
    }
    ignoreView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ignoreView(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        prepareIgnoreMenu(ignoreView()->viewport()->mapToGlobal(pos));
    });
}

QTreeView* THotlistTabSheet::newList(const QString& objectName)
{
    auto* list = new QTreeView;
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // Single selection is what lets selectedNickname and selectedBrowseRow read only the first
    // selected row.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QWidget* THotlistTabSheet::buildBrowseView()
{
    m_browse = newList(u"BrowseElTree"_s);
    m_browse->setAccessibleName(u"Browsed files"_s);
    m_browseFilter = new TFilterBar(u"Browse"_s);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_browseFilter);
    layout->addWidget(m_browse, 1);
    connect(m_browse, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The view shows proxy rows, so the row is mapped to the model's own row before
        // downloading; nothing happens while no browse list is bound.
        if (m_browseList && m_browseShown && index.isValid())
            m_browseList->DownloadRow(m_browseShown->sourceRow(index.row()));
    });
    return box;
}

void THotlistTabSheet::buildBrowseMenu()
{
    m_browseMenu = new QMenu(this);
    m_browseMenu->setObjectName(u"BrowsePopupMenu"_s);
    m_browseMenu->addAction(u"Download"_s, this, [this] {
        if (m_browseList)
            m_browseList->DownloadRow(selectedBrowseRow());
    });
    m_browseFolderAction = m_browseMenu->addAction(u"Download Folder"_s, this, [this] {
        const QModelIndexList rows = m_browse->selectionModel()->selectedRows();
        // Hands the view's row to the proxy itself, unlike Download, which maps it to a source row
        // first.
        if (m_browseShown && !rows.isEmpty())
            m_browseShown->DownloadFolder(rows.constFirst().row());
    });
    m_browse->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_browse, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        prepareBrowseMenu(m_browse->viewport()->mapToGlobal(pos));
    });
}

int THotlistTabSheet::selectedBrowseRow() const
{
    // Gives the model's row of the selected proxy row, or -1 when nothing is bound or selected.
    if (!m_browseShown || !m_browse->selectionModel())
        return -1;
    const QModelIndexList rows = m_browse->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : m_browseShown->sourceRow(rows.constFirst().row());
}

void THotlistTabSheet::prepareBrowseMenu(const QPoint& globalPos, bool show)
{
    // Every action needs a selected row; Download Folder is then set again, because it also needs
    // the proxy to allow folder downloads.
    const bool selected = selectedBrowseRow() >= 0;
    for (QAction* action : m_browseMenu->actions())
        action->setEnabled(selected);
    m_browseFolderAction->setEnabled(selected && m_browseShown &&
                                     m_browseShown->canDownloadFolders());
    // With `show` false the actions are set up without the menu appearing.
    if (show)
        m_browseMenu->popup(globalPos);
}

void THotlistTabSheet::bindModel(int list)
{
    // An index outside the lists or a missing server page is ignored.
    if (list < 0 || list >= ServerPage::HotlistListCount || !m_serverPage)
        return;
    QTreeView* view = m_lists[list];
    view->setModel(m_serverPage->hotlistModel(ServerPage::HotlistList(list)));
    // Without a model the view stays empty and keeps its widths.
    if (!view->model())
        return;
    for (int column = 0; column < 2; ++column) {
        // The offline and ignore lists have only their first column set, to 120 pixels.
        if (ListWidths[list][column] > 0)
            view->setColumnWidth(column, ListWidths[list][column]);
    }
    // The lists keep themselves sorted; a header click asks them to sort again.
    view->header()->setSortIndicator(0, Qt::AscendingOrder);
    view->setSortingEnabled(true);
}

void THotlistTabSheet::bindBrowseList()
{
    // Stops the old browse model's panelsChanged from reaching this tab.
    if (m_browseList)
        disconnect(m_browseList, nullptr, this, nullptr);
    // Anything that is not a BrowseModel counts as no browse list, which empties the view, the
    // filter and the panels.
    m_browseList = m_serverPage ? qobject_cast<BrowseModel*>(m_serverPage->browseList()) : nullptr;
    m_browseShown = m_browseList ? &BrowseFilterOf(*m_browseList) : nullptr;
    // The view and the filter bar both work on the filter proxy, not on the browse model itself.
    m_browse->setModel(m_browseShown);
    m_browseFilter->setProxy(m_browseShown);
    if (m_browseList) {
        for (int column = 0; column < BrowseModel::ColumnCount; ++column)
            m_browse->setColumnWidth(column, BrowseModel::ColumnWidths[column]);
        // The model sorts itself; until a column is clicked the files stay in arrival order.
        m_browse->header()->setSortIndicator(-1, Qt::AscendingOrder);
        m_browse->setSortingEnabled(true);
        connect(m_browseList, &BrowseModel::panelsChanged, this,
                &THotlistTabSheet::showBrowsePanels);
    }
    // Runs in every case, so the panels are cleared when no browse list is bound.
    showBrowsePanels();
}

void THotlistTabSheet::showBrowsePanels()
{
    for (int panel = 0; panel < BrowsePanelCount; ++panel)
        m_browsePanels[panel]->setText(m_browseList ? m_browseList->panelText(panel) : QString());
}

QByteArray THotlistTabSheet::selectedNickname(const QTreeView* list)
{
    if (!list || !list->selectionModel())
        return {};
    // The bytes the server knows the user by, not the text shown.
    const QModelIndexList rows = list->selectionModel()->selectedRows(0);
    // Reads column 0 of the first selected row; the list allows one selected row at most.
    return rows.isEmpty() ? QByteArray()
                          : rows.constFirst().data(NicknameList::WireNameRole).toByteArray();
}

void THotlistTabSheet::prepareHotlistMenu(QTreeView* list, const QPoint& globalPos, bool show)
{
    m_menuList = list;
    const bool selected = !selectedNickname(list).isEmpty();
    const bool online = list == onlineView();
    // Browse is hidden while a browse is in progress.
    const bool browsing = m_browseList && m_browseList->state() == BrowseModel::State::Browsing;
    // With a selection, the online list shows Browse (unless browsing), Whois, Message and Remove,
    // the offline list only Remove; without one, both show only Add.
    m_browseAction->setVisible(online && selected && !browsing);
    m_whoisAction->setVisible(online && selected);
    m_messageAction->setVisible(online && selected);
    m_removeAction->setVisible(selected);
    if (show)
        m_hotlistMenu->popup(globalPos);
}

void THotlistTabSheet::prepareIgnoreMenu(const QPoint& globalPos, bool show)
{
    // Remove appears only over a selected ignored user; Add is always there.
    m_ignoreRemoveAction->setVisible(!selectedNickname(ignoreView()).isEmpty());
    if (show)
        m_ignoreMenu->popup(globalPos);
}
