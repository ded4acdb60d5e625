#pragma once

// What assistive technology (a screen reader, any AT-SPI client) reads of a chat output view.
// TFatMemo paints its lines itself, so without this interface the view is an empty box to
// them. The view offers read-only multi-line text: its lines joined by line breaks, with the
// caret after the last line, where new lines come in; TFatMemo announces each batch of new
// lines as inserted text and dropped old lines as removed text.
//
// Links and colours are not offered as attributes: the text is what the user needs read out.

#include <QAccessibleWidget>

class ChatLineModel;
class TFatMemo;

class FatMemoAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit FatMemoAccessible(TFatMemo* memo);

    // Installs the factory that gives every TFatMemo this interface. Safe to call again.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    using QAccessibleWidget::text;

private:
    TFatMemo* memo() const;
    // The whole text, rebuilt only when the lines have changed.
    const QString& allText() const;
    // Model row and position in it of a text offset; false when out of range.
    bool locate(int offset, int* row, int* pos) const;

    mutable QString m_text;
    mutable qint64 m_textFirstSerial = -1;
    mutable int m_textLineCount = -1;
};

namespace FatMemoAnnounce {
// The text of rows first..last as the accessible text holds it, and its offset there: the
// line break before a line belongs to that line, except before the first row.
QString rowsText(const ChatLineModel& model, int first, int last);
int rowsOffset(const ChatLineModel& model, int first);
} // namespace FatMemoAnnounce
