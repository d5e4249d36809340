/*
 * Parses Setup.inf text into lower-cased sections of trimmed lines, keeping only the first
 * occurrence of each section. Keys are resolved only when queried: text() scans a section's lines
 * for the first matching "key=" line, and integer() parses that text.
 */
#include "SetupIni.h"

#include <QFile>

#include <algorithm>
#include <climits>

namespace kvdsetup {

SetupIni SetupIni::load(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Bytes after maxBytes are never read, so a longer file is parsed only up to that point.
    return fromText(QString::fromUtf8(file.read(maxBytes)));
}

SetupIni SetupIni::fromText(const QString& text) {
    SetupIni ini;
    Section* current = nullptr;
    bool repeated = false;
    // Trimming also removes a "\r" from CRLF line ends. Lines before the first section header are
    // dropped because current is still null.
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toString();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // For "[Req]", close is 4, so mid(1, 3) gives "Req". A header without "]" takes the
            // rest of the line as its name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
            // A section written again later adds nothing: the first one is the section.
            repeated = ini.sections_.contains(name);
            // Setting current to null while repeated is true drops every line of the repeated
            // section.
            current = repeated ? nullptr : &ini.sections_[name];
            continue;
        }
        if (current == nullptr || repeated || line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        current->lines << line;
    }
    return ini;
}

const SetupIni::Section* SetupIni::find(const QString& section) const {
    const auto it = sections_.constFind(section.toLower());
    return it == sections_.constEnd() ? nullptr : &it.value();
}

bool SetupIni::hasSection(const QString& section) const {
    return find(section) != nullptr;
}

QStringList SetupIni::sectionLines(const QString& section) const {
    const Section* s = find(section);
    return s ? s->lines : QStringList();
}

QString stripEnclosingQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString SetupIni::text(const QString& section, const QString& key, const QString& fallback) const {
    const Section* s = find(section);
    if (s == nullptr)
        return fallback;
    for (const QString& line : s->lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Lines without "=" are skipped, and the first line whose name matches without regard to
        // case wins.
        if (QStringView(line).left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = stripEnclosingQuotes(line.mid(eq + 1).trimmed());
        // Keeps at most kValueBuffer - 1 = 399 characters.
        value.truncate(kValueBuffer - 1);
        return value;
    }
    return fallback;
}

int SetupIni::integer(const QString& section, const QString& key, int fallback) const {
    const QString value = text(section, key);
    if (value.isEmpty())
        return fallback;
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+')))
        negative = value[i++] == QLatin1Char('-');
    qint64 n = 0;
    // The check below 128 limits parsing to ASCII digits, since isDigit also accepts digits of
    // other scripts.
    for (; i < value.size() && value[i].isDigit() && value[i].unicode() < 128; ++i) {
        n = n * 10 + (value[i].unicode() - '0');
        // The clamp stops at INT_MAX + 1 so that "-2147483648" still becomes INT_MIN, while
        // "99999999999" ends up as INT_MAX.
        if (n > INT_MAX)
            n = qint64(INT_MAX) + 1; // clamp, keeps the sign's range
    }
    n = negative ? -n : n;
    return int(std::clamp<qint64>(n, INT_MIN, INT_MAX));
}

} // namespace kvdsetup
