#pragma once

// One run of the client over a start directory, from the lock to the end of the event loop:
// the one-instance lock, the core's object graph, the main window, and the graceful end on
// SIGTERM, SIGINT and SIGHUP. Needs a QApplication. Returns the process's exit code.
//
// `started` is called once the core exists, before the window shows; programs that test a run
// change its state there.

#include <QString>
#include <functional>

class ClientCore;
struct StartOptions;

int runClient(const QString& startDirectory, const StartOptions& options,
              const std::function<void(ClientCore&)>& started = {});
