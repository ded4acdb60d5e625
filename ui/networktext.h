#pragma once

// The one way to put text that may come from a server or a peer on screen.
//
// QLabel, QMessageBox and tooltips guess rich text by default: a name or message that looks
// like HTML would be parsed, and <img src=...> makes the widget load the resource (a local
// file, or /dev/zero until memory runs out). Tab bars, menus and window titles read "&" and
// "[*]" as markup of their own. Every widget that shows network text is therefore made or
// fed here: labels and boxes are plain text before any text reaches them, no label opens a
// link by itself (links open only through SafeLinkUrl, in the chat view), and the short
// texts get their markup characters escaped.

#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

namespace NetworkText {

// A label that shows its text literally and never opens a link.
QLabel* label(const QString& text = {}, QWidget* parent = nullptr);

// A box that shows its text literally, is not modal, fits the screen (long lines and long
// texts are cut with "…") and offers the whole text under "Show Details..." and by Ctrl+C.
// It deletes itself when closed and never ends the program.
QMessageBox* messageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                        QWidget* parent);

// Makes every label below the widget plain text with links closed, setting each text again.
// For labels that a Qt dialog made itself; call before any network text reaches them.
void makeLabelsPlain(QWidget* widget);

// A tab title or menu item: "&" is shown, not taken as a shortcut mark.
QString tabText(const QString& text);
QString menuText(const QString& text);
// A window title: "[*]" is shown, not taken as the modified mark.
QString windowTitle(const QString& text);
// A tooltip: shown literally (tooltips guess rich text too), kept on its lines.
QString toolTip(const QString& text);

// At most maxLines lines, each cut with "…" to fit the pixel width; a cut last line ends
// with "…" too.
QString elided(const QString& text, const QFontMetrics& metrics, int width, int maxLines);

} // namespace NetworkText
