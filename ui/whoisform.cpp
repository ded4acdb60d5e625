/*
 * A separate, always-on-top window showing one whois answer in sixteen read-only fields, created
 * once in the constructor from Captions and kept in m_fields by caption. showInfo fills every
 * field, retitles the group with the elided caption, disables the extra fields when the answer
 * lacks them, and brings the window forward with focus on the group. Closing re-enables the extra
 * fields; Escape only hides the window, which does not pass through closeEvent, so the extras keep
 * their state.
 */
#include "ui/whoisform.h"

#include "ui/networktext.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// In the order shown.
const QStringList Captions = {u"User"_s,        u"Class"_s,     u"Ip"_s,        u"Client"_s,
                              u"Line"_s,        u"Status"_s,    u"Time"_s,      u"Server"_s,
                              u"Channels"_s,    u"Shared"_s,    u"Downloads"_s, u"Uploads"_s,
                              u"Listen Port"_s, u"Data Port"_s, u"Total ULs"_s, u"Total DLs"_s};
// The fields that only an answer with its eleventh field fills.
const QStringList ExtraCaptions = {u"Ip"_s,        u"Server"_s,    u"Listen Port"_s,
                                   u"Data Port"_s, u"Total ULs"_s, u"Total DLs"_s};

// Spaces are removed: "Listen Port" gives "ListenPortEdit".
QString ObjectName(QString caption)
{
    return caption.remove(u' ') + u"Edit"_s;
}

// Without a valid colour the text is light grey, readable on the fields' black base.
void SetText(QLineEdit* edit, const QString& text, const QColor& colour = {})
{
    edit->setText(text);
    // Cursor at 0 so a long text shows its start.
    edit->setCursorPosition(0);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour.isValid() ? colour : QColor(192, 192, 192));
    edit->setPalette(palette);
}

} // namespace

TWhoisForm::TWhoisForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"WhoisForm"_s);
    setWindowTitle(u"Whois Info"_s);
    // Closing this window alone never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_group = new QGroupBox(this);
    m_group->setObjectName(u"WhoisGroupBox"_s);
    // Strong focus lets showInfo put the focus on the group box.
    m_group->setFocusPolicy(Qt::StrongFocus);
    auto* form = new QFormLayout(m_group);
    for (const QString& caption : Captions) {
        auto* edit = new QLineEdit(m_group);
        edit->setObjectName(ObjectName(caption));
        edit->setReadOnly(true);
        edit->setMinimumWidth(220);
        // The level and the line speed are shown in their colours, which are made to be read
        // on black, as in the chat views.
        QPalette palette = edit->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, Qt::black);
        edit->setPalette(palette);
        // Starts empty, with the grey text colour.
        SetText(edit, QString());
        form->addRow(NetworkText::label(caption, m_group), edit);
        m_fields.insert(caption, edit);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    // The window's size follows its contents and cannot be dragged.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TWhoisForm::showInfo(const WhoisInfo& info)
{
    // The caption holds the nickname: a long one must not widen the window past the screen.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // Three quarters of the available width, e.g. 1920 px gives 1440 and a title of at most 720;
    // without a screen the limit is 1024.
    const int widest = screen.isValid() ? screen.width() * 3 / 4 : 1024;
    setMaximumWidth(widest);
    m_group->setTitle(NetworkText::tabText(
        NetworkText::elided(info.caption, m_group->fontMetrics(), widest / 2, 1)));
    SetText(field(u"User"_s), info.user);
    SetText(field(u"Class"_s), info.userClass, info.classColor);
    SetText(field(u"Ip"_s), info.ip);
    SetText(field(u"Client"_s), info.client);
    SetText(field(u"Line"_s), info.line, info.lineColor);
    SetText(field(u"Status"_s), info.status);
    SetText(field(u"Time"_s), info.time);
    SetText(field(u"Server"_s), info.server);
    SetText(field(u"Channels"_s), info.channels);
    SetText(field(u"Shared"_s), info.shared);
    SetText(field(u"Downloads"_s), info.downloads);
    SetText(field(u"Uploads"_s), info.uploads);
    SetText(field(u"Listen Port"_s), info.listenPort);
    SetText(field(u"Data Port"_s), info.dataPort);
    SetText(field(u"Total ULs"_s), info.totalUploads);
    SetText(field(u"Total DLs"_s), info.totalDownloads);
    // Disabled only when the answer lacks them; closing the window enables them again.
    if (!info.extraEnabled)
        setExtraEnabled(false);
    show();
    raise();
    m_group->setFocus();
}

void TWhoisForm::setExtraEnabled(bool enabled)
{
    for (const QString& caption : ExtraCaptions)
        field(caption)->setEnabled(enabled);
}

void TWhoisForm::closeEvent(QCloseEvent* event)
{
    setExtraEnabled(true);
    event->accept();
}

void TWhoisForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
