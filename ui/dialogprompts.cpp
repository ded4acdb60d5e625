#include "ui/dialogprompts.h"

#include "ui/appinfo.h"
#include "ui/networktext.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

DialogPrompts::DialogPrompts(QWidget* parent)
    : m_parent(parent)
{
}

DialogPrompts::~DialogPrompts()
{
    for (const QPointer<QMessageBox>& box : std::as_const(m_boxes)) {
        if (box)
            box->deleteLater();
    }
}

int DialogPrompts::openBoxCount() const
{
    int open = 0;
    for (const QPointer<QMessageBox>& box : m_boxes)
        open += box ? 1 : 0;
    return open;
}

void DialogPrompts::information(const QString& text, const QString& caption)
{
    openBox(QMessageBox::Information, text, caption);
}

void DialogPrompts::warning(const QString& text, const QString& caption)
{
    openBox(QMessageBox::Warning, text, caption);
}

void DialogPrompts::openBox(int icon, const QString& text, const QString& caption)
{
    m_boxes.removeIf([](const QPointer<QMessageBox>& box) { return box.isNull(); });
    if (m_boxes.size() >= MaxOpenBoxes)
        return;
    // Not modal: a server that sends a new box as each one closes must not lock the user
    // out of the window.
    QMessageBox* box = NetworkText::messageBox(
        QMessageBox::Icon(icon), caption.isEmpty() ? AppInfo::name() : caption, text, m_parent);
    box->show();
    m_boxes.append(box);
}

bool DialogPrompts::confirm(const QString& text, const QString& caption)
{
    QMessageBox* box = NetworkText::messageBox(
        QMessageBox::Question, caption.isEmpty() ? AppInfo::name() : caption, text, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    const bool yes = box->exec() == QMessageBox::Yes;
    delete box;
    return yes;
}

std::optional<QString> DialogPrompts::inputText(const QString& caption, const QString& prompt,
                                                const QString& preset)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(NetworkText::windowTitle(caption));
    // The dialog makes its label with the first label text: plain before the prompt comes.
    dialog.setLabelText(QString());
    NetworkText::makeLabelsPlain(&dialog);
    dialog.setLabelText(prompt);
    dialog.setTextValue(preset);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void DialogPrompts::openWithDesktop(const QString& target)
{
    // Failures are not reported: the desktop shows its own message when it has one.
    QDesktopServices::openUrl(QUrl::fromUserInput(target));
}
