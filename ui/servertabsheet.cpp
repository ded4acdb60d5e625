/*
 * Wraps one connection's TServerFrame in a margin-free layout and keeps the page's server index,
 * read once at construction and never changed.
 */
#include "ui/servertabsheet.h"

#include "chat/serverpage.h"
#include "ui/serverframe.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TServerTabSheet::TServerTabSheet(ServerPage& page, ChatModule& chat, QWidget* parent)
    : QWidget(parent)
    , m_serverIndex(page.serverIndex())
{
    setObjectName(u"ServerTabSheet"_s);
    m_frame = new TServerFrame(page, chat, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}
