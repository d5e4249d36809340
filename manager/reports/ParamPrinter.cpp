/*
 * Lays out and prints the parameter list. The constructor copies every group and item into `rows_`
 * (a group row, then one row per item) and fixes the date and time texts. `layoutPage` turns one
 * page's share of those rows into `PrintItem`s in 0.1 mm units, adding the header on page 1 and
 * the footer on each page. `paintPage` scales a painter to those units and draws the items with
 * the three fonts from `font`. `print` repeats `paintPage` over a page range, sized by
 * `printPageSize`. The page split comes from `pageCountFor`, `firstRowOfPage` and `rowsOfPage`,
 * which share `kFirstPageRows` and `kPageRows`.
 */
#include "reports/ParamPrinter.h"

#include "core/ResourceLibrary.h"
#include "params/ProjectParams.h"
#include "resources/StringIds.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kvd {

namespace {

// First-page header.
constexpr int kHeaderRuleY = 200;
constexpr int kTitleY = 120;
constexpr int kTitleUnitsPerByte = 20;
constexpr int kDepartmentX = 50;
constexpr int kSignatureY = 280;

// Rows and column headings, first page and further pages.
constexpr int kFirstRowsTop = 550;
constexpr int kRowsTop = 300;
constexpr int kFirstHeadingsBase = 400;
constexpr int kHeadingsBase = 150;
constexpr int kHeadingRaise = 70;
constexpr int kFirstPageLines = 40;
constexpr int kPageLines = 42;
constexpr int kPitchMargin = 50;
constexpr int kLeftX = 50;
constexpr int kItemX = 100;

// Footer: below the last row of either kind of page on A4 and Letter paper.
constexpr int kFooterRuleFromBottom = 200;
constexpr int kFooterTextFromBottom = 180;

// Rules 0.3 mm wide, visible on any printer resolution.
constexpr int kRuleWidth = 3;
// Space kept free between a row's columns.
constexpr int kColumnGap = 20;

// Zero-pads to two digits, so 5 gives "05"; a value above 99 keeps all its digits.
QString twoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0'));
}

// The date string carries a field for the year in some resource libraries and none in others;
// either way the year is printed once, before month and day.
QString makeDateText(const QDate& date) {
    const QString pattern = resText(ids::PrintDate);
    // The year is zero-padded to four digits, so a three-digit year gains a leading zero.
    const QString year = QString::number(date.year()).rightJustified(4, u'0');
    const QString monthDay = twoDigits(date.month()) + u'-' + twoDigits(date.day());
    // A pattern with a printf field takes the year through formatPrintf, and month and day follow
    // the whole result; a plain pattern gets year, dash, month and day appended.
    if (pattern.contains(u'%'))
        return formatPrintf(pattern, {year}) + monthDay;
    return pattern + year + u'-' + monthDay;
}

// Hours, minutes and seconds are each padded to two digits and appended to the resource prefix.
QString makeTimeText(const QTime& time) {
    return resText(ids::PrintTime) + twoDigits(time.hour()) + u':' + twoDigits(time.minute()) +
           u':' + twoDigits(time.second());
}

// A text item stores its position in both points; only `from` places it.
PrintItem text(PrintFont font, int x, int y, const QString& s, int width = 0) {
    return {PrintItem::Text, font, QPoint(x, y), QPoint(x, y), s, width};
}

// A horizontal rule at height y; the font field is carried but not used for lines.
PrintItem line(int x1, int y, int x2) {
    return {PrintItem::Line, PrintFont::Body, QPoint(x1, y), QPoint(x2, y), QString(), 0};
}

} // namespace

PrintTexts PrintTexts::initial() {
    return {resText(ids::PrintTitleDefault), QString(), QString()};
}

// Counts code points from toUcs4, so a character outside the BMP (two QChars) adds 2, not 4; "AB"
// followed by two CJK characters gives 2 + 2 + 2 = 6.
int printByteLength(const QString& text) {
    int bytes = 0;
    for (const char32_t c : text.toUcs4())
        bytes += c < 0x80 ? 1 : 2;
    return bytes;
}

// The department is not checked. Eleven CJK characters (22 bytes) are refused, ten (20 bytes)
// pass. The default title is exempt only while it equals the current resource text.
int checkPrintTexts(const PrintTexts& texts) {
    // The program's own default title is longer than the limit; it is taken as it is.
    const bool defaultTitle = texts.title == PrintTexts::initial().title;
    if ((!defaultTitle && printByteLength(texts.title) > kPrintTextLimit) ||
        printByteLength(texts.name) > kPrintTextLimit)
        return ids::PrintTitleTooLong;
    return 0;
}

