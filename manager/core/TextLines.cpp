/*
 * Reads a size-bounded text file into lines with either line ending removed, and parses a leading
 * decimal integer the way atoi does, clamping at the int range.
 */
#include "core/TextLines.h"

#include <QFile>

#include <climits>

namespace kvd {

std::optional<QStringList> readTextLines(const QString& path, qint64 maxBytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = f.read(maxBytes);
    // For example, "a\r\nb\n" splits into "a\r", "b" and "". The empty last piece is dropped and
    // the '\r' is chopped, which leaves "a" and "b". An empty file gives an empty list, not
    // nullopt.
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the newline that ends the last line opens no new one
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

int leadingInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long v = 0;
    // Only ASCII digits count, since `isDigit` alone would accept other scripts' digits.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        // The check runs on the magnitude, so "-2147483648" clamps to INT_MIN, which is its exact
        // value.
        if (v > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -v : v);
}

} // namespace kvd
