#pragma once

// Each bench section runs on its own or after others: it makes the application object it needs
// when none exists yet, and keeps it for the section's run. Windows and views draw offscreen
// unless the caller chose a platform.

#include <QCoreApplication>
#include <QtGlobal>

#include <memory>

template <class Application>
std::unique_ptr<Application> EnsureApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavolin_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<Application>(argc, argv);
}
