// The compare windows and the printout of the differences.
#include "ReportsTestSupport.h"
#include "reports/ComparePrinter.h"
#include "reports/ui/ExchangeDialogs.h"
#include "resources/StringIds.h"

#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>

using namespace kvd;
using kvdtest::q;

namespace {

// Looks strings up through the ResourceLibrary singleton, so the expectations follow the resource
// tables and not literal text.
QString res(int id) {
    return ResourceLibrary::instance().string(id);
}

// `count` differences in mode 0, the first half in one group, the rest in another.
std::vector<DiffGroup> differences(int count) {
    // Both groups always exist, even for a count of 0 or 1. With 41, count / 2 is 20, so
    // differences 0 to 19 go to Group A and 20 to 40 to Group B; difference n gets the label "P-n
    // Description n", factory "fn" and edit "en".
    std::vector<DiffGroup> diffs(2);
    diffs[0].name = "Group A";
    diffs[1].name = "Group B";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        diffs[i < count / 2 ? 0 : 1].items.push_back(
            {"P-" + n + " Description " + n, "f" + n, "e" + n, "", "", false});
    }
    return diffs;
}

class CompareWindowTest : public kvdtest::ReportsTest {
protected:
    // Returns the first Text item whose text matches exactly, or nullptr. Line items are skipped,
    // so a search never lands on a rule.
    static const CompareItem* find(const std::vector<CompareItem>& items, const QString& text) {
        auto it = std::find_if(items.begin(), items.end(), [&](const CompareItem& i) {
            return i.kind == CompareItem::Text && i.text == text;
        });
        return it == items.end() ? nullptr : &*it;
    }
    // Counts the page objects in the raw PDF bytes, or returns -1 when the file cannot be opened.
    // Latin-1 maps every byte to one character, so binary streams survive the conversion. The
    // trailing \b keeps "/Pages" out of the count.
    static int pdfPages(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QString bytes = QString::fromLatin1(f.readAll());
        return static_cast<int>(
            bytes.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
    }
    // A fresh scratch folder for each test, holding the PDF and saved text files.
    QTemporaryDir dir;
};

// 41 rows at 40 per page need two pages, with one row on the second.
TEST_F(CompareWindowTest, FortyOneDifferencesPrintOnTwoPages) {
    const ComparePrinter printer(differences(41), CompareMode::FactoryEdit);
    EXPECT_EQ(printer.pageCount(), 2);
    const QSize area(4000, 6000);
    // L is the width between the 100-unit margins on each side, where the rule runs from 100 to
    // width - 100. With a width of 4000, L is 3800.
    const int L = area.width() - 200;

    const auto first = printer.layoutPage(1, area);
    const auto second = printer.layoutPage(2, area);
    // Each difference puts three Row-font texts on a page: description, first value and second
    // value. The page footer is excluded by its prefix.
    auto rowsOn = [](const std::vector<CompareItem>& items) {
        return std::count_if(items.begin(), items.end(), [](const CompareItem& i) {
            return i.kind == CompareItem::Text && i.font == CompareItem::Row &&
                   !i.text.startsWith(res(ids::PrintPage));
        });
    };
    EXPECT_EQ(rowsOn(first), 40 * 3);
    EXPECT_EQ(rowsOn(second), 1 * 3);

    // The last row is alone on page 2, in the first row's place.
    const CompareItem* last = find(second, QStringLiteral("P-40 Description 40"));
    ASSERT_TRUE(last);
    // The row starts 310 down, below the headers at 200 and the rule at 275.
    EXPECT_EQ(last->from, QPoint(160, 310));
    const CompareItem* value = find(second, QStringLiteral("e40"));
    ASSERT_TRUE(value);
    // The second value column here is 10 * 3800 / 11 + 20 = 3454 + 20 = 3474.
    EXPECT_EQ(value->from, QPoint(10 * L / 11 + 20, 310));
    const CompareItem* footer = find(second, res(ids::PrintPage) + u'2');
    ASSERT_TRUE(footer);
    // The footer is placed at 6 * 3800 / 7 + 150 = 3257 + 150 = 3407, and 160 up from the bottom
    // edge, at 5840.
    EXPECT_EQ(footer->from, QPoint(6 * L / 7 + 150, area.height() - 160));
    // Row 40 of page 1 sits 39 steps below the first.
    const CompareItem* fortieth = find(first, QStringLiteral("f39"));
    ASSERT_TRUE(fortieth);
    // Rows step by 75, so the 40th row is at 310 + 39 * 75 = 3235. Its factory value is at 7 *
    // 3800 / 10 + 130 = 2790.
    EXPECT_EQ(fortieth->from, QPoint(7 * L / 10 + 130, 310 + 39 * 75));

    // Every page: title, headers of the mode, the rule under them.
    for (const auto& page : {first, second}) {
        const CompareItem* title = find(page, res(ids::PrintTitleDefault));
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->centred);
        // The centred title is anchored at the middle of the printable width, 3800 / 2 + 150 =
        // 2050.
        EXPECT_EQ(title->from, QPoint(L / 2 + 150, 60));
        EXPECT_EQ(title->font, CompareItem::Title);
        ASSERT_TRUE(find(page, res(ids::ColumnFactory)));
        EXPECT_EQ(find(page, res(ids::ColumnFactory))->from, QPoint(7 * L / 10 + 150, 200));
        ASSERT_TRUE(find(page, res(ids::ColumnEdit)));
        EXPECT_EQ(find(page, res(ids::ColumnEdit))->from, QPoint(10 * L / 11 + 80, 200));
        EXPECT_EQ(find(page, res(ids::ColumnDescription))->from, QPoint(500, 200));
        EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](const CompareItem& i) {
            return i.kind == CompareItem::Line && i.from == QPoint(100, 275) &&
                   i.to == QPoint(area.width() - 100, 275);
        }));
    }

    // On paper: two pages, and no page for no difference.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath(QStringLiteral("diff.pdf"));
    pdf.setOutputFileName(path);
    ASSERT_TRUE(printer.print(pdf));
    EXPECT_EQ(pdfPages(path), 2);

    QPrinter none(QPrinter::HighResolution);
    none.setOutputFormat(QPrinter::PdfFormat);
    const QString nonePath = dir.filePath(QStringLiteral("none.pdf"));
    none.setOutputFileName(nonePath);
    // With no differences there are no pages, yet print still reports success. The bound of at
    // most 0 accepts both an unwritten file (-1) and a file with no page.
    const ComparePrinter empty({}, CompareMode::FactoryEdit);
    EXPECT_EQ(empty.pageCount(), 0);
    EXPECT_TRUE(empty.print(none));
    EXPECT_LE(pdfPages(nonePath), 0);
}

