// make-monitor-art: writes the pictures of the monitoring windows as <id>.png into a folder
// (manager/resources/images, which the resource library embeds), and on request a sheet of
// them for review.
#include "Art.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Prints the usage text to the given stream: stdout when help is asked for (exit 0), stderr on a
// bad command line (exit 2).
void usage(std::FILE* to) {
    std::fputs("usage: make-monitor-art [--sheet FILE.png] [--scale X] [OUTPUT-FOLDER]\n"
               "  OUTPUT-FOLDER      write <id>.png for every picture (created if missing)\n"
               "  --sheet FILE.png   write all pictures one below the other, for review\n"
               "  --scale X          size of the sheet's pictures (default 1; 2 shows how they\n"
               "                     look on a screen scaled by 2)\n",
               to);
}

} // namespace

int main(int argc, char** argv) {
    // Text needs the font database, not a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application must be built after QT_QPA_PLATFORM is set, so the offscreen platform is in
    // place when it starts.
    QGuiApplication app(argc, argv);
    QString outDir;
    QString sheet;
    double scale = 1.0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that takes a value matches only if another argument follows; a trailing
        // "--sheet" starts with '-' and so ends in the usage error.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(arg, "--sheet") && hasValue) {
            sheet = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(arg, "--scale") && hasValue) {
            scale = std::atof(argv[++i]);
            // std::atof gives 0 for text that is not a number, so "--scale abc" fails this range
            // and exits with 2.
            if (!(scale >= 0.25 && scale <= 8)) {
                std::fprintf(stderr, "make-monitor-art: --scale wants 0.25 to 8\n");
                return 2;
            }
        } else if (arg[0] != '-' && outDir.isEmpty()) {
            outDir = QString::fromLocal8Bit(arg);
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (outDir.isEmpty() && sheet.isEmpty()) {
        usage(stderr);
        return 2;
    }
    const auto defs = kvd::art::allArt();
    if (!outDir.isEmpty()) {
        // mkpath also succeeds when the folder already exists, so reruns overwrite the PNGs in
        // place.
        if (!QDir().mkpath(outDir)) {
            std::fprintf(stderr, "make-monitor-art: cannot create %s\n", qPrintable(outDir));
            return 1;
        }
        for (const auto& def : defs) {
            const QString path = QDir(outDir).filePath(QStringLiteral("%1.png").arg(def.id));
            // Strongest compression; no time stamp, so every run writes the same bytes.
            if (!kvd::art::render(def).save(path, "PNG", 0)) {
                std::fprintf(stderr, "make-monitor-art: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    if (!sheet.isEmpty()) {
        // The sheet is as wide as its widest scaled picture and as tall as all of them, each
        // followed by an 8-pixel gap; at scale 2 a 711 x 435 page adds 1422 to the width and 878
        // to the height.
        int w = 0, h = 0;
        for (const auto& def : defs) {
            w = std::max(w, qRound(def.width * scale));
            h += qRound(def.height * scale) + 8;
        }
        QImage out(w + 16, h + 8, QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(128, 128, 128));
        QPainter p(&out);
        int y = 8;
        for (const auto& def : defs) {
            const QImage img = kvd::art::render(def, scale);
            p.drawImage(8, y, img);
            y += img.height() + 8;
        }
        // Painting must be ended before the image is saved.
        p.end();
        if (!out.save(sheet, "PNG")) {
            std::fprintf(stderr, "make-monitor-art: cannot write %s\n", qPrintable(sheet));
            return 1;
        }
    }
    return 0;
}
