#pragma once

// The Shares page's remote control of the media player: the buttons "Previous", "Play",
// "Pause", "Stop" and "Next" (by their hints), the volume bar (VolumeTrackBar, 0..100) and the
// balance bar (BalanceTrackBar, 0..200), each with its end labels and a label below it that a
// double click sets back to the middle. The bars' positions go to the player module, which
// turns them into the player's numbers. "Play" is left to the page, which knows the selection.

#include <QWidget>

class PlayerModule;
class QLabel;
class QSlider;
class QToolButton;

class PlayerControls final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerControls)

public:
    explicit PlayerControls(PlayerModule& player, QWidget* parent = nullptr);

    QSlider* volumeBar() const { return m_volume; }
    QSlider* balanceBar() const { return m_balance; }
    QLabel* volumeLabel() const { return m_volumeLabel; }
    QLabel* balanceLabel() const { return m_balanceLabel; }

Q_SIGNALS:
    void playClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(const QString& hint, const QString& objectName, int icon);
    void volumeChanged(int position);
    void balanceChanged(int position);

    PlayerModule& m_player;
    QSlider* m_volume = nullptr;
    QSlider* m_balance = nullptr;
    QLabel* m_volumeLabel = nullptr;
    QLabel* m_balanceLabel = nullptr;
};
