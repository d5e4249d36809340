/*
 * Renders a table's rows either as column-aligned plain text or as CSV. Title rows stand alone on
 * their own line in the text form and are left out of the CSV form.
 */
#include "cli/Table.h"

#include <algorithm>

namespace kvd::cli {

// Column widths come only from non-title rows, so a long title never widens a column. Rows may
// differ in length, and widths grows to the longest one: rows ["a","bbb"] and ["cc"] give widths 2
// and 3.
QString Table::text() const {
    std::vector<qsizetype> widths;
    for (const Row& r : rows_) {
        if (r.title)
            continue;
        if (widths.size() < static_cast<std::size_t>(r.cells.size()))
            widths.resize(static_cast<std::size_t>(r.cells.size()), 0);
        for (qsizetype i = 0; i < r.cells.size(); ++i)
            widths[static_cast<std::size_t>(i)] =
                std::max(widths[static_cast<std::size_t>(i)], r.cells[i].size());
    }
    QString out;
    for (const Row& r : rows_) {
        if (r.title) {
            out += r.cells.value(0) + u'\n';
            continue;
        }
        QString line;
        for (qsizetype i = 0; i < r.cells.size(); ++i) {
            // Each cell but the last is padded to its column's width and then followed by two
            // spaces, so "a" in a width-2 column becomes "a   ".
            if (i + 1 < r.cells.size())
                line += r.cells[i].leftJustified(widths[static_cast<std::size_t>(i)]) +
                        QStringLiteral("  ");
            else
                line += r.cells[i];
        }
        // A last cell left empty leaves only padding behind.
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

QString Table::csv() const {
    QString out;
    for (const Row& r : rows_) {
        if (r.title)
            continue;
        QStringList cells;
        // The cell is taken by value, so quoting it leaves the row unchanged. A quoted cell has
        // its quotes doubled: a"b becomes "a""b".
        for (QString cell : r.cells) {
            if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
                cell.contains(u'\r')) {
                cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                cell = u'"' + cell + u'"';
            }
            cells.append(cell);
        }
        out += cells.join(u',') + u'\n';
    }
    return out;
}

} // namespace kvd::cli
