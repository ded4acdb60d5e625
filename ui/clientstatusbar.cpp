/*
 * Builds a status bar of PanelCount sunken labels sized and aligned from the Layouts table, and
 * lets callers set and read each panel's text by index. StretchPanel takes all spare width, while
 * every other panel is pinned to its table width. Indices out of range are ignored when set and
 * read back as an empty string.
 */
#include "ui/clientstatusbar.h"

#include "ui/networktext.h"

#include <QLabel>

namespace {

struct PanelLayout {
    int width;
    Qt::Alignment alignment;
};

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

// Width of each panel in pixels; the stretch panel's is its least width.
constexpr std::array<PanelLayout, ClientStatusBar::PanelCount> Layouts{{
    {120, Right},
    {120, Left},
    {130, Left},
    {130, Left},
    {175, Left},
    {200, Left},
    {70, Right},
}};

} // namespace

ClientStatusBar::ClientStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("ClientStatusBar"));
    for (int i = 0; i < PanelCount; ++i) {
        QLabel* label = NetworkText::label({}, this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setAlignment(Layouts[i].alignment);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        label->setMargin(2);
        // Texts that outgrow a panel are cut at its edge instead of widening it.
        label->setMinimumWidth(Layouts[i].width);
        // Only the stretch panel gets stretch factor 1 and no maximum width, so it alone grows
        // with the window.
        if (i == StretchPanel) {
            addWidget(label, 1);
        } else {
            label->setMaximumWidth(Layouts[i].width);
            addWidget(label);
        }
        m_panels[i] = label;
    }
}

void ClientStatusBar::setPanelText(int panel, const QString& text)
{
    if (QLabel* label = panelLabel(panel))
        label->setText(text);
}

QString ClientStatusBar::panelText(int panel) const
{
    const QLabel* label = panelLabel(panel);
    return label ? label->text() : QString();
}

QLabel* ClientStatusBar::panelLabel(int panel) const
{
    // Bounds check shared by setPanelText and panelText; an index equal to PanelCount, or any
    // negative one, gives null.
    return panel >= 0 && panel < PanelCount ? m_panels[panel] : nullptr;
}
