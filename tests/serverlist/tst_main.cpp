// Runs every test class of the server list (without widgets) in one executable.
#include "tests/serverlist/tst_serverlistconnect.h"
#include "tests/serverlist/tst_serverlistedits.h"
#include "tests/serverlist/tst_serverlistload.h"
#include "tests/serverlist/tst_serverlistmarks.h"
#include "tests/serverlist/tst_serverlistmodel.h"
#include "tests/serverlist/tst_serversfile.h"
#include "tests/support/testclasses.h"

int main(int argc, char** argv)
{
    // A QCoreApplication is enough because none of these tests create widgets.
    QCoreApplication app(argc, argv);
    // The classes are passed as template arguments together with the command line, and the
    // combined result becomes the process exit code.
    return RunTestClasses<TestServersFile, TestServerListLoad, TestServerListModel,
                          TestServerListMarks, TestServerListEdits, TestServerListConnect>(argc,
                                                                                           argv);
}
