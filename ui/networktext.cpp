/*
 * Helpers that put server or peer text on screen without any markup taking effect. Labels and
 * message boxes are switched to plain text with link opening off, and short strings for tabs,
 * menus, window titles and tooltips get their markup characters escaped. messageBox combines these
 * with elided: it cuts the shown text to half the screen and keeps the full text as the box's
 * details.
 */
#include "ui/networktext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace NetworkText {

namespace {

void MakePlain(QLabel* label)
{
    label->setOpenExternalLinks(false);
    label->setTextFormat(Qt::PlainText);
}

QRect AvailableScreen(const QWidget* parent)
{
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1024 by 768 area is assumed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

QLabel* label(const QString& text, QWidget* parent)
{
    auto* made = new QLabel(parent);
    MakePlain(made);
    made->setText(text);
    return made;
}

QMessageBox* messageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                        QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    // The box's own label opens links and guesses rich text: both go before the text comes.
    box->setTextFormat(Qt::PlainText);
    makeLabelsPlain(box);
    box->setIcon(icon);
    box->setWindowTitle(windowTitle(caption));
    box->setStandardButtons(QMessageBox::Ok);
    const QRect screen = AvailableScreen(parent);
    const QFontMetrics metrics(box->font());
    // A 1000-pixel-high screen with a 20-pixel line spacing allows 1000/2/20 = 25 lines; the floor
    // is 3 lines, and qMax(1, ...) guards against a zero spacing.
    const int lines = qMax(3, screen.height() / 2 / qMax(1, metrics.lineSpacing()));
    const QString shown = elided(text, metrics, screen.width() / 2, lines);
    box->setText(shown);
    if (shown != text)
        box->setDetailedText(text); // plain text in a scrolling, selectable view
    // Run a second time so that labels the box made while taking its text and details are plain
    // too.
    makeLabelsPlain(box);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A box never ends the program, even when the main window sits in the tray.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    return box;
}

void makeLabelsPlain(QWidget* widget)
{
    for (QLabel* child : widget->findChildren<QLabel*>())
        MakePlain(child);
}

QString tabText(const QString& text)
{
    // "R&D" becomes "R&&D", which tab bars and menus show as "R&D" with no shortcut.
    return QString(text).replace(u'&', u"&&"_s);
}

QString menuText(const QString& text)
{
    return tabText(text);
}

QString windowTitle(const QString& text)
{
    // "a[*]b" becomes "a[**]b", so no "[*]" modified marker is left in the title.
    return QString(text).replace(u"[*]"_s, u"[**]"_s);
}

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // "a<b>" plus a newline and "c" becomes <p style='white-space:pre'>a&lt;b&gt;<br>c</p>. Empty
    // text stays empty, so no tooltip appears.
    return u"<p style='white-space:pre'>"_s + text.toHtmlEscaped().replace(u'\n', u"<br>"_s) +
           u"</p>"_s;
}

QString elided(const QString& text, const QFontMetrics& metrics, int width, int maxLines)
{
    // With five lines and maxLines 3, only the first three are kept; the third gets "…" unless
    // elidedText already ended it with one.
    QStringList lines = text.split(u'\n');
    const bool tooMany = lines.size() > maxLines;
    if (tooMany)
        lines.resize(maxLines);
    for (QString& line : lines) {
        // Eliding measures the whole line: cut absurd lines first so it stays cheap.
        if (line.size() > 4096)
            line = line.left(4096) + u'…';
        line = metrics.elidedText(line, Qt::ElideRight, width);
    }
    if (tooMany && !lines.isEmpty() && !lines.last().endsWith(u'…'))
        lines.last() += u'…';
    return lines.join(u'\n');
}

} // namespace NetworkText