// Every group of the document is copied, whatever the list shows; group rows leave both values
// empty.
ParamPrinter::ParamPrinter(const ProjectParams& doc, PrintTexts texts, const QDateTime& when)
    : texts_(std::move(texts)), dateText_(makeDateText(when.date())),
      timeText_(makeTimeText(when.time())) {
    for (const ParamGroup& group : doc.groups()) {
        rows_.push_back({true, QString::fromStdString(group.name), {}, {}});
        for (const ParamItem& item : group.items)
            rows_.push_back({false, QString::fromStdString(item.label),
                             QString::fromStdString(item.factoryValue),
                             QString::fromStdString(item.editValue)});
    }
}

// Zero rows still give one page. 66 rows give 1 + (36 + 34) / 35 = 3 pages: 30, 35 and 1 rows.
int ParamPrinter::pageCountFor(int rows) {
    if (rows <= kFirstPageRows)
        return 1;
    return 1 + (rows - kFirstPageRows + kPageRows - 1) / kPageRows;
}

// Page 3 starts at row 30 + 35 = 65; any page number below 1 is treated as the first.
int ParamPrinter::firstRowOfPage(int page) {
    return page <= 1 ? 0 : kFirstPageRows + (page - 2) * kPageRows;
}

int ParamPrinter::rowsOfPage(int page) {
    return page <= 1 ? kFirstPageRows : kPageRows;
}

std::vector<PrintItem> ParamPrinter::layoutPage(int page, QSize pageSize) const {
    std::vector<PrintItem> items;
    // A page outside 1..pageCount() yields no items, not even a footer.
    if (page < 1 || page > pageCount())
        return items;
    const int w = pageSize.width();
    const int h = pageSize.height();
    const bool first = page == 1;

    if (first) {
        items.push_back(line(0, kHeaderRuleY, w));
        // The title is centred on an estimated 20 units per byte: on a page 2100 wide, a 12-byte
        // title starts at (2100 - 240) / 2 = 930.
        const int titleX = (w - kTitleUnitsPerByte * printByteLength(texts_.title)) / 2;
        items.push_back(text(PrintFont::Title, titleX, kTitleY, texts_.title));
        items.push_back(text(PrintFont::Heading, kDepartmentX, kSignatureY,
                             resText(ids::PrintDepartment) + texts_.department));
        items.push_back(text(PrintFont::Heading, w / 5 * 3, kSignatureY,
                             resText(ids::PrintName) + texts_.name));
    }

    // On A4 (height 2970) the pitch is 2920 / 40 = 73 on page 1 and 2920 / 42 = 69 after it. The
    // last of 30 rows then sits at 550 + 29 × 73 = 2667, above the footer rule at 2770.
    const int pitch = (h - kPitchMargin) / (first ? kFirstPageLines : kPageLines);
    const int top = first ? kFirstRowsTop : kRowsTop;
    const int base = first ? kFirstHeadingsBase : kHeadingsBase;
    // The rule under the headings lies one pitch below `base`, and the heading text sits 70 above
    // it: on A4's first page, the rule is at 473 and the text at 403.
    items.push_back(line(0, base + pitch, w));
    const int headingY = pitch + base - kHeadingRaise;
    items.push_back(text(PrintFont::Heading, kLeftX, headingY, resText(ids::ColumnDescription)));
    items.push_back(
        text(PrintFont::Heading, w / 10 * 6 + 25, headingY, resText(ids::ColumnFactory)));
    items.push_back(text(PrintFont::Heading, w / 20 * 16, headingY, resText(ids::ColumnCurrent)));

    // Integer division comes before multiplication; at width 2100 the factory column starts at
    // 1470 and the edit column at 1805.
    const int factoryX = w / 10 * 7;
    const int editX = w / 20 * 17 + 20;
    const int firstRow = firstRowOfPage(page);
    // The last page may hold fewer rows than its capacity.
    const int lastRow = std::min(rowCount(), firstRow + rowsOfPage(page));
    for (int r = firstRow; r < lastRow; ++r) {
        const Row& row = rows_[static_cast<std::size_t>(r)];
        const int y = top + (r - firstRow) * pitch;
        if (row.isGroup) {
            items.push_back(text(PrintFont::Body, kLeftX, y, u'[' + row.label + u']'));
        } else {
            // Each text is limited to its column less the gap: on A4, 1350 for the description,
            // 315 for the factory value and 295 for the edit value.
            items.push_back(
                text(PrintFont::Body, kItemX, y, row.label, factoryX - kColumnGap - kItemX));
            items.push_back(text(PrintFont::Body, factoryX, y, row.factoryValue,
                                 editX - kColumnGap - factoryX));
            items.push_back(text(PrintFont::Body, editX, y, row.editValue, w - editX));
        }
    }

    // The footer is placed from the page's bottom, independent of how many rows the page holds.
    const int footerY = h - kFooterTextFromBottom;
    items.push_back(line(0, h - kFooterRuleFromBottom, w));
    items.push_back(text(PrintFont::Body, kLeftX, footerY, dateText_));
    items.push_back(text(PrintFont::Body, w / 10 * 3, footerY, timeText_));
    items.push_back(text(PrintFont::Body, w / 10 * 6 + 25, footerY,
                         resText(ids::PrintPage) + QString::number(page)));
    items.push_back(text(PrintFont::Body, w / 20 * 16, footerY, resText(ids::AppName)));
    return items;
}

