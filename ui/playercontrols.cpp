/*
 * A strip of media controls over a PlayerModule: five tool buttons for previous, play, pause, stop
 * and next, then a volume bar and a balance bar, each with end labels and a value label below.
 * Moving a bar sends the new position to the player and refreshes the value label and tooltip from
 * PlayerScale. Double-clicking a value label puts its bar back at the start position. The labels
 * are plain text, so the value texts are never read as markup.
 */
#include "ui/playercontrols.h"

#include "player/playermodule.h"
#include "player/playerscale.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Neither MPRIS nor a player's command line has a balance; the bar says so rather than
// pretending.
const QString BalanceNote =
    u"\nDesktop media players offer no balance control to other programs, so this bar does not "
    "change the sound."_s;

QLabel* plainLabel(const QString& text, const QString& objectName = {})
{
    // Made without a parent; the grid layout adopts it once the strip's layout is installed.
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QSlider* bar(const QString& objectName, int maximum, int position, int largeStep)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(objectName);
    slider->setRange(0, maximum);
    slider->setValue(position);
    slider->setPageStep(largeStep);
    // A fixed width, together with the strip's fixed size policy, keeps each bar next to its end
    // labels.
    slider->setFixedWidth(110);
    return slider;
}

// A bar with its end labels in a row and its label centred below.
QGridLayout* barBlock(QSlider* slider, const QString& low, const QString& high, QLabel* label)
{
    // Row 0 holds the low label, the bar and the high label; row 1 centres the value label under
    // the bar's column.
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    grid->addWidget(plainLabel(low), 0, 0);
    grid->addWidget(slider, 0, 1);
    grid->addWidget(plainLabel(high), 0, 2);
    grid->addWidget(label, 1, 1, Qt::AlignHCenter);
    return grid;
}

} // namespace

PlayerControls::PlayerControls(PlayerModule& player, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
{
    setObjectName(u"PlayerControls"_s);
    // The strip's spare width goes to its stretch, not between a bar and its end labels.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The connections below pick buttons by their index in this table, so reordering it means
    // changing those indices too.
    const struct {
        const char16_t* hint;
        const char16_t* name;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {u"Previous", u"PreviousButton", QStyle::SP_MediaSkipBackward},
        {u"Play", u"PlayButton", QStyle::SP_MediaPlay},
        {u"Pause", u"PauseButton", QStyle::SP_MediaPause},
        {u"Stop", u"StopButton", QStyle::SP_MediaStop},
        {u"Next", u"NextButton", QStyle::SP_MediaSkipForward},
    };
    QList<QToolButton*> made;
    for (const auto& button : buttons) {
        made.append(addButton(QString::fromUtf16(button.hint), QString::fromUtf16(button.name),
                              button.icon));
        layout->addWidget(made.last());
    }
    connect(made[0], &QToolButton::clicked, this, [this] { m_player.Previous(); });
    // Of the five buttons, only Play goes through a member slot rather than a direct player call.
    connect(made[1], &QToolButton::clicked, this, &PlayerControls::playClicked);
    connect(made[2], &QToolButton::clicked, this, [this] { m_player.Pause(); });
    connect(made[3], &QToolButton::clicked, this, [this] { m_player.Stop(); });
    connect(made[4], &QToolButton::clicked, this, [this] { m_player.Next(); });

    m_volume = bar(u"VolumeTrackBar"_s, PlayerScale::VolumeMaximum, PlayerScale::VolumeStart,
                   PlayerScale::VolumeLargeStep);
    m_volume->setAccessibleName(u"Volume"_s);
    m_volumeLabel = plainLabel({}, u"VolumeLabel"_s);
    m_balance = bar(u"BalanceTrackBar"_s, PlayerScale::BalanceMaximum, PlayerScale::BalanceStart,
                    PlayerScale::BalanceLargeStep);
    m_balance->setAccessibleName(u"Balance"_s);
    m_balanceLabel = plainLabel({}, u"BalanceLabel"_s);
    layout->addSpacing(8);
    layout->addLayout(barBlock(m_volume, u"0"_s, u"100"_s, m_volumeLabel));
    layout->addSpacing(8);
    layout->addLayout(barBlock(m_balance, u"Left"_s, u"Right"_s, m_balanceLabel));

    // The texts of the start positions, without telling the player anything yet.
    const auto showVolume = [this](int position) {
        const QString text = PlayerScale::VolumeText(position);
        m_volumeLabel->setText(text);
        m_volume->setToolTip(text);
    };
    const auto showBalance = [this](int position) {
        const QString text = PlayerScale::BalanceText(position);
        m_balanceLabel->setText(text);
        // BalanceNote starts with a line break, so the note sits on its own line under the balance
        // value.
        m_balance->setToolTip(text + BalanceNote);
    };
    // bar() set the start values before any connection existed, so no valueChanged reached the
    // player; these calls fill in the texts by hand.
    showVolume(m_volume->value());
    showBalance(m_balance->value());
    // Each move sends the position to the player first and then updates the label and tooltip,
    // using a copy of the display lambda.
    connect(m_volume, &QSlider::valueChanged, this, [this, showVolume](int position) {
        m_player.setVolumePosition(position);
        showVolume(position);
    });
    connect(m_balance, &QSlider::valueChanged, this, [this, showBalance](int position) {
        m_player.setBalancePosition(position);
        showBalance(position);
    });
    // The filter catches double-clicks on the two value labels; the bars themselves are not
    // watched.
    m_volumeLabel->installEventFilter(this);
    m_balanceLabel->installEventFilter(this);
}

// The icon arrives as an int and is turned back into a StandardPixmap, drawn in this widget's
// style.
QToolButton* PlayerControls::addButton(const QString& hint, const QString& objectName, int icon)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    button->setAutoRaise(true);
    return button;
}

bool PlayerControls::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Back to the middle; a bar already there still tells the player once.
        if (watched == m_volumeLabel) {
            // setValue emits valueChanged only when the value changes. A bar already at
            // VolumeStart would stay silent, so the player is told directly; otherwise the
            // connected lambda tells the player and updates the texts.
            if (m_volume->value() == PlayerScale::VolumeStart)
                m_player.setVolumePosition(PlayerScale::VolumeStart);
            m_volume->setValue(PlayerScale::VolumeStart);
            // Returning true consumes the double-click, so the label does nothing else with it.
            return true;
        }
        if (watched == m_balanceLabel) {
            if (m_balance->value() == PlayerScale::BalanceStart)
                m_player.setBalancePosition(PlayerScale::BalanceStart);
            m_balance->setValue(PlayerScale::BalanceStart);
            return true;
        }
    }
    // Every other event, and a double-click on any other watched object, gets the default
    // handling.
    return QWidget::eventFilter(watched, event);
}
