/*
 * Keeps rate samples in a fixed ring. m_next is the slot the next sample goes into, and m_count
 * grows up to Capacity. at(age) counts back from m_next, so age 0 is the newest sample. window()
 * scans back from the newest sample while samples are inside WindowMs and returns them oldest
 * first. scaleMaximum() turns that window into the top of the graph.
 */
#include "protocol/throughputhistory.h"

#include <algorithm>
#include <cmath>

void ThroughputHistory::append(qint64 atMs, double down, double up)
{
    // A time not after the newest one starts the ring over, which keeps times strictly increasing.
    if (m_count > 0 && atMs <= latestMs())
        clear();
    // A rate is never negative; anything else is a fault upstream, not a speed.
    const auto rate = [](double value) {
        // NaN and infinities become 0, and so do negative rates.
        return std::isfinite(value) ? std::max(value, 0.0) : 0.0;
    };
    m_samples[size_t(m_next)] = Sample{atMs, rate(down), rate(up)};
    m_next = (m_next + 1) % Capacity;
    // Once the ring is full the count stays at Capacity and each append overwrites the oldest
    // slot.
    m_count = std::min(m_count + 1, Capacity);
}

void ThroughputHistory::clear()
{
    m_next = 0;
    m_count = 0;
}

const ThroughputHistory::Sample& ThroughputHistory::at(int age) const
{
    // Adding Capacity keeps the modulo operand non-negative: with m_next 0, age 0 maps to slot
    // 599.
    return m_samples[size_t((m_next - 1 - age + Capacity) % Capacity)];
}

qint64 ThroughputHistory::latestMs() const
{
    return m_count > 0 ? at(0).atMs : 0;
}

QList<ThroughputHistory::Sample> ThroughputHistory::window() const
{
    QList<Sample> samples;
    if (m_count == 0)
        return samples;
    const qint64 start = latestMs() - WindowMs;
    int age = 0;
    // Because times increase, the first sample that is too old ends the scan; a sample exactly
    // WindowMs before the newest is still included.
    while (age < m_count && at(age).atMs >= start)
        ++age;
    samples.reserve(age);
    while (age-- > 0)
        samples.append(at(age));
    return samples;
}

double ThroughputHistory::scaleMaximum() const
{
    double highest = 0.0;
    for (const Sample& sample : window())
        highest = std::max({highest, sample.down, sample.up});
    // The highest rate is raised to at least MinimumScale: 3.2 gives 10, while 37 gives power 10
    // and stops at step 5, so 50.
    return RoundUpToStep(std::max(highest, MinimumScale));
}

double ThroughputHistory::RoundUpToStep(double value)
{
    // The negated comparison also catches NaN, which gives 1.
    if (!(value > 0.0))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        // A little slack, so that 20 stays 20 and does not become 50 through rounding.
        if (value <= step * power * (1.0 + 1e-9))
            return step * power;
    }
    return 10.0 * power;
}
