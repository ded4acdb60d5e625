/*
 * Presents servers.dat as a three-level Qt item model: protocol groups at the top, networks under
 * them, servers under networks. Nodes own their children through unique_ptr, and m_servers maps
 * each server index to its node so the connection code can reach a row without walking the tree.
 * Each method that changes the file edits the tree, emits the matching model signals, hands the
 * changed network to m_store and then calls save(). Loading rebuilds the whole tree inside a model
 * reset. Server indexes number the servers in file order from 0, and new ones fill gaps left by
 * removals.
 */
#include "protocol/serverlistmodel.h"

#include "protocol/wireformat.h"

#include <QBrush>
#include <QSize>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Appended to a group's protocol name for its shown text, e.g. "Opennap" becomes "Opennap
// protocol".
const QString GroupSuffix = u" protocol"_s;
// Shown text of a network whose section name is empty; it also counts as a taken name in
// isValidNetworkName.
const QString NotAffiliated = u"Not affiliated"_s;

struct ColumnInfo {
    QStringView caption;
    int width;
};

// Indexed by Column, so the order here must match the Column enum; columnCaption and columnWidth
// read from it.
constexpr std::array<ColumnInfo, ServerListModel::ColumnCount> Columns = {{
    {u"Index", 135},
    {u"Status", 150},
    {u"Server", 120},
    {u"Port", 120},
    {u"Nickname", 120},
    {u"Password", 120},
    {u"Users", 85},
    {u"Files", 85},
    {u"Gbytes", 85},
}};

// Network names are compared without case, so "Napster" and "napster" count as the same section.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Control characters are Unicode category Cc, such as tab or newline; a network name holding one
// is refused.
bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// What the user enters is shown as servers.dat will keep it, so the row and the file agree.
// (A loaded entry is shown as the file holds it.)
ServerEntry Storable(const ServerEntry& entry)
{
    // The host is kept as given, while port, nickname and password pass through StorableField, so
    // addServer and editServer show the values the file keeps.
    return ServerEntry{entry.server, StorableField(entry.port), StorableField(entry.nickname),
                       StorableField(entry.password)};
}

} // namespace

QString ServerListModel::statusText(ServerState state, const QString& reason, int secondsLeft)
{
    switch (state) {
    case ServerState::NotConnected:
        return StatusNotConnected.toString();
    case ServerState::NeverConnected:
        return StatusNeverConnected.toString();
    case ServerState::Connecting:
        return StatusConnecting.toString();
    case ServerState::Connected:
        return StatusConnected.toString();
    case ServerState::Ended:
        return reason;
    case ServerState::CountingDown:
        // Example: reason "Timed out" with 5 seconds left gives "Timed out...5".
        return reason + u"..."_s + QString::number(secondsLeft);
    }
    // Reached only for a value outside the enumerators; it then shows the reason text.
    return reason;
}

// ---------------------------------------------------------------------------------------------

struct ServerListModel::Node {
    // The root node keeps RowKind::None; groups, networks and servers carry their own kind.
    RowKind kind = RowKind::None;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    QString name;         // group: protocol name; network: section name
    // For servers the mark acts like a radio button: checkServer leaves at most one checked server
    // per network.
    bool checked = false; // group: takes part in Connect All; server: the network's bookmark
    // Set only for server rows, and it is also their key in m_servers.
    int serverIndex = -1;
    // The Index slot is never filled; data and cell compute it from serverIndex.
    std::array<QString, ColumnCount> cells;        // server rows; the Index cell is serverIndex
    ServerState state = ServerState::NotConnected; // server rows; the Status cell follows it
    RowColour colour = RowColour::Default;

    // Finds the row by a linear search among the siblings, so each call costs time in the number
    // of siblings. It returns 0 for the root and for a node missing from its parent.
    int row() const
    {
        if (!parent)
            return 0;
        const auto& siblings = parent->children;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == this)
                return int(i);
        }
        return 0;
    }

    // Sets the parent link before moving the child in. The returned raw pointer stays valid while
    // the parent keeps the child.
    Node* append(std::unique_ptr<Node> child)
    {
        child->parent = this;
        children.push_back(std::move(child));
        return children.back().get();
    }
};

const QStringList& ServerListModel::protocolNames()
{
    // Built once on first use. The first name is the default protocol for load and the protocol of
    // the group resetToEmpty creates.
    static const QStringList names{u"Opennap"_s, u"Soulseek"_s};
    return names;
}

