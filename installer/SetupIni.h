// Reading Setup.inf the way the installer's configuration is meant to be read: sections and
// keys found without regard to case, the first of repeated sections and keys wins, values
// trimmed and freed of one pair of enclosing quotes, and a bounded value buffer.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kvdsetup {

class SetupIni {
public:
    // A text value keeps at most this many characters (a buffer of 400 with its terminator).
    static constexpr int kValueBuffer = 400;

    SetupIni() = default;
    // Reads `path`; a file that is missing or cannot be read gives an empty configuration.
    // At most `maxBytes` are read, so a damaged file of any size cannot exhaust memory.
    static SetupIni load(const QString& path, qint64 maxBytes = 16 << 20);
    static SetupIni fromText(const QString& text);

    // The value of `key` in `section`, or `fallback` when the key is missing.
    QString text(const QString& section, const QString& key, const QString& fallback = {}) const;
    // The value as a number, as far as it reads as one ("12abc" is 12, "abc" is 0); `fallback`
    // when the key is missing or its value empty.
    int integer(const QString& section, const QString& key, int fallback) const;
    // The lines of `section` (trimmed, without blank lines and ";" comments), in file order;
    // empty when the section is missing.
    QStringList sectionLines(const QString& section) const;
    bool hasSection(const QString& section) const;

private:
    struct Section {
        QStringList lines;
    };
    const Section* find(const QString& section) const;
    QHash<QString, Section> sections_; // keyed by the lower-cased name
};

// `value` without one pair of enclosing double or single quotes.
QString stripEnclosingQuotes(const QString& value);

} // namespace kvdsetup
