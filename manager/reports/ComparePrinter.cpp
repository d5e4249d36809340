/*
 * Turns the compare result into printed pages. The constructor flattens the difference groups once
 * into rows of label and two values. layoutPage places the title, the headings, a rule, up to
 * kRowsPerPage rows and the page footer, using only the printable size, so it needs no device.
 * paintPage turns each item into painter calls, measuring text against the painter's device to
 * centre it and to move it down onto its baseline. print opens one painter on the paged device and
 * starts a new page before each page after the first.
 */
#include "reports/ComparePrinter.h"

#include "core/ResourceLibrary.h"
#include "resources/StringIds.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

namespace kvd {

ComparePrinter::ComparePrinter(const std::vector<DiffGroup>& diffs, CompareMode mode) {
    const auto headers = compareHeaderIds(mode);
    // Only entries 2 and 3 of the mode's header ids are kept, for the two value columns; the
    // description heading comes from a fixed id in layoutPage.
    firstHeader_ = headers[2];
    secondHeader_ = headers[3];
    for (const CompareRow& r : compareRows(diffs, mode)) {
        const QString code = QString::fromStdString(r.code);
        qsizetype blanks = 0;
        // Leading blanks are stripped from the code before the description is joined on, so "
        // P01" with "Speed" gives the label "P01 Speed".
        while (blanks < code.size() && code.at(blanks) == u' ')
            ++blanks;
        rows_.push_back({code.mid(blanks) + u' ' + QString::fromStdString(r.description),
                         QString::fromStdString(r.first), QString::fromStdString(r.second)});
    }
}

std::vector<CompareItem> ComparePrinter::layoutPage(int page, QSize printable) const {
    std::vector<CompareItem> items;
    if (page < 1 || page > pageCount())
        return items;
    // L is the width less 100 units on each side; the columns sit at fractions of it. With a width
    // of 4800, L is 4600, the first value heading is centred at 3220 + 150 = 3370, and the second
    // at 46000 / 11 = 4181 (integer division) + 80 = 4261.
    const int L = printable.width() - 200;
    auto text = [&](CompareItem::Font font, bool centred, int x, int y, const QString& t) {
        CompareItem i;
        i.font = font;
        i.centred = centred;
        i.from = QPoint(x, y);
        i.text = t;
        items.push_back(i);
    };
    text(CompareItem::Title, true, L / 2 + 150, 60, resText(ids::PrintTitleDefault));
    text(CompareItem::Heading, true, 500, 200, resText(ids::ColumnDescription));
    text(CompareItem::Heading, true, 7 * L / 10 + 150, 200, resText(firstHeader_));
    text(CompareItem::Heading, true, 10 * L / 11 + 80, 200, resText(secondHeader_));
    CompareItem line;
    line.kind = CompareItem::Line;
    line.from = QPoint(100, 275);
    line.to = QPoint(printable.width() - 100, 275);
    items.push_back(line);

    const int first = (page - 1) * kRowsPerPage;
    // The last page takes whatever rows are left: with 85 rows, page 3 holds rows 80 to 84.
    const int last = std::min(rowCount(), first + kRowsPerPage);
    for (int r = first; r < last; ++r) {
        // Rows are 75 units apart below the rule at 275, so the 40th row on a page starts at 310 +
        // 39 * 75 = 3235.
        const int y = 310 + (r - first) * 75;
        text(CompareItem::Row, false, 160, y, rows_[r].label);
        text(CompareItem::Row, false, 7 * L / 10 + 130, y, rows_[r].first);
        text(CompareItem::Row, false, 10 * L / 11 + 20, y, rows_[r].second);
    }
    text(CompareItem::Row, false, 6 * L / 7 + 150, printable.height() - 160,
         resText(ids::PrintPage) + QString::number(page));
    return items;
}

QFont ComparePrinter::font(CompareItem::Font which) {
    QFont f(QStringLiteral("Tahoma"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(which == CompareItem::Title ? 90 : 70);
    f.setBold(which != CompareItem::Row);
    return f;
}

void ComparePrinter::paintPage(QPainter& painter, int page, QSize printable) const {
    for (const CompareItem& item : layoutPage(page, printable)) {
        if (item.kind == CompareItem::Line) {
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(item.from, item.to);
            continue;
        }
        const QFont f = font(item.font);
        painter.setFont(f);
        // Metrics are taken for the painter's device so that widths and ascent are in the same
        // device units as the layout.
        const QFontMetrics metrics(f, painter.device());
        int x = item.from.x();
        if (item.centred)
            x -= metrics.horizontalAdvance(item.text) / 2;
        // The item's y is the top of its cell, and drawText expects a baseline, so the ascent is
        // added.
        painter.drawText(QPoint(x, item.from.y() + metrics.ascent()), item.text);
    }
}

bool ComparePrinter::print(QPagedPaintDevice& device) const {
    // With no rows the painter is never begun, so the device receives no page and the call still
    // counts as a success.
    if (pageCount() == 0)
        return true;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QSize printable(device.width(), device.height());
    for (int page = 1; page <= pageCount(); ++page) {
        // A new page is started only between pages, so the job never ends with an empty page.
        if (page > 1)
            device.newPage();
        paintPage(painter, page, printable);
    }
    painter.end();
    return true;
}

} // namespace kvd
