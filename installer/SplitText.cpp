#include "SplitText.h"

namespace kvdsetup {

QStringList splitText(const QString& text, const QString& separator) {
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    qsizetype start = 0;
    if (!separator.isEmpty()) {
        for (;;) {
            const qsizetype at = text.indexOf(separator, start);
            // Not found, or found at the very first character: the rest is one piece.
            if (at < 0 || at == 0)
                break;
            pieces << text.mid(start, at - start);
            start = at + separator.size();
        }
    }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

} // namespace kvdsetup
