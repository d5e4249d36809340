// make-templates: writes the program's template workbooks into a folder. The build runs it,
// so the templates beside the program always match the exchange code that fills them.
//   make-templates OUTDIR
#include "reports/ParamExchange.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-templates OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    kvd::Workbook book = kvd::parameterTemplate();
    const QString path = dir.filePath(QString::fromLatin1(kvd::kParameterTemplate));
    if (!book.save(path)) {
        std::fprintf(stderr, "make-templates: %s: %s\n", qPrintable(path),
                     book.errorText().c_str());
        return 1;
    }
    return 0;
}
