// Build tool: writes the application icon as PNG files for the hicolor theme, from the same
// drawing the window uses, so the menu and the window show one icon.
//
//   tavolin-icontool OUTDIR SIZE...   writes OUTDIR/SIZE.png for every SIZE

#include "ui/appicon.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: tavolin-icontool OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QDir outDir(arguments.at(1));
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments.at(i).toInt(&ok);
        const QString path = outDir.filePath(arguments.at(i) + QStringLiteral(".png"));
        if (!ok || size <= 0 || !drawAppIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "tavolin-icontool: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