ServerListModel::ServerListModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{
    // Runs without beginResetModel, because no view can be attached while the constructor runs.
    resetToEmpty();
}

ServerListModel::~ServerListModel() = default;

QString ServerListModel::columnCaption(int column)
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return Columns[size_t(column)].caption.toString();
}

int ServerListModel::columnWidth(int column)
{
    if (column < 0 || column >= ColumnCount)
        return 0;
    return Columns[size_t(column)].width;
}

QColor ServerListModel::colourValue(RowColour colour)
{
    switch (colour) {
    case RowColour::Olive:
        // The colours are fixed RGB values, so they do not follow the view's palette.
        return QColor(0x80, 0x80, 0x00);
    case RowColour::Green:
        return QColor(0x00, 0x80, 0x00);
    case RowColour::Red:
        return QColor(0xFF, 0x00, 0x00);
    case RowColour::Default:
        break;
    }
    // Default gives an invalid QColor; data returns no ForegroundRole value for Default, so the
    // palette applies.
    return {};
}

// --- QAbstractItemModel ------------------------------------------------------------------------

QModelIndex ServerListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    // Only column 0 items have children, matching rowCount.
    if (parent.isValid() && parent.column() != 0)
        return {};
    // An invalid parent stands for the root, so row r gives the r-th protocol group.
    const Node* p = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!p || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex ServerListModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    // Top-level rows and the root have an invalid parent, as Qt requires for top-level items.
    if (!node || !node->parent || node->parent == m_root.get())
        return {};
    return indexOfNode(node->parent);
}

int ServerListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_root->children.size());
    // Only column 0 items report children; other columns of the same row report none.
    if (parent.column() != 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int ServerListModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    const int column = index.column();
    switch (node->kind) {
    case RowKind::ProtocolGroup:
        // A group row shows its text and check box in the Index column only, and the other cells
        // stay empty.
        if (column != IndexColumn)
            return {};
        if (role == Qt::DisplayRole)
            return node->name + GroupSuffix;
        if (role == Qt::CheckStateRole)
            return node->checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case RowKind::Network:
        if (column == IndexColumn && role == Qt::DisplayRole)
            return node->name.isEmpty() ? NotAffiliated : node->name;
        return {};
    case RowKind::Server:
        break;
    case RowKind::None:
        return {};
    }

    switch (role) {
    case Qt::DisplayRole:
        if (column == IndexColumn)
            return QString::number(node->serverIndex);
        return node->cells[size_t(column)];
    case Qt::CheckStateRole:
        if (column == IndexColumn)
            return node->checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (node->colour == RowColour::Default)
            return {};
        return QBrush(colourValue(node->colour));
    // Values meant for sorting. Example: Port "8888" gives the number 8888, while a port like
    // "abc" stays text. Gbytes "1.5" gives the double 1.5.
    case RawValueRole: {
        const QString& text = node->cells[size_t(column)];
        bool ok = false;
        switch (column) {
        case IndexColumn:
            return node->serverIndex;
        case PortColumn:
        case UsersColumn:
        case FilesColumn: {
            const qlonglong number = text.toLongLong(&ok);
            return ok ? QVariant(number) : QVariant(text);
        }
        case GbytesColumn: {
            const double number = text.toDouble(&ok);
            return ok ? QVariant(number) : QVariant(text);
        }
        default:
            return text;
        }
    }
    default:
        return {};
    }
}

bool ServerListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const Node* node = nodeOf(index);
    // Only check-state changes in the Index column are accepted; any other edit is refused.
    if (!node || role != Qt::CheckStateRole || index.column() != IndexColumn)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    if (node->kind == RowKind::ProtocolGroup) {
        setGroupChecked(index, checked);
        return true;
    }
    // Unchecking a server falls through to false, so the mark moves only when another server
    // becomes checked.
    if (node->kind == RowKind::Server && checked) {
        checkServer(node->serverIndex);
        return true;
    }
    return false;
}

Qt::ItemFlags ServerListModel::flags(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Group and server rows get check boxes; network rows do not, matching data.
    if (index.column() == IndexColumn &&
        (node->kind == RowKind::ProtocolGroup || node->kind == RowKind::Server))
        f |= Qt::ItemIsUserCheckable;
    if (node->kind == RowKind::Server)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return columnCaption(section);
    return {};
}

// --- Loading and saving ------------------------------------------------------------------------

void ServerListModel::resetToEmpty()
{
    // Checked, like the Opennap=1 that the first save writes and every later load reads.
    buildTree({{{protocolNames().first(), true}}, {}});
}

