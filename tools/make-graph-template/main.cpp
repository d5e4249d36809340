// make-graph-template: writes the template workbook of the graph export, "KVD GraphData.xlsx",
// into a folder. The build runs it, so the template beside the program always matches the
// export that fills it.
//   make-graph-template OUTDIR
#include "reports/GraphExchange.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-graph-template OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    kvd::Workbook book = kvd::graphTemplate();
    const QString path = dir.filePath(QString::fromLatin1(kvd::kGraphTemplate));
    if (!book.save(path)) {
        std::fprintf(stderr, "make-graph-template: %s: %s\n", qPrintable(path),
                     book.errorText().c_str());
        return 1;
    }
    return 0;
}
