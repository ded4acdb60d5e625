#pragma once

// The program's close, in a fixed order that no single module knows: each module adds its own
// steps under a phase, and the sequence runs the phases in order, the steps of one phase in
// the order they were added. It runs once.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class ShutdownSequence final {
public:
    enum class Phase {
        Freeze,       // nothing visible changes any more (clocks stop, views detach)
        SaveSettings, // Tavolin.ini is written
        StopWork,     // transfers, scans and share uploads stop
        Disconnect,   // every connection ends and every record goes
        Release,      // what outlives the connections (the data port) closes
    };

    void add(Phase phase, QString name, std::function<void()> step)
    {
        m_steps.push_back({phase, std::move(name), std::move(step)});
    }

    void run()
    {
        if (m_done)
            return;
        m_done = true;
        for (int phase = 0; phase <= int(Phase::Release); ++phase) {
            for (const Step& step : m_steps) {
                if (int(step.phase) == phase)
                    step.run();
            }
        }
    }
    bool isDone() const { return m_done; }

    // The step names in the order run() takes them, for the map of the code and its tests.
    QStringList order() const
    {
        QStringList names;
        for (int phase = 0; phase <= int(Phase::Release); ++phase) {
            for (const Step& step : m_steps) {
                if (int(step.phase) == phase)
                    names.append(step.name);
            }
        }
        return names;
    }

private:
    struct Step {
        Phase phase;
        QString name;
        std::function<void()> run;
    };
    std::vector<Step> m_steps;
    bool m_done = false;
};
