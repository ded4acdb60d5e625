// The speed graph's history: the ring of samples, the ten-minute window over it and the top of
// its scale.

#include "tests/protocol/tst_throughputhistory.h"

#include "protocol/throughputhistory.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// One sample to append, given in whole seconds; window() turns the seconds into milliseconds.
struct Append {
    qint64 seconds = 0;
    double down = 0.0;
    double up = 0.0;
};

// `count` samples `step` seconds apart from `start`, all with the same rates.
QList<Append> series(int count, qint64 step, double down, double up, qint64 start = 0)
{
    QList<Append> samples;
    for (int i = 0; i < count; ++i)
        samples.append({start + i * step, down, up});
    return samples;
}

} // namespace

// Registered so a list of samples can be a QTest column.
Q_DECLARE_METATYPE(QList<Append>)

void TestThroughputHistory::window_data()
{
    QTest::addColumn<QList<Append>>("appended");
    QTest::addColumn<int>("shown");            // samples in the window
    QTest::addColumn<qint64>("oldestSeconds"); // of the window; -1 with none
    QTest::addColumn<double>("scale");

    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    // With no samples, there is no oldest time, and the scale stays at its smallest top of 10.
    QTest::newRow("empty") << QList<Append>{} << 0 << qint64(-1) << 10.0;
    QTest::newRow("idle stays on the smallest scale")
        << series(5, 2, 0.4, 0.0) << 5 << qint64(0) << 10.0;
    // The larger of the two rates, 31, rounds up to 50.
    QTest::newRow("the higher of both rates sets the scale")
        << QList<Append>{{0, 12.0, 3.0}, {2, 4.0, 31.0}, {4, 1.0, 1.0}} << 3 << qint64(0) << 50.0;
    QTest::newRow("a round top stays") << QList<Append>{{0, 200.0, 0.0}} << 1 << qint64(0) << 200.0;
    QTest::newRow("ten minutes at two seconds: all of them")
        << series(301, 2, 1.0, 1.0) << 301 << qint64(0) << 10.0;
    // Samples run from 0 to 660 s, so the window starts at 60 s: (660 − 60) / 2 + 1 gives 301
    // samples.
    QTest::newRow("eleven minutes at two seconds: the last ten")
        << series(331, 2, 1.0, 1.0) << 301 << qint64(60) << 10.0;
    // 700 samples one second apart leave 100 to 699 in the ring, which span 599 s and so all fit
    // the window.
    QTest::newRow("wrap-around: the ring keeps its last 600")
        << series(700, 1, 1.0, 1.0) << 600 << qint64(100) << 10.0;
    QTest::newRow("a peak older than ten minutes leaves the scale")
        << QList<Append>{{0, 900.0, 900.0}} + series(301, 2, 3.0, 0.0, 2) << 301 << qint64(2)
        << 10.0;
    QTest::newRow("a peak inside the window holds the scale")
        << QList<Append>{{2, 900.0, 0.0}} + series(300, 2, 3.0, 0.0, 4) << 301 << qint64(2)
        << 1000.0;
    // A time of 50 s after 102 s drops the earlier samples, leaving only the new one.
    QTest::newRow("a clock set back starts over")
        << QList<Append>{{100, 500.0, 0.0}, {102, 1.0, 0.0}, {50, 2.0, 0.0}} << 1 << qint64(50)
        << 10.0;
    // Negative, NaN and infinite rates are still stored as samples, but their values must come out
    // finite and not negative.
    QTest::newRow("no negative or undefined rates")
        << QList<Append>{{0, -5.0, Nan}, {2, std::numeric_limits<double>::infinity(), 0.0}} << 2
        << qint64(0) << 10.0;
}

void TestThroughputHistory::window()
{
    QFETCH(QList<Append>, appended);
    QFETCH(int, shown);
    QFETCH(qint64, oldestSeconds);
    QFETCH(double, scale);

    ThroughputHistory history;
    for (const Append& sample : appended)
        history.append(sample.seconds * 1000, sample.down, sample.up);
    // The ring never holds more than Capacity samples, whatever was appended.
    QVERIFY(history.size() <= ThroughputHistory::Capacity);

    const QList<ThroughputHistory::Sample> window = history.window();
    QCOMPARE(window.size(), shown);
    if (shown > 0) {
        QCOMPARE(window.first().atMs, oldestSeconds * 1000);
        QCOMPARE(window.last().atMs, history.latestMs());
        // The window spans at most WindowMs, with a span equal to WindowMs included.
        QVERIFY(history.latestMs() - window.first().atMs <= ThroughputHistory::WindowMs);
    }
    for (qsizetype i = 1; i < window.size(); ++i)
        QVERIFY(window[i - 1].atMs < window[i].atMs);
    for (const ThroughputHistory::Sample& sample : window) {
        QVERIFY(std::isfinite(sample.down) && sample.down >= 0.0);
        QVERIFY(std::isfinite(sample.up) && sample.up >= 0.0);
    }
    QCOMPARE(history.scaleMaximum(), scale);
}

void TestThroughputHistory::roundUpToStep_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("step");
    // Values round up to the next 1, 2 or 5 times a power of ten; for example, 21 gives 50, 1.01
    // gives 2, and 0 gives 1.
    QTest::newRow("nothing") << 0.0 << 1.0;
    QTest::newRow("below one") << 0.3 << 0.5;
    QTest::newRow("one") << 1.0 << 1.0;
    QTest::newRow("just above one") << 1.01 << 2.0;
    QTest::newRow("twenty") << 20.0 << 20.0;
    QTest::newRow("twenty-one") << 21.0 << 50.0;
    QTest::newRow("fifty-one") << 51.0 << 100.0;
    QTest::newRow("just below a thousand") << 999.0 << 1000.0;
    QTest::newRow("gigabit") << 122070.3 << 200000.0;
}

void TestThroughputHistory::roundUpToStep()
{
    QFETCH(double, value);
    QFETCH(double, step);
    QCOMPARE(ThroughputHistory::RoundUpToStep(value), step);
}