bool ServerListModel::load(const QString& path)
{
    // The rebuild runs inside a model reset, so views drop every index they held into the old
    // tree.
    beginResetModel();
    const auto contents = m_store.load(path, protocolNames().first());
    if (contents) {
        buildTree(*contents);
    } else {
        // m_store.load gives no contents when there is no usable file; the list then falls back to
        // the single checked default group.
        resetToEmpty(); // nothing is written until the first change
    }
    endResetModel();
    // After a good load the corrected contents are saved at once, so a failed write gives false.
    // Without a file, nothing is saved and true is returned.
    return contents ? save() : true;
}

// Emits no model signals, so callers run it in the constructor or inside a model reset. m_servers
// is cleared together with the tree so that no entry points at a freed node.
void ServerListModel::buildTree(const ServerListStore::Contents& contents)
{
    m_root->children.clear();
    m_servers.clear();
    for (const ServerListStore::Group& group : contents.groups)
        appendNode(m_root.get(), RowKind::ProtocolGroup, group.protocol)->checked = group.checked;
    // Server indexes run across all networks in file order. Example: two networks of 2 and 3
    // servers get 0–1 and 2–4.
    int nextIndex = 0;
    for (const ServerListStore::Network& stored : contents.networks) {
        // Each stored network must name a protocol that matches one of the groups just appended,
        // since groupNamed's result is used as the parent node.
        Node* network = appendNode(groupNamed(stored.protocol), RowKind::Network, stored.section);
        for (const ServerEntry& entry : stored.servers)
            appendServerNode(network, nextIndex++, entry, ServerState::NotConnected);
        // The bookmark is a position within this network's servers and must be less than their
        // count.
        if (stored.bookmark >= 0)
            network->children[size_t(stored.bookmark)]->checked = true;
    }
}

bool ServerListModel::save()
{
    // On failure, the store's failure text goes out through saveFailed, and the caller also gets
    // false.
    if (m_store.save())
        return true;
    Q_EMIT saveFailed(m_store.failure());
    return false;
}

// --- Server items by server index --------------------------------------------------------------

bool ServerListModel::hasServer(int serverIndex) const
{
    return m_servers.contains(serverIndex);
}

QString ServerListModel::cell(int serverIndex, Column column) const
{
    const Node* node = serverNode(serverIndex);
    if (!node || column < 0 || column >= ColumnCount)
        return {};
    if (column == IndexColumn)
        return QString::number(serverIndex);
    return node->cells[size_t(column)];
}

void ServerListModel::setCell(int serverIndex, Column column, const QString& text)
{
    Node* node = serverNode(serverIndex);
    // The Index cell is computed and the Status cell follows the state, so both are refused here,
    // and so are out-of-range columns.
    if (!node || column <= IndexColumn || column == StatusColumn || column >= ColumnCount)
        return;
    // Setting the same text emits nothing, so repeated updates do not repaint the row.
    if (node->cells[size_t(column)] == text)
        return;
    node->cells[size_t(column)] = text;
    emitServerRowChanged(node, column, column, {Qt::DisplayRole, RawValueRole});
}

ServerState ServerListModel::serverState(int serverIndex) const
{
    const Node* node = serverNode(serverIndex);
    return node ? node->state : ServerState::NotConnected;
}

void ServerListModel::setServerState(int serverIndex, ServerState state, const QString& reason,
                                     int secondsLeft)
{
    Node* node = serverNode(serverIndex);
    if (!node)
        return;
    // The state is stored even when the text does not change, but dataChanged is emitted only when
    // the Status text differs.
    node->state = state;
    const QString text = statusText(state, reason, secondsLeft);
    if (node->cells[StatusColumn] == text)
        return;
    node->cells[StatusColumn] = text;
    emitServerRowChanged(node, StatusColumn, StatusColumn, {Qt::DisplayRole, RawValueRole});
}

bool ServerListModel::isBusy(int serverIndex) const
{
    const ServerState state = serverState(serverIndex);
    return state == ServerState::Connecting || state == ServerState::Connected;
}

ServerListModel::RowColour ServerListModel::rowColour(int serverIndex) const
{
    const Node* node = serverNode(serverIndex);
    return node ? node->colour : RowColour::Default;
}

void ServerListModel::setRowColour(int serverIndex, RowColour colour)
{
    Node* node = serverNode(serverIndex);
    if (!node || node->colour == colour)
        return;
    node->colour = colour;
    // A colour change affects the whole row, so ForegroundRole changes are emitted from the first
    // column to the last.
    emitServerRowChanged(node, 0, ColumnCount - 1, {Qt::ForegroundRole});
}

