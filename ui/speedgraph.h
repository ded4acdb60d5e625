#pragma once

// The Transfers page's speed graph: the total download and upload rates of the last ten
// minutes, two lines over a scale in kB/s, from the uptime clock's history (the samples of the
// "Down:" and "Up:" texts).
//
// It repaints when a sample comes, at most once a second. While it is hidden (another page is
// in front, or the window is in the tray) a sample costs one check; showing it again draws the
// history as it then is.

#include <QElapsedTimer>
#include <QWidget>

class QTimer;
class ThroughputHistory;
class UptimeClock;

class SpeedGraph final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeedGraph)

public:
    static constexpr int MinimumRepaintMs = 1000;

    explicit SpeedGraph(const UptimeClock& clock, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sampleArrived();
    void repaintIfShown();

    const ThroughputHistory& m_history;
    QElapsedTimer m_sincePaint;
    QTimer* m_deferred;
};
