/*
 * Declares the data-driven tests of throughput history windows and rounding.
 */
#pragma once

#include <QObject>

class TestThroughputHistory final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window_data();
    void window();
    void roundUpToStep_data();
    void roundUpToStep();
};
