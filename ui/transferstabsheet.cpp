/*
 * Builds the Transfers page: two sortable transfer lists in a vertical splitter, with limit
 * spinners and summary fields below. Each view sits on a CellTextTipProxy, and selectedRow maps
 * its selection back through that proxy, so menu commands and the Delete key address the
 * underlying list's row rather than the sorted position. The context menu captures that row when
 * it opens and hands it to list operations or, for peer commands, to the chat module with the
 * transfer's server index and nick. The page filters both views' events to catch Delete.
 */
#include "ui/transferstabsheet.h"

#include "chat/chatmodule.h"
#include "chat/chatpages.h"
#include "chat/chatsender.h"
#include "chat/whois.h"
#include "config/userprompts.h"
#include "protocol/messagetypes.h"
#include "protocol/wiretext.h"
#include "transfers/downloads.h"
#include "transfers/transfer.h"
#include "transfers/transfersmodule.h"
#include "transfers/uploads.h"
#include "ui/networktext.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Passed to peerCommand as a plain int.
enum PeerCommand { BrowseCommand, HotlistCommand, WhoisCommand, MessageCommand };

// The columns' pixel widths suit a narrow font; the figures of a big, fast transfer must still
// show whole (a Progress cut to "883968kb..." hides its percentage), so these columns are made
// at least as wide as such a text in the view's font.
int InitialWidth(const QTreeView* view, int column)
{
    const int width = TTransferList::ColumnWidths[size_t(column)];
    QString widest;
    switch (column) {
    case TTransferList::SizeColumn:
        widest = u"99999999kb"_s;
        break;
    case TTransferList::ProgressColumn:
        widest = u"99999999kb/100%"_s;
        break;
    case TTransferList::SpeedColumn:
        widest = u"999999.99kb/s"_s;
        break;
    case TTransferList::ElapsedColumn:
    case TTransferList::RemainingColumn:
        widest = u"999:59"_s;
        break;
    default:
        // Columns with no sample text keep their classic width.
        return width;
    }
    // Room for the cell's margins on both sides.
    constexpr int Margins = 16;
    // Never narrower than the classic width; it only widens when the sample text plus margins
    // needs more.
    return std::max(width, view->fontMetrics().horizontalAdvance(widest) + Margins);
}

QLineEdit* createSummary(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // A read-only display that never takes focus, so it stays out of the tab order.
    edit->setFocusPolicy(Qt::NoFocus);
    // Wide enough for a busy summary in the box's font, so that its start stays in view.
    constexpr int Margins = 16;
    // At least 220 px even when the font makes the sample text narrower.
    edit->setMinimumWidth(std::max(
        220,
        edit->fontMetrics().horizontalAdvance(u"Down: 100 (999999.9kB/s) 99999.99MB"_s) + Margins));
    return edit;
}

QWidget* labelled(const QString& title, QWidget* list)
{
    auto* box = new QWidget;
    QLabel* label = NetworkText::label(title, box);
    // Plain text, so the title is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(list);
    return box;
}

} // namespace

TransfersTabSheet::TransfersTabSheet(TransfersModule& transfers, ChatModule& chat,
                                     UserPrompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_transfers(transfers)
    , m_chat(chat)
    , m_prompts(prompts)
{
    setObjectName(u"TransfersTabSheet"_s);
    m_downloadsView = createList(u"DownloadsElTree"_s, transfers.downloads());
    m_downloadsView->setAccessibleName(u"Downloads"_s);
    m_uploadsView = createList(u"UploadsElTree"_s, transfers.uploads());
    m_uploadsView->setAccessibleName(u"Uploads"_s);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(labelled(u" Downloads"_s, m_downloadsView));
    m_splitter->addWidget(labelled(u" Uploads"_s, m_uploadsView));
    // Equal numbers: the splitter shares its height equally between the two lists.
    m_splitter->setSizes({1, 1});

    m_down = createSummary(u"DownloadSummaryEdit"_s, this);
    m_up = createSummary(u"UploadSummaryEdit"_s, this);
    auto* strip = new QHBoxLayout;
    strip->addWidget(NetworkText::label(u"Max Downloads"_s, this));
    strip->addWidget(
        createLimit(u"MaxDownloadsUpDown"_s, u"Max Downloads"_s, transfers.downloads()));
    strip->addWidget(NetworkText::label(u"Max Uploads"_s, this));
    strip->addWidget(createLimit(u"MaxUploadsUpDown"_s, u"Max Uploads"_s, transfers.uploads()));
    // The stretch pushes the two summaries to the right end of the strip.
    strip->addStretch(1);
    strip->addWidget(m_down);
    strip->addWidget(m_up);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(strip);
}

namespace {

// The classic column widths cut longer texts ("Error: Timed out (retry at 14:32)", a long file
// name): every cell offers its whole text as a tip, as plain text, since much of it comes from
// peers.
class CellTextTipProxy final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tip is built from the same cell's DisplayRole text, so it always matches what the
        // cell shows in full.
        if (role == Qt::ToolTipRole)
            return NetworkText::toolTip(QSortFilterProxyModel::data(index).toString());
        return QSortFilterProxyModel::data(index, role);
    }
};

} // namespace

