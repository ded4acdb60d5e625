#pragma once

// A number field of the settings dialog: it takes only digits, backspace and tab from the
// keyboard (and digits from a paste), and raises its value to the field's floor when focus
// leaves it.

#include "app/settingsvalues.h"

#include <QLineEdit>

class NumberEdit final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NumberEdit)

public:
    NumberEdit(SettingsNumber field, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SettingsNumber m_field;
};