bool ServerListModel::isUnderFirstProtocolGroup(int serverIndex) const
{
    const Node* node = serverNode(serverIndex);
    // Compares with the first top-level row, so moving group order would change which servers
    // count as the first protocol.
    return node && !m_root->children.empty() && groupOf(node) == m_root->children.front().get();
}

QList<int> ServerListModel::serverIndexes() const
{
    // Walks the tree rather than m_servers, so the result follows display order and not hash
    // order.
    QList<int> indexes;
    indexes.reserve(m_servers.size());
    for (const auto& group : m_root->children) {
        for (const auto& network : group->children) {
            for (const auto& server : network->children)
                indexes.append(server->serverIndex);
        }
    }
    return indexes;
}

ServerEntry ServerListModel::serverEntry(int serverIndex) const
{
    const Node* node = serverNode(serverIndex);
    if (!node)
        return {};
    // Built from the row's cells, so storedNetwork writes servers as they are shown.
    return ServerEntry{node->cells[ServerColumn], node->cells[PortColumn],
                       node->cells[NicknameColumn], node->cells[PasswordColumn]};
}

// --- Rows --------------------------------------------------------------------------------------

ServerListModel::RowKind ServerListModel::kind(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node ? node->kind : RowKind::None;
}

int ServerListModel::serverIndexAt(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node && node->kind == RowKind::Server ? node->serverIndex : -1;
}

QModelIndex ServerListModel::indexOfServer(int serverIndex, int column) const
{
    const Node* node = serverNode(serverIndex);
    return node ? indexOfNode(node, column) : QModelIndex();
}

QModelIndex ServerListModel::networkOf(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    // For a server, the parent node is its network.
    if (node->kind == RowKind::Server)
        return indexOfNode(node->parent);
    if (node->kind == RowKind::Network)
        return indexOfNode(node);
    return {};
}

QString ServerListModel::protocolName(const QModelIndex& group) const
{
    const Node* node = nodeOf(group);
    // Works for any row: groupOf climbs from a server or network up to its group.
    const Node* g = node ? groupOf(node) : nullptr;
    return g ? g->name : QString();
}

QString ServerListModel::networkSection(const QModelIndex& network) const
{
    // A server row also resolves to its network through networkOf.
    const Node* node = nodeOf(networkOf(network));
    return node ? node->name : QString();
}

QString ServerListModel::networkText(const QModelIndex& network) const
{
    const Node* node = nodeOf(networkOf(network));
    if (!node)
        return {};
    return node->name.isEmpty() ? NotAffiliated : node->name;
}

QList<int> ServerListModel::networkServers(const QModelIndex& network) const
{
    QList<int> indexes;
    if (const Node* node = nodeOf(networkOf(network))) {
        for (const auto& server : node->children)
            indexes.append(server->serverIndex);
    }
    return indexes;
}

// --- Check marks -------------------------------------------------------------------------------

bool ServerListModel::isGroupChecked(const QModelIndex& group) const
{
    const Node* node = nodeOf(group);
    return node && node->kind == RowKind::ProtocolGroup && node->checked;
}

bool ServerListModel::setGroupChecked(const QModelIndex& group, bool checked)
{
    Node* node = nodeOf(group);
    if (!node || node->kind != RowKind::ProtocolGroup)
        return false;
    // dataChanged is emitted only on a real change, yet the mark is written and saved either way.
    if (node->checked != checked) {
        node->checked = checked;
        const QModelIndex at = indexOfNode(node);
        Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
    }
    m_store.writeGroupChecked(node->name, checked);
    return save();
}

bool ServerListModel::isServerChecked(int serverIndex) const
{
    const Node* node = serverNode(serverIndex);
    return node && node->checked;
}

bool ServerListModel::checkServer(int serverIndex)
{
    Node* node = serverNode(serverIndex);
    if (!node)
        return false;
    // Walks every server of the network so that exactly this one ends up checked, and emits
    // dataChanged for each row whose mark changed.
    for (const auto& sibling : node->parent->children) {
        const bool checked = sibling.get() == node;
        if (sibling->checked != checked) {
            sibling->checked = checked;
            const QModelIndex at = indexOfNode(sibling.get());
            Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
        }
    }
    // The whole network is written again, with its bookmark taken from the new marks.
    m_store.writeBookmark(storedNetwork(node->parent));
    return save();
}

