/*
 * A window listing a LinksTree as a header-less, read-only tree view with a status label below.
 * The title and status follow the LinksTree's change signals, and showRequested brings the window
 * forward with every branch expanded. Server text passes through NetworkText, so it is shown
 * literally.
 */
#include "ui/linksform.h"

#include "chat/linkstree.h"
#include "ui/networktext.h"

#include <QLabel>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TLinksForm::TLinksForm(LinksTree& links, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(u"LinksForm"_s);
    setWindowTitle(NetworkText::windowTitle(links.title()));
    // Closing this window never ends the program; while shown it blocks input to every other
    // window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::ApplicationModal);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(u"LinksTreeView"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setModel(&links.tree());

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(u"LinksStatusBar"_s);
    statusBar->setSizeGripEnabled(false);
    m_status = NetworkText::label(links.statusText(), statusBar);
    statusBar->addWidget(m_status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tree, 1);
    layout->addWidget(statusBar);
    resize(300, 360);

    connect(&links, &LinksTree::titleChanged, this,
            [this](const QString& title) { setWindowTitle(NetworkText::windowTitle(title)); });
    connect(&links, &LinksTree::statusTextChanged, m_status, &QLabel::setText);
    connect(&links, &LinksTree::showRequested, this, &TLinksForm::showList);
}

void TLinksForm::showList()
{
    // Expanded at every request, so branches added since the last showing are open too.
    m_tree->expandAll();
    show();
    raise();
    activateWindow();
}
