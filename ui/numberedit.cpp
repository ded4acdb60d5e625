/*
 * A settings line edit that holds only digits. A validator rejects any other typed or pasted text.
 * Single characters that SettingsController does not accept are swallowed unless Ctrl or Alt is
 * held. When focus leaves, the text is passed through the field's floor.
 */
#include "ui/numberedit.h"

#include "app/settingscontroller.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

NumberEdit::NumberEdit(SettingsNumber field, QWidget* parent)
    : QLineEdit(parent)
    , m_field(field)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this));
}

void NumberEdit::keyPressEvent(QKeyEvent* event)
{
    // Keys that type a character are filtered; movement and editing keys type none.
    const QString text = event->text();
    if (text.size() == 1 && !SettingsController::AcceptsKey(text.front()) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    const QString floored = SettingsController::ApplyFloor(m_field, text());
    // The text is replaced only when the floor changed it, so the caret is otherwise left alone.
    if (floored != text())
        setText(floored);
    QLineEdit::focusOutEvent(event);
}
