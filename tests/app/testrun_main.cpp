// tavolin-testrun DIR [KEY=VALUE...]: the program's run over the start directory DIR, with each
// KEY set to VALUE in Tavolin.ini's memory copy (not on disk) before the event loop starts.
// The test then checks what the run's end leaves in the file.

#include "app/clientcore.h"
#include "app/clientrun.h"
#include "config/configstore.h"
#include "protocol/connectionmodule.h"
#include "ui/startoptions.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    return runClient(arguments.at(1), {}, [&arguments](ClientCore& core) {
        for (qsizetype i = 2; i < arguments.size(); ++i) {
            const QString key = arguments.at(i).section(u'=', 0, 0);
            core.connection().config().WriteString(key, arguments.at(i).section(u'=', 1));
        }
    });
}
