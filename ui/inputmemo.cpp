/*
 * A single-line chat input for one chat page. Enter hands the line to the page set, Up and Down
 * walk the server session's input history, Tab completes nicknames on a channel page, and Ctrl
 * with B, K, R or U inserts a formatting tag. Edits follow one route: state() snapshots the text,
 * caret and selection into an InputLineState, an InputLine function returns a new state, and
 * apply() writes it back. After every key release except Backspace, the line is offered to command
 * completion.
 */
#include "ui/inputmemo.h"

#include "chat/chatpage.h"
#include "chat/chatpages.h"
#include "chat/inputline.h"
#include "chat/irctags.h"
#include "protocol/server.h"
#include "protocol/servers.h"

#include <QKeyEvent>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The tag that Ctrl plus this letter inserts; 0 for other keys.
char tagForKey(int key)
{
    // Ctrl+K, for example, gives Tag::Color; a 0 result makes keyPressEvent fall through to its
    // other keys and then to QLineEdit.
    switch (key) {
    case Qt::Key_B:
        return Tag::Bold;
    case Qt::Key_K:
        return Tag::Color;
    case Qt::Key_R:
        return Tag::Reverse;
    case Qt::Key_U:
        return Tag::Underline;
    default:
        return 0;
    }
}

} // namespace

TInputMemo::TInputMemo(ChatPage& page, ChatPages& chatPages, QWidget* parent)
    : QLineEdit(parent)
    , m_page(&page)
    , m_chatPages(chatPages)
    , m_serverIndex(page.serverIndex())
{
    setObjectName(u"InputMemo"_s);
    setAccessibleName(u"Message"_s);
    setFixedHeight(LineHeight);
    // A pasted text may be long; a line is as long as the user makes it (the send operation
    // caps what goes on the wire).
    setMaxLength(std::numeric_limits<int>::max());
}

// The base event handling would spend a plain Tab on moving focus before keyPressEvent sees it, so
// it is sent there directly; Ctrl+Tab and Alt+Tab keep their usual meaning.
bool TInputMemo::event(QEvent* event)
{
    // Tab belongs to the input line, not to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

InputLineState TInputMemo::state() const
{
    InputLineState current;
    current.text = text();
    current.caret = cursorPosition();
    // The selection fields are filled only when text is selected; otherwise they keep the values
    // InputLineState starts with.
    if (hasSelectedText()) {
        current.selectionStart = selectionStart();
        current.selectionLength = selectionLength();
    }
    return current;
}

void TInputMemo::apply(const InputLineState& state)
{
    // setText moves the caret and drops the selection, so it runs only when the text really
    // differs.
    if (state.text != text())
        setText(state.text);
    // With selectionStart 2, length 3 and caret 2, setSelection(5, -3) selects 2 to 5 and leaves
    // the caret at 2; with any other caret it ends at 5.
    if (state.selectionLength > 0) {
        // The caret stays where it was and the selection runs from it to the end.
        const qsizetype end = state.selectionStart + state.selectionLength;
        if (state.caret == state.selectionStart)
            setSelection(int(end), -int(state.selectionLength));
        else
            setSelection(int(state.selectionStart), int(state.selectionLength));
    } else {
        deselect();
        setCursorPosition(int(state.caret));
    }
}

void TInputMemo::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are masked out, so Shift+Enter and keypad Enter both count as a
    // plain Enter below.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers == Qt::ControlModifier) {
        if (const char tag = tagForKey(event->key())) {
            // The tag is inserted as one character whose code is the tag value, replacing any
            // selection the way InputLine::InsertText decides.
            apply(InputLine::InsertText(state(), QString(QChar(char16_t(tag)))));
            event->accept();
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            submit();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers == Qt::NoModifier) {
            walkHistory(event->key() == Qt::Key_Up);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
        // Consumed on every page; only a channel page completes.
        if (m_page && m_page->isChannel())
            apply(InputLine::CompleteNickname(state(), m_page->userNicknames()));
        event->accept();
        return;
    default:
        break;
    }
    // Ctrl+Return, Alt+Up and every other unhandled key get normal line-edit behaviour.
    QLineEdit::keyPressEvent(event);
}

void TInputMemo::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    // Erasing characters never triggers command completion; only other key releases do.
    if (event->key() == Qt::Key_Backspace)
        return;
    if (const std::optional<InputLineState> completed = InputLine::CompleteCommand(state()))
        apply(*completed);
}

void TInputMemo::submit()
{
    const QString line = text();
    // The field is cleared even when the page is gone, in which case the line is dropped.
    clear();
    if (m_page)
        m_chatPages.SubmitInput(m_page, line);
}

void TInputMemo::walkHistory(bool up)
{
    ChatSession* session = m_chatPages.session(m_serverIndex);
    if (!session)
        return;
    InputLineState current = state();
    // Both history calls edit current in place and report whether they moved; the field changes
    // only when they did.
    const bool moved = up ? InputLine::HistoryUp(session->inputHistory, current)
                          : InputLine::HistoryDown(session->inputHistory, current);
    if (moved)
        apply(current);
}
