// The helper that turns a WinHelp file into a help project in the current folder: one
// argument, the help file's path; exit code 0 on success. On a damaged file it prints the
// reason and exits with 1, so a decoder fault never takes the program down with it.
#include "platform/winhelp/WinHelp.h"

#include <QDir>
#include <QString>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: mlr-hlpdecode <help file>\n", stderr);
        return 2;
    }
    try {
        mlr::winhelp::DecompileHelpFile(QString::fromLocal8Bit(argv[1]), QDir::currentPath());
    } catch (const std::exception& e) {
        std::fprintf(stdout, "%s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
