#pragma once

// The options of the program's own, read at start before anything touches the disk: where the
// start directory is. Qt's options are gone from the list by then, "/debug" is StartOptions'
// business, and --help and --version are answered by main() before a display is needed.
//
//   (nothing)          the current directory, the rule of a start from a terminal
//   --start-dir DIR    DIR (also --start-dir=DIR), relative to the current directory
//   --user-data        the user's data folder, $XDG_DATA_HOME/Tavolin; the menu entry uses it,
//                      since a launcher's current directory is the home folder
//
// Other arguments that do not begin with "--" are ignored, as they always were.

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Run, Error };

    Action action = Action::Run;
    // Absolute and clean; set when action is Run.
    QString startDirectory;
    // For Action::Error: what was wrong, one sentence.
    QString error;

    // arguments[0] is the program, as in QCoreApplication::arguments(). userDataDirectory is
    // the folder --user-data stands for (see userDataDirectory()).
    static CommandLine parse(const QStringList& arguments, const QString& currentDirectory,
                             const QString& userDataDirectory);
    // The --help text.
    static QString usage();
};

// $XDG_DATA_HOME/Tavolin, i.e. ~/.local/share/Tavolin when the variable is unset.
QString userDataDirectory();
