/*
 * Turns the program's arguments into a start directory or a one-sentence error, and supplies the
 * help text. parse walks the arguments after the program name, counts the directory choices, stops
 * at the first unknown "--" option or empty directory, and resolves the choice against the current
 * directory; usage names the folder userDataDirectory() gives.
 */
#include "app/commandline.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Builds an Error result; its startDirectory stays empty.
CommandLine failure(const QString& error)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QString& currentDirectory,
                               const QString& userDataDirectory)
{
    CommandLine line;
    QString chosen;
    // Counts every directory option, so even the same option given twice fails.
    int choices = 0;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == "--user-data"_L1) {
            chosen = userDataDirectory;
            ++choices;
        } else if (argument == "--start-dir"_L1) {
            // The increment takes the next argument as the directory; "--start-dir" given last, or
            // followed by an empty argument, fails.
            if (++i >= arguments.size() || arguments.at(i).isEmpty())
                return failure(u"--start-dir needs a directory."_s);
            chosen = arguments.at(i);
            ++choices;
        } else if (argument.startsWith("--start-dir="_L1)) {
            // sizeof counts the terminating NUL, hence the minus one: "--start-dir=/tmp/x" gives
            // "/tmp/x".
            chosen = argument.mid(qsizetype(sizeof("--start-dir=")) - 1);
            if (chosen.isEmpty())
                return failure(u"--start-dir needs a directory."_s);
            ++choices;
        } else if (argument.startsWith("--"_L1)) {
            return failure(u"Unknown option %1."_s.arg(argument));
        }
    }
    // Two start directories on one command line are a mistake, not a preference.
    if (choices > 1)
        return failure(u"Give only one of --start-dir and --user-data."_s);
    // An absolute choice passes through unchanged; with current directory "/home/u", "--start-dir
    // ../data" becomes "/home/data", and no choice gives "/home/u".
    line.startDirectory =
        QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(choices ? chosen : u"."_s));
    return line;
}

QString CommandLine::usage()
{
    return u"Usage: tavolin [/debug] [--start-dir DIR | --user-data]\n"
           "\n"
           "Tavolin keeps its settings, server list and downloads in its start directory:\n"
           "the current directory unless an option below chooses another.\n"
           "\n"
           "  /debug           (first argument only) show every frame sent and received\n"
           "  --start-dir DIR  keep the files in DIR, created when missing\n"
           "  --user-data      keep the files in %1\n"
           "  --help           show this text\n"
           "  --version        show the version\n"_s.arg(userDataDirectory());
}

QString userDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Tavolin"_s;
}