// --- Networks ----------------------------------------------------------------------------------

bool ServerListModel::isValidNetworkName(const QString& name, const QModelIndex& renamed) const
{
    const QString trimmed = name.trimmed();
    // Control characters are checked after trimming. ServerListStore decides which section names
    // are reserved.
    if (trimmed.isEmpty() || HasControlCharacter(trimmed) ||
        ServerListStore::isReservedSection(trimmed))
        return false;
    // The renamed network is skipped, so a network may keep its own name or change only its case.
    const Node* except = nodeOf(renamed);
    for (const auto& group : m_root->children) {
        for (const auto& network : group->children) {
            if (network.get() == except)
                continue;
            const QString text = network->name.isEmpty() ? NotAffiliated : network->name;
            // Compares with both the stored name and the shown text. Example: while an unnamed
            // network exists, "not affiliated" is refused.
            if (SameName(network->name, trimmed) || SameName(text, trimmed))
                return false;
        }
    }
    return true;
}

QModelIndex ServerListModel::addNetwork(const QModelIndex& group, const QString& name)
{
    Node* node = nodeOf(group);
    if (!node || node->kind != RowKind::ProtocolGroup)
        return {};
    // Appends as the last row, so the insertion signals name that row.
    const int row = int(node->children.size());
    beginInsertRows(indexOfNode(node), row, row);
    // Neither m_store nor save is called here, so the file holds no trace of the network until a
    // server is added to it.
    Node* added = appendNode(node, RowKind::Network, name.trimmed());
    endInsertRows();
    return indexOfNode(added);
}

bool ServerListModel::renameNetwork(const QModelIndex& network, const QString& newName)
{
    Node* node = nodeOf(network);
    if (!node || node->kind != RowKind::Network)
        return false;
    // The old section name lets the store find what to rename in the file.
    const QString oldSection = std::exchange(node->name, newName.trimmed());
    const QModelIndex at = indexOfNode(node);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
    // A network without servers stays out of the file, as a new one does.
    return m_store.writeRenamedNetwork(oldSection, storedNetwork(node)) ? save() : true;
}

bool ServerListModel::removeNetwork(const QModelIndex& network)
{
    Node* node = nodeOf(network);
    if (!node || node->kind != RowKind::Network)
        return false;
    // The section is erased and saved before the rows go. The rows are removed even when the save
    // fails, and the result tells the caller.
    m_store.eraseNetwork(node->name);
    const bool saved = save();
    Node* group = node->parent;
    const int row = node->row();
    beginRemoveRows(indexOfNode(group), row, row);
    // Entries are dropped from m_servers before the nodes are freed, so the map never points at a
    // deleted node.
    for (const auto& server : node->children)
        m_servers.remove(server->serverIndex);
    group->children.erase(group->children.begin() + row);
    endRemoveRows();
    return saved;
}

// --- Servers -----------------------------------------------------------------------------------

int ServerListModel::nextServerIndex() const
{
    // Example: indexes {0,1,2} give 3. After removing 1, {0,2} has count 2 in use, so the loop
    // returns 1.
    const int count = int(m_servers.size());
    if (!m_servers.contains(count))
        return count;
    // count indexes are in use and count is one of them, so a smaller one is free.
    for (int candidate = 0;; ++candidate) {
        if (!m_servers.contains(candidate))
            return candidate;
    }
}

int ServerListModel::addServer(const QModelIndex& network, const ServerEntry& given)
{
    // Made storable before anything else, so the row holds what the file will keep.
    const ServerEntry entry = Storable(given);
    Node* node = nodeOf(network);
    if (!node || node->kind != RowKind::Network)
        return -1;
    const int serverIndex = nextServerIndex();
    const int row = int(node->children.size());
    beginInsertRows(indexOfNode(node), row, row);
    Node* server = appendServerNode(node, serverIndex, entry, ServerState::NeverConnected);
    // Only a network's first server gets the bookmark; later ones start unchecked.
    server->checked = node->children.size() == 1;
    endInsertRows();

    m_store.writeAddedServer(storedNetwork(node));
    // The save result is not checked, so the new index is returned even if saving failed;
    // saveFailed has reported it.
    save();
    return serverIndex;
}