QTreeView* TransfersTabSheet::createList(const QString& name, TTransferList& list)
{
    auto* proxy = new CellTextTipProxy(this);
    proxy->setSourceModel(&list);
    // Sorting compares the list's RawValueRole values, not the displayed text.
    proxy->setSortRole(TTransferList::RawValueRole);
    auto* view = new QTreeView(this);
    view->setObjectName(name);
    view->setModel(proxy);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSortingEnabled(true);
    // Section -1 leaves the rows in the list's own order until a header is clicked.
    view->sortByColumn(-1, Qt::AscendingOrder);
    for (int column = 0; column < TTransferList::ColumnCount; ++column)
        view->header()->resizeSection(column, InitialWidth(view, column));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view, &list](const QPoint& at) { showMenu(view, list, at); });
    // Lets eventFilter see the view's key presses for Delete.
    view->installEventFilter(this);
    return view;
}

QSpinBox* TransfersTabSheet::createLimit(const QString& name, const QString& title,
                                         TTransferList& list)
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(name);
    spin->setAccessibleName(title);
    // The number field inside takes the focus; a screen reader names it too.
    if (auto* field = spin->findChild<QLineEdit*>())
        field->setAccessibleName(title);
    // The range is set before the value, so the value is not clamped to the spin box's default
    // range; setValue runs before the connect, so the initial value does not call setLimit.
    spin->setRange(TTransferList::MinimumLimit, TTransferList::MaximumLimit);
    spin->setValue(list.limit());
    connect(spin, &QSpinBox::valueChanged, &list, &TTransferList::setLimit);
    return spin;
}

int TransfersTabSheet::selectedRow(QTreeView* view) const
{
    // Single selection: at most one row.
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // Every view here is made by createList, whose model is always a proxy.
    const auto* proxy = static_cast<const QSortFilterProxyModel*>(view->model());
    return proxy->mapToSource(rows.first()).row();
}

void TransfersTabSheet::showMenu(QTreeView* view, TTransferList& list, const QPoint& at)
{
    const int row = selectedRow(view);
    // Identity, not contents, tells the two lists apart.
    const bool isDownloads = &list == &m_transfers.downloads();
    // The download menu shows nothing without a selection; the upload menu is always whole.
    if (isDownloads && row < 0)
        return;
    QMenu menu(this);
    if (isDownloads) {
        QAction* retry =
            menu.addAction(u"Retry"_s, this, [this, row] { m_transfers.downloads().Retry(row); });
        const TTransfer* transfer = list.Get(row);
        // Disabled when the row has no transfer or its status is not retryable.
        retry->setEnabled(transfer && IsRetryable(transfer->status()));
    }
    // Each action uses the row captured when the menu opened, not the selection when it is chosen.
    menu.addAction(u"Abort"_s, this, [&list, row] { list.Abort(row); });
    menu.addAction(u"Delete"_s, this, [&list, row] { list.Delete(row); });
    menu.addSeparator();
    menu.addAction(u"Browse"_s, this,
                   [this, &list, row] { peerCommand(list, row, BrowseCommand); });
    menu.addAction(u"Hotlist"_s, this,
                   [this, &list, row] { peerCommand(list, row, HotlistCommand); });
    menu.addAction(u"Whois"_s, this, [this, &list, row] { peerCommand(list, row, WhoisCommand); });
    menu.addAction(u"Message"_s, this,
                   [this, &list, row] { peerCommand(list, row, MessageCommand); });
    // exec blocks until a choice or dismissal; the stack menu is destroyed right after.
    menu.exec(view->viewport()->mapToGlobal(at));
}

void TransfersTabSheet::peerCommand(TTransferList& list, int row, int command)
{
    const TTransfer* transfer = list.Get(row);
    if (!transfer)
        return;
    const int server = transfer->serverIndex();
    // Only Whois takes the display form of the nick; the other commands send the wire form.
    const QString nick = WireToDisplay(transfer->nick());
    switch (command) {
    case BrowseCommand:
        m_chat.pages().RequestBrowse(server, transfer->nick());
        break;
    case HotlistCommand:
        // HotlistAdd carries the nick as its single argument.
        m_chat.pages().sender().send(server, MessageType::HotlistAdd, {transfer->nick()});
        break;
    case WhoisCommand:
        m_chat.whois().RequestWhois(server, nick);
        break;
    case MessageCommand:
        m_chat.pages().OpenPrivatePage(server, transfer->nick());
        break;
    default:
        break;
    }
}

bool TransfersTabSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // The filter is installed only on the two views, so the cast holds.
        auto* view = static_cast<QTreeView*>(watched);
        const bool isDownloads = view == m_downloadsView;
        TTransferList& list = isDownloads ? static_cast<TTransferList&>(m_transfers.downloads())
                                          : static_cast<TTransferList&>(m_transfers.uploads());
        const int row = selectedRow(view);
        if (row >= 0 &&
            m_prompts.confirm(isDownloads ? u"Are you sure you want to delete this download?"_s
                                          : u"Are you sure you want to delete this upload?"_s,
                              u"Confirm"_s))
            list.Delete(row);
        // Returns true even with no selection or a declined prompt, so Delete never reaches the
        // view itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TransfersTabSheet::addPaneBelowLists(const QString& title, QWidget* pane)
{
    m_splitter->addWidget(labelled(title, pane));
    // The lists share the room as before; the pane keeps the height it asks for.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    // count() - 1 is the pane just added; stretch 0 keeps it at its requested height while the
    // lists take any change.
    m_splitter->setStretchFactor(m_splitter->count() - 1, 0);
}

void TransfersTabSheet::setThroughputTexts(const QString& down, const QString& up)
{
    m_down->setText(down);
    m_up->setText(up);
}
