/*
 * Builds the Shares page: a sorting proxy over the catalogue's model feeds a multi-select tree
 * view, a context menu acts on the selection, and a bottom strip holds the folders button and,
 * once attachPlayer runs, the player's controls. Every row command goes through
 * selectedSourceRows, which maps the view's selected rows back to catalogue rows, so sorting never
 * changes which entries are acted on. The button's behaviour follows the scanner's caption, and
 * accepting the folders dialog starts a scan with that dialog's request. attachPlayer takes effect
 * only on its first call.
 */
#include "ui/sharestabsheet.h"

#include "player/playermodule.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharescanner.h"
#include "sharing/sharesmodel.h"
#include "ui/playercontrols.h"
#include "ui/sharefoldersform.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

SharesTabSheet::SharesTabSheet(SharedCatalogue& catalogue, ShareScanner& scanner, QWidget* parent,
                               const QString& folderTreeRoot)
    : QWidget(parent)
    , m_catalogue(catalogue)
    , m_scanner(scanner)
{
    setObjectName(u"SharesTabSheet"_s);

    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(&m_catalogue.model());
    // The proxy compares the values the model returns for RawValueRole, not the displayed text.
    m_proxy->setSortRole(SharesModel::RawValueRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    m_tree = new QTreeView;
    m_tree->setObjectName(u"SharedElTree"_s);
    m_tree->setAccessibleName(u"Shared files"_s);
    m_tree->setModel(m_proxy);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows keep the order they came in until a column is clicked.
    m_tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Must come after the indicator reset: enabling sorting sorts at once by the header's
    // indicator section, and section -1 leaves the proxy in the source order.
    m_tree->setSortingEnabled(true);
    // ColumnWidths is read at every index from 0 to ColumnCount - 1.
    for (int column = 0; column < SharesModel::ColumnCount; ++column)
        m_tree->setColumnWidth(column, SharesModel::ColumnWidths.at(column));

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"SharedPopupMenu"_s);
    m_unshare = m_menu->addAction(u"Unshare"_s);
    m_unshare->setObjectName(u"UnshareMenuItem"_s);
    m_play = m_menu->addAction(u"Play"_s);
    m_play->setObjectName(u"PlayMenuItem"_s);
    // Both player actions have no handler until attachPlayer connects them, so they start
    // disabled.
    m_play->setEnabled(false);
    m_addToPlaylist = m_menu->addAction(u"Add to Playlist"_s);
    m_addToPlaylist->setObjectName(u"AddToPlaylistMenuItem"_s);
    m_addToPlaylist->setEnabled(false);

    // Reading the caption now makes the button match the scanner before its first
    // buttonCaptionChanged.
    m_button = new QPushButton(m_scanner.buttonCaption());
    m_button->setObjectName(u"SharedFoldersButton"_s);

    m_form = new TShareFoldersForm(this, folderTreeRoot);

    // The media player's buttons and bars take the left of the strip when they come.
    m_strip = new QHBoxLayout;
    m_strip->setContentsMargins(4, 4, 4, 4);
    // The stretch pushes the button to the right; attachPlayer inserts the controls at index 0, in
    // front of the stretch.
    m_strip->addStretch();
    m_strip->addWidget(m_button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the tree all spare height; the strip keeps its natural height.
    layout->addWidget(m_tree, 1);
    layout->addLayout(m_strip);

    connect(&m_scanner, &ShareScanner::buttonCaptionChanged, m_button, &QPushButton::setText);
    connect(m_button, &QPushButton::clicked, this, &SharesTabSheet::buttonClicked);
    // The scan starts only on acceptance, with the form's request as it stands at that moment.
    connect(m_form, &QDialog::accepted, this, [this] { m_scanner.start(m_form->request()); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &SharesTabSheet::showMenu);
    connect(m_unshare, &QAction::triggered, this,
            [this] { m_catalogue.Unshare(selectedSourceRows()); });
    // Acts on the view's current index, mapped through the proxy, so a sorted view still opens the
    // right catalogue row.
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this] {
        const QModelIndex current = m_tree->currentIndex();
        if (current.isValid())
            m_catalogue.openFile(m_proxy->mapToSource(current).row());
    });
}

QList<int> SharesTabSheet::selectedSourceRows() const
{
    // selectedRows gives one column-0 index per fully selected row, in selection order; sorting by
    // proxy row turns that into display order. Example: rows shown at positions 4 and 1, picked in
    // that order, come out as 1 then 4, each then mapped to its catalogue row.
    QModelIndexList selected = m_tree->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<int> rows;
    rows.reserve(selected.size());
    for (const QModelIndex& index : std::as_const(selected))
        rows.append(m_proxy->mapToSource(index).row());
    return rows;
}

void SharesTabSheet::attachPlayer(PlayerModule& player)
{
    // A second call returns here, so the controls and their connections are never added twice.
    if (m_player)
        return;
    m_player = &player;
    m_playerControls = new PlayerControls(player);
    m_strip->insertWidget(0, m_playerControls);
    m_play->setEnabled(true);
    m_addToPlaylist->setEnabled(true);
    // One lambda serves both the controls' Play button and the menu's Play item; it reads the
    // selection at click time.
    const auto play = [this] { m_player->PlayFiles(selectedPaths()); };
    connect(m_playerControls, &PlayerControls::playClicked, this, play);
    connect(m_play, &QAction::triggered, this, play);
    connect(m_addToPlaylist, &QAction::triggered, this,
            [this] { m_player->AddFiles(selectedPaths()); });
}

// Column 0's FullPathRole of each row from selectedSourceRows, in the same order; with nothing
// selected the list is empty.
QStringList SharesTabSheet::selectedPaths() const
{
    QStringList paths;
    const SharesModel& model = m_catalogue.model();
    for (int row : selectedSourceRows())
        paths.append(model.index(row, 0).data(SharesModel::FullPathRole).toString());
    return paths;
}

void SharesTabSheet::updateMenu()
{
    // Only Unshare depends on the selection; the player items keep the state attachPlayer gave
    // them.
    m_unshare->setEnabled(m_tree->selectionModel()->hasSelection());
}

void SharesTabSheet::buttonClicked()
{
    // Any caption other than the folders caption is taken to mean a scan is running, so the click
    // stops it.
    if (m_scanner.buttonCaption() == ShareScanner::SharedFoldersCaption)
        m_form->open();
    else
        m_scanner.stop();
}

void SharesTabSheet::showMenu(const QPoint& position)
{
    updateMenu();
    // For a scroll area the requested position is in viewport coordinates, hence the viewport's
    // mapping; popup returns at once without waiting for a choice.
    m_menu->popup(m_tree->viewport()->mapToGlobal(position));
}
