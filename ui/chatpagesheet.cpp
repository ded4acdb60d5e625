/*
 * A tab page whose contents are built on demand by a Builder callback, which has to call setFrame.
 * setFrame stores the frame, input line and views and puts the frame into the sheet's margin-free
 * layout. Every accessor and the first show go through ensureBuilt, so callers always get the
 * built widgets. The ChatViews helpers make the output and topic TFatMemo views and send their
 * clicked links through OpenLink.
 */
#include "ui/chatpagesheet.h"

#include "chat/chatpage.h"
#include "chat/linktarget.h"
#include "ui/fatmemo.h"
#include "ui/inputmemo.h"

#include <QDesktopServices>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;

TChatPageSheet::TChatPageSheet(ChatPage& page, const QString& objectName, Builder build,
                               QWidget* parent)
    : QWidget(parent)
    , m_page(&page)
    , m_build(std::move(build))
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TChatPageSheet::setFrame(QWidget* frame, TInputMemo* input, const QList<TFatMemo*>& views)
{
    m_frame = frame;
    m_input = input;
    m_views = views;
    layout()->addWidget(frame);
}

void TChatPageSheet::ensureBuilt()
{
    // isBuilt means setFrame has run; a null builder means there is nothing left to try.
    if (isBuilt() || !m_build)
        return;
    // Clearing m_build before the call makes a nested ensureBuilt from inside the builder return
    // early, and runs the builder once even if it never calls setFrame, in which case the
    // accessors return nulls.
    const Builder build = std::exchange(m_build, nullptr);
    build(*this);
    // Widgets added to a shown parent would only appear on a later turn, when the page's
    // input line may already have been asked to take the focus.
    if (m_frame && isVisible())
        m_frame->show();
}

QWidget* TChatPageSheet::frame()
{
    ensureBuilt();
    return m_frame;
}

TInputMemo* TChatPageSheet::inputLine()
{
    ensureBuilt();
    return m_input;
}

const QList<TFatMemo*>& TChatPageSheet::views()
{
    ensureBuilt();
    return m_views;
}

void TChatPageSheet::showEvent(QShowEvent* event)
{
    ensureBuilt();
    QWidget::showEvent(event);
}

namespace ChatViews {

TFatMemo* NewOutputView(ChatLineModel* lines, const QString& objectName, QWidget* parent)
{
    auto* view = new TFatMemo(parent);
    view->setObjectName(objectName);
    view->setModel(lines);
    view->setWordWrap(true);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view is the connection's context, so link handling ends with the view.
    QObject::connect(view, &TFatMemo::linkActivated, view, &OpenLink);
    return view;
}

TFatMemo* NewTopicView(ChatLineModel* lines, const QString& objectName, QWidget* parent)
{
    auto* view = new TFatMemo(parent);
    view->setObjectName(objectName);
    view->setModel(lines);
    view->setWordWrap(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setStick(TFatMemo::Stick::Bottom);
    // One row plus both frame edges plus 4 pixels; e.g. a 16-pixel row with a 1-pixel frame gives
    // 22.
    view->setFixedHeight(view->rowHeight() + 2 * view->frameWidth() + 4);
    QObject::connect(view, &TFatMemo::linkActivated, view, &OpenLink);
    return view;
}

void OpenLink(const QString& target)
{
    const QUrl url = SafeLinkUrl(target);
    // Only a valid URL from SafeLinkUrl reaches the desktop; anything else is dropped without
    // notice.
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace ChatViews