QFont ParamPrinter::font(PrintFont which) {
    struct Face {
        const char* family;
        QFont::StyleHint hint;
        int height;
        int width;
        QFont::Weight weight;
    };
    static const Face faces[] = {
        {"Courier New", QFont::TypeWriter, 48, 39, QFont::Bold},
        {"Arial", QFont::SansSerif, 36, 20, QFont::Medium},
        {"Courier New", QFont::TypeWriter, 30, 16, QFont::Normal},
    };
    // The table is indexed by the enum's order Title, Heading, Body, so that order and the rows
    // must match.
    const Face& s = faces[static_cast<int>(which)];
    QFont f(QString::fromLatin1(s.family));
    f.setStyleHint(s.hint);
    f.setWeight(s.weight);
    // The heights are cell heights (ascent and descent), the widths average character widths;
    // scale the font until its metrics match, whatever family stands in for the named one.
    constexpr int probe = 100;
    // Example: if Body's probe at 100 px measures 115 high, its pixel size becomes lround(3000 /
    // 115) = 26.
    f.setPixelSize(probe);
    const QFontMetricsF probeMetrics(f);
    if (probeMetrics.height() > 0)
        f.setPixelSize(
            std::max(1, static_cast<int>(std::lround(s.height * probe / probeMetrics.height()))));
    const qreal average = QFontMetricsF(f).averageCharWidth();
    if (average > 0) {
        // If the average width at that size is 14, the stretch is lround(1600 / 14) = 114; the
        // clamp keeps it in the range QFont accepts.
        const int stretch = static_cast<int>(std::lround(100.0 * s.width / average));
        f.setStretch(std::clamp(stretch, 1, 4000));
    }
    return f;
}

void ParamPrinter::paintPage(QPainter& painter, int page, QSize pageSize) const {
    // Saving and restoring leaves the caller's transform, pen and font as they were.
    painter.save();
    const QPaintDevice* device = painter.device();
    // Device pixels per 0.1 mm.
    painter.scale(device->logicalDpiX() / 254.0, device->logicalDpiY() / 254.0);
    painter.setPen(QPen(Qt::black, kRuleWidth));
    // The fonts are built once per page, in the same enum order that `item.font` indexes.
    const QFont fonts[] = {font(PrintFont::Title), font(PrintFont::Heading), font(PrintFont::Body)};
    for (const PrintItem& item : layoutPage(page, pageSize)) {
        if (item.kind == PrintItem::Line) {
            painter.drawLine(item.from, item.to);
            continue;
        }
        const QFont& f = fonts[static_cast<int>(item.font)];
        painter.setFont(f);
        const QString shown =
            item.width > 0 ? QFontMetricsF(f).elidedText(item.text, Qt::ElideRight, item.width)
                           : item.text;
        // A cell twice the page width, with TextDontClip, keeps each text on one line, never
        // wrapped or clipped; AlignTop makes `from` the cell's top-left corner.
        const QRectF cell(item.from, QSizeF(pageSize.width() * 2, pageSize.height()));
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         shown);
    }
    painter.restore();
}

bool ParamPrinter::print(QPagedPaintDevice& device, int fromPage, int toPage) const {
    // A `toPage` of 0 or beyond the end means the last page, and a `fromPage` below 1 means page
    // 1. If `first` exceeds `last`, nothing is painted but the painter still begins and ends.
    const int last = toPage <= 0 ? pageCount() : std::min(toPage, pageCount());
    const int first = std::max(1, fromPage);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QSize size = printPageSize(device);
    for (int page = first; page <= last; ++page) {
        // Every page after the first needs a new device page before it is painted.
        if (page > first && !device.newPage())
            return false;
        paintPage(painter, page, size);
    }
    return painter.end();
}

QSize printPageSize(const QPagedPaintDevice& device) {
    // A4 paper of 210 × 297 mm gives 2100 × 2970.
    const QSizeF mm = device.pageLayout().fullRect(QPageLayout::Millimeter).size();
    return {static_cast<int>(std::lround(mm.width() * 10)),
            static_cast<int>(std::lround(mm.height() * 10))};
}

} // namespace kvd
