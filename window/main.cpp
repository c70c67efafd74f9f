// skiffrail [ADDRESS]: the window that lists the members of an archive.
#include <clocale>
#include <cstdio>
#include <cstring>

#include <QIcon>

#include "window/command_line.h"
#include "window/error_handling.h"
#include "formats/format_table.h"
#include "window/main_window.h"

using namespace skiffrail;

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        const std::string usage = "usage: skiffrail [ADDRESS]\nShows the members of the " + FormatNamesText() +
                                  " archive at ADDRESS\n(an absolute path, a file: URL or an http:// or https:// URL);"
                                  " without ADDRESS the window opens empty.\n";
        std::fputs(usage.c_str(), argc > 2 ? stderr : stdout);
        return argc > 2 ? 64 : 0;
    }
    SkiffrailApplication app(argc, argv);
    // Qt sets the C locale's LC_NUMERIC back; dates follow the user's regional settings.
    std::setlocale(LC_TIME, "");
    std::setlocale(LC_CTYPE, "");
    QApplication::setApplicationName("Vellomark Skiffrail");
    QApplication::setDesktopFileName("vellomark-skiffrail");
    QApplication::setWindowIcon(QIcon::fromTheme("vellomark-skiffrail", QIcon(":/skiffrail.svg")));

    TMain main(argc == 2 ? AddressFromArgument(argv[1]) : std::string());
    main.show();
    return app.exec();
}
