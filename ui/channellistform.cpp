/*
 * Shows a ChannelList model as a stay-on-top dialog: a tree of channel rows with a counter label
 * below. The model drives the window through its signals: title and counter changes, and requests
 * to show or close. A double-click on a row goes back to the model as rowActivated with that row
 * number. Closing asks the model canClose first and reports windowClosed only when the close goes
 * through.
 */
#include "ui/channellistform.h"

#include "chat/channellist.h"
#include "ui/networktext.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Starting column widths in pixels; the window's width in the constructor is also derived from
// them.
constexpr int ChannelWidth = 100;
constexpr int UsersWidth = 50;
constexpr int TopicWidth = 239;

} // namespace

TChannelListForm::TChannelListForm(ChannelList& channelList, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_channelList(channelList)
{
    setObjectName(u"ChannelListForm"_s);
    setWindowTitle(NetworkText::windowTitle(channelList.title()));
    // A window that closes is never a reason to end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_list = new QTreeView(this);
    m_list->setObjectName(u"ChannelListElTree"_s);
    m_list->setAccessibleName(u"Channels"_s);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setModel(&channelList);
    m_list->setColumnWidth(ChannelList::ChannelColumn, ChannelWidth);
    m_list->setColumnWidth(ChannelList::UsersColumn, UsersWidth);
    m_list->setColumnWidth(ChannelList::TopicColumn, TopicWidth);

    m_counter = NetworkText::label(channelList.counterText(), this);
    m_counter->setObjectName(u"ChannelListStaticText"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_counter);
    // The three columns add up to 100 + 50 + 239 = 389 pixels; 40 more gives a 429 by 320 window.
    resize(ChannelWidth + UsersWidth + TopicWidth + 40, 320);

    connect(m_list, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { m_channelList.rowActivated(index.row()); });
    connect(&channelList, &ChannelList::titleChanged, this,
            [this](const QString& title) { setWindowTitle(NetworkText::windowTitle(title)); });
    connect(&channelList, &ChannelList::counterTextChanged, m_counter, &QLabel::setText);
    connect(&channelList, &ChannelList::showRequested, this, &TChannelListForm::showAsRequested);
    connect(&channelList, &ChannelList::closeRequested, this, &QWidget::close);
}

void TChannelListForm::showAsRequested(bool modal)
{
    // The modality of a window is fixed while it is shown; a window already up stays as it is.
    if (!isVisible())
        setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    // raise and activateWindow also bring forward a window that was already shown, which show
    // alone leaves where it is.
    show();
    raise();
    activateWindow();
}

void TChannelListForm::closeEvent(QCloseEvent* event)
{
    // A refused close leaves the window up and the model is not told.
    if (!m_channelList.canClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // windowClosed follows the accept, so the model hears only of closes that happened.
    m_channelList.windowClosed();
}