bool ServerListModel::editServer(int serverIndex, const ServerEntry& given)
{
    const ServerEntry entry = Storable(given);
    Node* node = serverNode(serverIndex);
    if (!node)
        return false;
    // The old host goes to the store together with the row, so it can match the entry it is about
    // to replace.
    const QString oldHost = node->cells[ServerColumn];
    node->cells[ServerColumn] = entry.server;
    node->cells[PortColumn] = entry.port;
    node->cells[NicknameColumn] = entry.nickname;
    node->cells[PasswordColumn] = entry.password;
    emitServerRowChanged(node, ServerColumn, PasswordColumn, {Qt::DisplayRole, RawValueRole});

    // The row is the server's place within its network, which is also its place in the written
    // list.
    m_store.writeEditedServer(storedNetwork(node->parent), node->row(), oldHost);
    return save();
}

bool ServerListModel::removeServer(int serverIndex)
{
    Node* node = serverNode(serverIndex);
    if (!node)
        return false;
    Node* network = node->parent;
    // Written while the node still exists: storedNetwork leaves it out, and its host lets the
    // store match the entry being removed.
    m_store.writeRemovedServer(storedNetwork(network, node), node->cells[ServerColumn]);
    const int row = node->row();
    beginRemoveRows(indexOfNode(network), row, row);
    // The map entry is removed before the node is erased, so no dangling pointer stays behind.
    m_servers.remove(serverIndex);
    network->children.erase(network->children.begin() + row);
    endRemoveRows();
    return save();
}

// --- Private -----------------------------------------------------------------------------------

ServerListModel::Node* ServerListModel::nodeOf(const QModelIndex& index) const
{
    // Indexes made by another model are refused, because their internal pointer is not one of this
    // model's nodes.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex ServerListModel::indexOfNode(const Node* node, int column) const
{
    // The root has no index of its own, so asking for it gives an invalid index, meaning the top
    // level.
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row(), column, const_cast<Node*>(node));
}

ServerListModel::Node* ServerListModel::serverNode(int serverIndex) const
{
    // An unknown index gives nullptr, and every accessor checks for it.
    return m_servers.value(serverIndex, nullptr);
}

ServerListModel::Node* ServerListModel::groupOf(const Node* node) const
{
    // Climbs to the child of the root. A node that is not in a group, or the root itself, gives
    // nullptr.
    while (node && node->parent && node->parent != m_root.get())
        node = node->parent;
    return node && node->kind == RowKind::ProtocolGroup ? const_cast<Node*>(node) : nullptr;
}

ServerListModel::Node* ServerListModel::groupNamed(const QString& protocol) const
{
    for (const auto& group : m_root->children) {
        // Unlike SameName, this match is exact and case-sensitive, following the store's spelling.
        if (group->name == protocol)
            return group.get();
    }
    return nullptr;
}

ServerListModel::Node* ServerListModel::appendNode(Node* parent, RowKind kind, const QString& name)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->name = name;
    return parent->append(std::move(node));
}

ServerListModel::Node* ServerListModel::appendServerNode(Node* network, int serverIndex,
                                                         const ServerEntry& entry,
                                                         ServerState state)
{
    auto server = std::make_unique<Node>();
    server->kind = RowKind::Server;
    server->serverIndex = serverIndex;
    server->state = state;
    // The Status text starts from the state with an empty reason, e.g. "Not Connected" for
    // NeverConnected.
    server->cells[StatusColumn] = statusText(state, {}, 0);
    server->cells[ServerColumn] = entry.server;
    server->cells[PortColumn] = entry.port;
    server->cells[NicknameColumn] = entry.nickname;
    server->cells[PasswordColumn] = entry.password;
    Node* added = network->append(std::move(server));
    // Registers the node so that lookups by server index find it right away.
    m_servers.insert(serverIndex, added);
    return added;
}

ServerListStore::Network ServerListModel::storedNetwork(const Node* network,
                                                        const Node* except) const
{
    const Node* group = groupOf(network);
    ServerListStore::Network stored{network->name, group ? group->name : QString(), {}, -1};
    for (const auto& server : network->children) {
        if (server.get() == except)
            continue;
        // The bookmark is the position of the first checked server among those written, counted
        // after except is skipped. Example: A, B (checked), C with except A gives [B, C] and
        // bookmark 0.
        if (server->checked && stored.bookmark < 0)
            stored.bookmark = int(stored.servers.size());
        stored.servers.append(serverEntry(server->serverIndex));
    }
    return stored;
}

void ServerListModel::emitServerRowChanged(const Node* server, int firstColumn, int lastColumn,
                                           const QList<int>& roles)
{
    // firstColumn and lastColumn bound the changed cells in the one row.
    Q_EMIT dataChanged(indexOfNode(server, firstColumn), indexOfNode(server, lastColumn), roles);
}
