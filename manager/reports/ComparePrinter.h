// The printout of the compare result: 40 rows a page, a title and the column headers on every
// page and "Page:" with the page number at the foot. Positions are in the printer's device
// units, measured from the top-left corner of the printable area; the layout is computed
// without a device so it can be checked on its own.
#pragma once

#include "reports/Compare.h"

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace kvd {

struct CompareItem {
    enum Kind { Text, Line };
    enum Font { Title, Heading, Row };
    Kind kind = Text;
    Font font = Row;
    bool centred = false; // the text is centred on `from.x()`, else it starts there
    QPoint from;          // a text: the top of its cell
    QPoint to;
    QString text;
    bool operator==(const CompareItem&) const = default;
};

class ComparePrinter {
public:
    static constexpr int kRowsPerPage = 40;

    ComparePrinter(const std::vector<DiffGroup>& diffs, CompareMode mode);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // No difference: no page.
    int pageCount() const { return (rowCount() + kRowsPerPage - 1) / kRowsPerPage; }

    // Page `page` (from 1) on a printable area of `printable` device units.
    std::vector<CompareItem> layoutPage(int page, QSize printable) const;
    // Tahoma at the heights the layout is made for (90 bold, 70 bold, 70), in device units.
    static QFont font(CompareItem::Font which);

    void paintPage(QPainter& painter, int page, QSize printable) const;
    // Prints every page on `device`; with no difference nothing is painted and the job holds
    // no page. False when painting cannot begin.
    bool print(QPagedPaintDevice& device) const;

private:
    struct Row {
        QString label; // code without leading blanks, a blank, the description
        QString first;
        QString second;
    };
    std::vector<Row> rows_;
    int firstHeader_;
    int secondHeader_;
};

} // namespace kvd
