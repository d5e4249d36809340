// make-icons: writes every picture of the resource library as <id>.png into a folder, and
// on request a contact sheet with all of them enlarged.
#include "Icons.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Writes the help text to `to`: `main` passes stdout for -h or --help, which exits 0, and stderr
// for a bad command line, which exits 2.
void usage(std::FILE* to) {
    std::fputs("usage: make-icons [--sheet FILE.png] [--scale N] [--ids ID,...] [OUTPUT-FOLDER]\n"
               "  OUTPUT-FOLDER      write <id>.png for every picture (created if missing)\n"
               "  --sheet FILE.png   write all pictures enlarged side by side, for review\n"
               "  --scale N          enlargement of the sheet (default 4)\n"
               "  --ids ID,...       only these pictures\n"
               "  --app-icons FOLDER write the program's icon as FOLDER/<n>x<n>/apps/kvd-manager.png\n"
               "                     for the desktop's icon theme (16 to 256 pixels)\n",
               to);
}

// PNG at the strongest compression; the writer adds no time stamp, so the files are the
// same on every run.
bool savePng(const QImage& image, const QString& path) {
    return image.save(path, "PNG", 0);
}

} // namespace

// Reads the arguments in one pass, then does the work in a fixed order: app icons, then one PNG
// per picture, then the contact sheet. Any failed write stops the run with exit code 1.
int main(int argc, char** argv) {
    QString outDir;
    QString sheet;
    int scale = 4;
    QString ids;
    QString appIcons;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that takes a value is only recognised when a value follows it; a trailing
        // "--sheet" with nothing after it falls through to the usage error.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(arg, "--sheet") && hasValue) {
            sheet = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(arg, "--scale") && hasValue) {
            try {
                // std::stoi ignores text after the leading digits ("4x" gives 4). It throws when
                // there is no number or the number is out of range.
                scale = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                // A throw becomes 0, so the range check below rejects it along with 0 and anything
                // above 32.
                scale = 0;
            }
            if (scale < 1 || scale > 32) {
                std::fprintf(stderr, "make-icons: --scale wants 1 to 32\n");
                return 2;
            }
        } else if (!std::strcmp(arg, "--app-icons") && hasValue) {
            appIcons = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(arg, "--ids") && hasValue) {
            ids = QString::fromLocal8Bit(argv[++i]);
        } else if (arg[0] != '-' && outDir.isEmpty()) {
            outDir = QString::fromLocal8Bit(arg);
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (!appIcons.isEmpty()) {
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // For example, "--app-icons out" at size 48 gives the folder "out/48x48/apps".
            const QString folder = QStringLiteral("%1/%2x%2/apps").arg(appIcons).arg(size);
            if (!QDir().mkpath(folder) ||
                !savePng(kvd::icons::appIcon(size), folder + QStringLiteral("/kvd-manager.png"))) {
                std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(folder));
                return 1;
            }
        }
        // Asking only for app icons is a complete run, so there is no usage error here.
        if (outDir.isEmpty() && sheet.isEmpty())
            return 0;
    }
    if (outDir.isEmpty() && sheet.isEmpty()) {
        usage(stderr);
        return 2;
    }

    const auto all = kvd::icons::iconDefs();
    std::vector<kvd::icons::IconDef> defs(all.begin(), all.end());
    // --ids replaces the full list, keeping the given order and any duplicates: "32789, 152"
    // yields 32789 then 152. An empty item, as from a trailing comma, fails toUInt and exits 2.
    if (!ids.isEmpty()) {
        defs.clear();
        for (const QString& item : ids.split(u',')) {
            bool ok = false;
            const unsigned id = item.trimmed().toUInt(&ok);
            const auto it = std::find_if(all.begin(), all.end(),
                                         [id](const auto& def) { return def.id == id; });
            if (!ok || it == all.end()) {
                std::fprintf(stderr, "make-icons: no picture %s\n", qPrintable(item));
                return 2;
            }
            defs.push_back(*it);
        }
    }
    if (!outDir.isEmpty()) {
        if (!QDir().mkpath(outDir)) {
            std::fprintf(stderr, "make-icons: cannot create %s\n", qPrintable(outDir));
            return 1;
        }
        for (const auto& def : defs) {
            // The file name is the decimal id, for example 57600.png.
            const QString path = QDir(outDir).filePath(QString::number(def.id) + ".png");
            if (!savePng(kvd::icons::render(def), path)) {
                std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%5u  %2dx%-2d  %s\n", def.id, def.width, def.height, def.name);
        }
    }
    if (!sheet.isEmpty()) {
        // The sheet's columns follow `defs`, so --ids also sets their order left to right.
        if (!savePng(kvd::icons::contactSheet(defs, scale), sheet)) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(sheet));
            return 1;
        }
        std::printf("sheet %s, left to right:", qPrintable(sheet));
        for (const auto& def : defs)
            std::printf(" %u", def.id);
        std::printf("\n");
    }
    return 0;
}
