#pragma once

// The recent history of the total download and upload rates, for the speed graph: the rates
// the uptime clock computed for the status texts, each with the time it was taken, in a ring
// of a fixed size. Only the last ten minutes are shown; older samples are passed over and
// overwritten as new ones come.
//
// Rates are in kB/s (1024 bytes a second), as the "Down:" and "Up:" texts show them. A sample
// that is not newer than the one before it (a clock that was set back) starts the history
// over, so that the window never holds times out of order.

#include <QList>
#include <QtGlobal>
#include <array>

class ThroughputHistory final {
public:
    struct Sample {
        qint64 atMs = 0; // since the epoch
        double down = 0.0;
        double up = 0.0;
    };

    // Enough for ten minutes of samples one second apart.
    static constexpr int Capacity = 600;
    static constexpr qint64 WindowMs = 10 * 60 * 1000;
    // The graph's scale never goes below this, so that idle noise stays flat.
    static constexpr double MinimumScale = 10.0;

    void append(qint64 atMs, double down, double up);
    void clear();

    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The newest sample's time; 0 when there is none.
    qint64 latestMs() const;
    // The samples of the ten minutes up to the newest one, oldest first.
    QList<Sample> window() const;
    // The top of the graph's scale for the window: the highest rate rounded up to 1, 2 or 5
    // times a power of ten, at least MinimumScale.
    double scaleMaximum() const;
    // 1, 2 or 5 times a power of ten, the smallest not below `value`.
    static double RoundUpToStep(double value);

private:
    const Sample& at(int age) const; // 0: the newest

    std::array<Sample, Capacity> m_samples{};
    int m_next = 0; // where the next sample goes
    int m_count = 0;
};
