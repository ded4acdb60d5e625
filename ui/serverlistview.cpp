/*
 * Shows the server list model as a tree of protocol groups, networks and servers, and turns double
 * clicks, keys and a right-click menu into calls on ServerListActions. The constructor builds the
 * menu in a fixed order, and preparePopup maps each item's position to one bit of the PopupItems
 * flags, so that order and the flag order must stay in step. The row a menu item acts on is stored
 * in m_menuRow when the menu opens and read again when the item fires. Adding or editing a server
 * goes through m_dialog, which runs TAddServerForm modally and returns nothing on Cancel. After a
 * model reset or a row insertion, spans and expansion are applied again.
 */
#include "ui/serverlistview.h"

#include "protocol/serverlistactions.h"
#include "protocol/serverlistmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A server's check mark is one of a network's radio buttons (one preferred server per
// network), so server rows draw a radio indicator where the view would draw a check box.
class ServerMarkStyle final : public QProxyStyle {
public:
    // Only the item-view check indicator on a row two levels deep (its grandparent index is valid)
    // is swapped for a radio button; the copied base option keeps the state flags, so a checked
    // server draws as a selected radio button. Every other element, check boxes on shallower rows
    // included, is drawn as the base style draws it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorItemViewItemCheck) {
            const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            if (item && item->index.parent().parent().isValid()) {
                QStyleOption radio(*option);
                QProxyStyle::drawPrimitive(PE_IndicatorRadioButton, &radio, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

ServerListView::ServerListView(ServerListModel& model, ServerListActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(actions)
    , m_tree(new QTreeView(this))
    , m_menu(new QMenu(this))
{
    m_tree->setObjectName(u"ServersTreeView"_s);
    m_tree->setAccessibleName(u"Servers"_s);
    m_tree->setToolTip(u"Right click for options, double click to connect"_s);
    m_tree->setModel(&m_model);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The style is parented to the tree so it is deleted with it, since setStyle does not take
    // ownership.
    auto* style = new ServerMarkStyle;
    style->setParent(m_tree);
    m_tree->setStyle(style);
    // Initial widths come from the model's per-column table, for columns 0 to ColumnCount - 1.
    for (int column = 0; column < ServerListModel::ColumnCount; ++column)
        m_tree->header()->resizeSection(column, ServerListModel::columnWidth(column));
    // The filter lets eventFilter handle Return, Enter and Space before the tree does.
    m_tree->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    m_menu->setObjectName(u"ServersPopupMenu"_s);
    // Each lambda reads m_menuRow when its item is triggered, not when the menu is built, so it
    // acts on the row preparePopup stored for the open menu.
    const auto row = [this] { return QModelIndex(m_menuRow); };
    // The order of these calls fixes each item's bit in PopupItems: the first is bit 0 (value 1),
    // the sixth, Remove Server, is bit 5 (value 32); inserting or reordering an item shifts every
    // later bit.
    addMenuItem(u"Edit Network"_s, u"EditNetworkItem"_s,
                [this, row] { m_actions.editNetwork(row()); });
    addMenuItem(u"Add Network"_s, u"AddNetworkItem"_s,
                [this, row] { m_actions.addNetwork(row()); });
    addMenuItem(u"Remove Network"_s, u"RemoveNetworkItem"_s,
                [this, row] { m_actions.removeNetwork(row()); });
    addMenuItem(u"Edit Server"_s, u"EditServerItem"_s, [this] { editServer(); });
    addMenuItem(u"Add Server"_s, u"AddServerItem"_s, [this] { addServer(); });
    addMenuItem(u"Remove Server"_s, u"RemoveServerItem"_s,
                [this, row] { m_actions.removeServer(row()); });
    addMenuItem(u"Connect"_s, u"ConnectItem"_s, [this, row] { m_actions.connectByUser(row()); });
    addMenuItem(u"Disconnect"_s, u"DisconnectItem"_s,
                [this, row] { m_actions.disconnectByUser(row()); });
    addMenuItem(u"List Channels"_s, u"ListChannelsItem"_s, [this, row] {
        // Only a non-negative server index is emitted; a negative one emits nothing.
        const int serverIndex = m_model.serverIndexAt(row());
        if (serverIndex >= 0)
            Q_EMIT listChannelsRequested(serverIndex);
    });
    addMenuItem(u"Show Links"_s, u"ShowLinksItem"_s, [this, row] {
        const int serverIndex = m_model.serverIndexAt(row());
        if (serverIndex >= 0)
            Q_EMIT showLinksRequested(serverIndex);
    });

    connect(m_tree, &QTreeView::customContextMenuRequested, this, &ServerListView::showPopup);
    connect(m_tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { m_actions.activate(index); });
    // A reset discards the view's spans and expansion, so both are applied again from the top
    // level.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        spanNamesOf(QModelIndex());
        expandGroups();
    });
    // Every row under that parent is rescanned, the older ones included.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent) { spanNamesOf(parent); });
    spanNamesOf(QModelIndex());

    // The dialog runs modally in the given mode, filled from the preset; Cancel gives
    // std::nullopt, OK gives the form's entry.
    m_dialog = [this](TAddServerForm::Mode mode,
                      const ServerEntry& preset) -> std::optional<ServerEntry> {
        TAddServerForm form(mode, this);
        form.setEntry(preset);
        if (form.exec() != QDialog::Accepted)
            return std::nullopt;
        return form.entry();
    };
    expandGroups();
}

// Stores the row for the menu items, then shows item i only when bit i of the flags popupItems
// returns is set; this relies on m_items holding the actions in the order addMenuItem appended
// them.
void ServerListView::preparePopup(const QModelIndex& row)
{
    m_menuRow = row;
    const ServerListActions::PopupItems shown = ServerListActions::popupItems(m_model, row);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setVisible(shown.testFlag(ServerListActions::PopupItem(1 << i)));
}

void ServerListView::expandNetworks()
{
    // Expands every level below each top-level row, whereas expandGroups opens one level only.
    for (int row = 0; row < m_model.rowCount(); ++row)
        m_tree->expandRecursively(m_model.index(row, 0));
}

void ServerListView::collapseNetworks()
{
    // Collapses all rows, protocol groups too.
    m_tree->collapseAll();
}

bool ServerListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_tree->currentIndex();
        // Keys with any modifier, or with no current row, fall through to the tree's own handling.
        if (current.isValid() && key->modifiers() == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: {
                // Actions work on column 0, whichever cell has focus.
                const QModelIndex row = current.siblingAtColumn(0);
                // When activate reports false, Return or Enter opens or closes the row instead.
                if (!m_actions.activate(row))
                    m_tree->setExpanded(row, !m_tree->isExpanded(row));
                // Handled keys are consumed, so the tree never sees them.
                return true;
            }
            case Qt::Key_Space:
                m_actions.toggleMark(current.siblingAtColumn(0));
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ServerListView::spanNamesOf(const QModelIndex& parent)
{
    // Group and network rows have only a name: let it use the whole row instead of being cut
    // to the width of the Index column.
    for (int row = 0; row < m_model.rowCount(parent); ++row) {
        const QModelIndex index = m_model.index(row, 0, parent);
        // Server rows keep their columns and are not descended into; other rows are spanned and
        // their children scanned in turn.
        if (m_model.kind(index) == ServerListModel::RowKind::Server)
            continue;
        m_tree->setFirstColumnSpanned(row, parent, true);
        spanNamesOf(index);
    }
}

void ServerListView::expandGroups()
{
    // Protocol groups open one level; networks stay closed.
    for (int row = 0; row < m_model.rowCount(); ++row)
        m_tree->expand(m_model.index(row, 0));
}

void ServerListView::showPopup(const QPoint& position)
{
    // A right click selects the row under the pointer, as a left click would.
    const QModelIndex under = m_tree->indexAt(position);
    if (under.isValid())
        m_tree->setCurrentIndex(under);
    // With nothing under the pointer the current row is used; with no current row at all no menu
    // opens.
    const QModelIndex row = m_tree->currentIndex().siblingAtColumn(0);
    if (!row.isValid())
        return;
    preparePopup(row);
    // The signal's position is in viewport coordinates, so the viewport maps it to the screen.
    m_menu->popup(m_tree->viewport()->mapToGlobal(position));
}

void ServerListView::addServer()
{
    // The menu row is the network the server is added to; an empty preset starts a blank form.
    const QModelIndex network(m_menuRow);
    if (!network.isValid())
        return;
    if (const std::optional<ServerEntry> entry = m_dialog(TAddServerForm::Mode::Add, {})) {
        // The dialog ran its own event loop; the row may have gone meanwhile.
        if (m_menuRow.isValid())
            m_actions.addServer(m_menuRow, *entry);
    }
}

void ServerListView::editServer()
{
    const QModelIndex server(m_menuRow);
    if (!server.isValid())
        return;
    // The form opens on the entry editPreset builds for this row.
    const ServerEntry preset = m_actions.editPreset(server);
    if (const std::optional<ServerEntry> entry = m_dialog(TAddServerForm::Mode::Edit, preset)) {
        if (m_menuRow.isValid())
            m_actions.editServer(m_menuRow, *entry);
    }
}

QAction* ServerListView::addMenuItem(const QString& text, const QString& name,
                                     std::function<void()> run)
{
    QAction* action = m_menu->addAction(text);
    action->setObjectName(name);
    // The connection's context is this view, so the callback stops running once the view is
    // destroyed.
    connect(action, &QAction::triggered, this, std::move(run));
    m_items.append(action);
    return action;
}
