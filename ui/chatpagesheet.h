#pragma once

// One inner page of a server frame's WindowPageControl, as a tab page: it carries its
// ChatPage, holds the page's frame and knows the page's input line and text views, which the
// server frame needs for focus and for the page keys (Alt+digit, Ctrl+digit).
//
// The frame is built when the sheet is first shown or first asked for its frame, input line
// or views, not when the page is made: a server can open hundreds of pages in a moment, and
// a page nobody looked at should cost a tab, not a window's worth of widgets.
//
// Also the helpers that every page uses for its views: an output view styled as chat pages
// show them, and the safe opening of a clicked link.

#include "chat/chatpage.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class ChatLineModel;
class TFatMemo;
class TInputMemo;

class TChatPageSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TChatPageSheet)

public:
    // Builds the sheet's frame: calls setFrame once.
    using Builder = std::function<void(TChatPageSheet& sheet)>;

    TChatPageSheet(ChatPage& page, const QString& objectName, Builder build,
                   QWidget* parent = nullptr);

    ChatPage* page() const { return m_page; }
    // Fills the sheet with the page's frame and names the widgets the server frame needs.
    void setFrame(QWidget* frame, TInputMemo* input, const QList<TFatMemo*>& views);
    bool isBuilt() const { return m_frame != nullptr; }
    void ensureBuilt();

    // These build the frame first.
    QWidget* frame();
    // Null for "Hotlist".
    TInputMemo* inputLine();
    const QList<TFatMemo*>& views();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ChatPage> m_page;
    Builder m_build;
    QWidget* m_frame = nullptr;
    TInputMemo* m_input = nullptr;
    QList<TFatMemo*> m_views;
};

namespace ChatViews {

// An output view over the lines: word wrap, newest line at the bottom, vertical scroll bar,
// fixed-pitch silver text on black. Clicked links open through OpenLink.
TFatMemo* NewOutputView(ChatLineModel* lines, const QString& objectName, QWidget* parent);
// The one-line topic view: no scroll bars, no wrap, always at its newest line.
TFatMemo* NewTopicView(ChatLineModel* lines, const QString& objectName, QWidget* parent);
// Hands a link target to the desktop, but only a web, ftp or mail address (SafeLinkUrl);
// anything else is never opened. Failures are not reported.
void OpenLink(const QString& target);

} // namespace ChatViews
