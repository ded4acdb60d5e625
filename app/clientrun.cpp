#include "app/clientrun.h"

#include "app/clientcore.h"
#include "app/instancelock.h"
#include "app/signalwatcher.h"
#include "config/configstore.h"
#include "protocol/connectionmodule.h"
#include "ui/clientform.h"
#include "ui/dialogprompts.h"
#include "ui/startoptions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Says why the run cannot go on: on standard error for a terminal, and in a box, since a start
// from the menu has no terminal. A termination signal closes the box.
int refuse(const QString& text, SignalWatcher& watcher)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    QMessageBox box(QMessageBox::Critical, u"Tavolin"_s, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the text names folders, which may hold anything
    QObject::connect(&watcher, &SignalWatcher::received, &box, &QDialog::reject);
    box.exec();
    return 1;
}

// The start directory, made when it is missing (the data folder of a first launcher start).
bool prepareDirectory(const QString& path, QString* error)
{
    if (!QDir().mkpath(path)) {
        *error = u"Tavolin cannot create its start directory %1."_s.arg(path);
        return false;
    }
    const QFileInfo info(path);
    if (!info.isWritable()) {
        *error = u"Tavolin cannot write to its start directory %1."_s.arg(path);
        return false;
    }
    return true;
}

// Everything that ends the run without the user's close goes the way of the window's close,
// without its question. Logout first commits data: the settings are written then, since the
// session manager may end the process without further notice.
void endGracefully(ClientCore& core, TClientForm& form, SignalWatcher& watcher)
{
    QObject::connect(&watcher, &SignalWatcher::received, &form, &TClientForm::closeUnasked);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &form, [&core] {
        QString error;
        if (!core.isShutDown() && !core.connection().config().Flush(&error))
            qWarning("%s", qUtf8Printable(error));
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &form, &TClientForm::closeUnasked);
}

} // namespace

int runClient(const QString& startDirectory, const StartOptions& options,
              const std::function<void(ClientCore&)>& started)
{
    // First of all, so that a signal from now on ends the run gracefully, however early.
    SignalWatcher watcher({SIGTERM, SIGINT, SIGHUP});

    QString message;
    if (!prepareDirectory(startDirectory, &message))
        return refuse(message, watcher);
    InstanceLock lock(startDirectory);
    switch (lock.acquire(&message)) {
    case InstanceLock::Result::Acquired:
        break;
    case InstanceLock::Result::Forwarded:
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        return 0;
    case InstanceLock::Result::Refused:
        return refuse(message, watcher);
    }

    DialogPrompts prompts;
    CoreOptions coreOptions;
    coreOptions.startDirectory = startDirectory;
    coreOptions.debug = options.debug;
    ClientCore core(coreOptions, prompts);
    TClientForm form(core, options);
    prompts.setParentWidget(&form);
    QObject::connect(&form, &TClientForm::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&lock, &InstanceLock::activationRequested, &form,
                     &TClientForm::restoreFromTray);
    endGracefully(core, form, watcher);
    if (started)
        started(core);
    form.show();
    return QApplication::exec();
}
