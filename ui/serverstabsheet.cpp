/*
 * Builds the servers area: a document-mode tab widget with the server list view on one page and
 * the server notices, in bold red text, on the other; serversTreeView hands out the list's inner
 * tree.
 */
#include "ui/serverstabsheet.h"

#include "ui/linesmemo.h"
#include "ui/serverlistview.h"

#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ServersTabSheet::ServersTabSheet(ServerListModel& serverList, ServerListActions& actions,
                                 ChatLines& notices, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ServersTabSheet"_s);

    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(u"ServersPageControl"_s);
    m_pageControl->setAccessibleName(u"Server list pages"_s);
    m_pageControl->setDocumentMode(true);

    // Created without a parent; addTab reparents it to the page control.
    m_serverListView = new ServerListView(serverList, actions);
    m_serverListView->setObjectName(u"ServerListTabSheet"_s);
    m_pageControl->addTab(m_serverListView, u"Server List"_s);

    m_serverMessagesMemo = new LinesMemo(notices);
    m_serverMessagesMemo->setObjectName(u"ServerMessagesMemo"_s);
    m_serverMessagesMemo->setAccessibleName(u"Server messages"_s);
    QPalette palette = m_serverMessagesMemo->palette();
    // Only the Active and Inactive groups turn red; the Disabled group keeps the palette's own
    // text colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, Qt::red);
    m_serverMessagesMemo->setPalette(palette);
    QFont font = m_serverMessagesMemo->font();
    font.setBold(true);
    m_serverMessagesMemo->setFont(font);
    m_pageControl->addTab(m_serverMessagesMemo, u"Server Messages"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pageControl);
}

QTreeView* ServersTabSheet::serversTreeView() const
{
    // Forwards to the view, which holds the tree.
    return m_serverListView->treeView();
}