// When offline, only FactoryEdit can be chosen and it is the default. Online, EditRead is
// preselected. The export format is 0 until the CSV button is checked, and then 1.
TEST_F(CompareWindowTest, SelectionDialogOffersTheReadModesOnlyOnline) {
    for (bool connected : {true, false}) {
        CompareSelectDialog dialog(connected);
        EXPECT_EQ(dialog.mode(), connected ? CompareMode::EditRead : CompareMode::FactoryEdit);
        EXPECT_TRUE(dialog.modeButton(CompareMode::FactoryEdit)->isEnabled());
        EXPECT_EQ(dialog.modeButton(CompareMode::FactoryRead)->isEnabled(), connected);
        EXPECT_EQ(dialog.modeButton(CompareMode::EditRead)->isEnabled(), connected);
    }
    ExportFormatDialog format;
    EXPECT_EQ(format.format(), 0);
    format.csvButton()->setChecked(true);
    EXPECT_EQ(format.format(), 1);
}

TEST_F(CompareWindowTest, EveryComparisonFillsTheWindowAndTheListAnew) {
    CompareWindow window;
    window.resize(600, 300);
    // programList holds an earlier comparison, so the size check below shows that initialise
    // replaces it rather than appending to it.
    std::vector<DiffGroup> programList = differences(3); // the last comparison's, to be replaced
    auto& items = groups();
    // Only the edit change counts in FactoryEdit mode. The read value in group 14 is ignored
    // there, which leaves exactly one row.
    items[0].items[0].editValue = "changed";
    items[14].items[1].readValue = "from the drive";

    window.initialise(CompareMode::FactoryEdit, items, programList);
    QTableWidget* list = window.list();
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), res(ids::ColumnFactory));
    EXPECT_EQ(list->horizontalHeaderItem(3)->text(), res(ids::ColumnEdit));
    // These widths match compareColumnWidths(500) for the code, factory and edit columns.
    EXPECT_EQ(list->columnWidth(0), 50);
    EXPECT_EQ(list->columnWidth(2), 70);
    EXPECT_EQ(list->columnWidth(3), 85);
    ASSERT_EQ(list->rowCount(), 1);
    // Column 0 holds the code part of the label, as itemCode extracts it.
    EXPECT_EQ(list->item(0, 0)->text(), q(std::string(itemCode(items[0].items[0]))));
    EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("changed"));
    ASSERT_EQ(programList.size(), 1u);
    EXPECT_EQ(programList[0].name, items[0].name);

    window.initialise(CompareMode::EditRead, items, programList);
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), res(ids::ColumnEdit));
    EXPECT_EQ(list->horizontalHeaderItem(3)->text(), res(ids::ColumnRead));
    // Nothing was read: every parameter differs from its empty read value.
    EXPECT_EQ(list->rowCount(), rowsOf(allGroups()) - static_cast<int>(items.size()));
    EXPECT_EQ(window.mode(), CompareMode::EditRead);

    const QString saved = dir.filePath(QStringLiteral("diff.qf7"));
    // The saved file must equal compareText of the refreshed difference list, byte for byte.
    ASSERT_TRUE(window.saveTo(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), compareText(programList, CompareMode::EditRead));
}

} // namespace
