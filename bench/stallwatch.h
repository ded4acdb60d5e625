#pragma once

// The longest event-loop stall while a bench waits for its work.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs the event loop until `done` holds, and reports the longest gap between the ticks of a
// 10 ms timer meanwhile.
struct StallWatch {
    bool runUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestNs = qMax(longestNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        tick.start();
        sinceTick.start();
        QElapsedTimer limit;
        limit.start();
        while (!done()) {
            if (limit.elapsed() > timeoutMs)
                return false;
            // Sleeps until an event comes (the tick is one); the overload with a time limit
            // would not wait, and its spinning would take the CPU from the work it measures.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        longestNs = qMax(longestNs, sinceTick.nsecsElapsed());
        return true;
    }
    qint64 longestNs = 0;
};
