/*
 * Tests the parameter list view. The tests cover which groups are listed for a parameter set and a
 * tree selection, how tree item data becomes a selection, column titles and widths across fonts
 * and window widths, mapping between rows and items, edit requests on double click, green current
 * values for modified items, and the change signals a refresh sends. ReportsTest supplies the
 * document, the shared state, the host and the prompter. ParamListTest builds a CQ770View over
 * them, and each test changes `state` and then calls fill, initialUpdate, applyParameterSet or
 * showGroupSelection before reading the view's ParamTableModel. In the cases below a selection of
 * -1 means all groups, and with fullParameterSet false only group 14 is listed.
 */
#include "ReportsTestSupport.h"
#include "reports/ParamTableModel.h"
#include "reports/ui/CQ770View.h"
#include "reports/ui/ReportDialogs.h"
#include "resources/StringIds.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>

#include <optional>

using namespace kvd;
using kvdtest::q;

namespace {

using Ref = ParamTableModel::ItemRef;

// Inclusive sequence from..to, and empty when from > to. For example, range(0, 13) gives the
// fourteen groups 0 to 13 that the advanced set lists when nothing narrower is selected.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int g = from; g <= to; ++g)
        v.push_back(g);
    return v;
}

TEST(ListedGroups, FollowSetSelectionAndTheGroupsTheDocumentHas) {
    struct Case {
        bool full;
        int selection;
        int groupCount;
        std::vector<int> expected;
    };
    // Each case is listedGroups(full, selection, groupCount). In basic mode the selection is
    // ignored and 14 appears only if the document has more than 14 groups. In advanced mode with
    // -1, the 15-group and 3-group cases both leave out the last group ({0, 1} for three groups).
    // A selection equal to groupCount lists nothing.
    const Case cases[] = {
        {false, -1, 15, {14}},        // basic: the basic group alone
        {false, 3, 15, {14}},         // ... whatever group the tree selects
        {true, -1, 15, range(0, 13)}, // advanced: every group but the basic one
        {true, 5, 15, {5}},           {true, 14, 15, {14}},
        {true, 15, 15, {}}, // a selection beyond the document lists nothing
        {false, -1, 3, {}}, // a document without the basic group
        {true, -1, 3, {0, 1}},        {true, -1, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listedGroups(c.full, c.selection, c.groupCount), c.expected)
            << c.full << " " << c.selection << " " << c.groupCount;
}

// Tree data 2000 means all groups (-1), and 2002 + 2k means group k. For example, 2028 = 2002 +
// 2×13 gives group 13. Zero, odd values and anything outside 2000 to 2030 give no selection at
// all.
TEST(TreeChoice, ItemDataSelectsAllGroupsOrOneGroup) {
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt},
        {2000, -1},
        {2002, 0},
        {2004, 1},
        {2028, 13},
        {2030, 14},
        {2003, std::nullopt},
        {2032, std::nullopt},
        {1999, std::nullopt},
    };
    for (const auto& [data, selection] : cases)
        EXPECT_EQ(groupSelectionOfTreeData(data), selection) << data;
}

class ParamListTest : public kvdtest::ReportsTest {
protected:
    // The early return keeps the view from being constructed after the base setup has already
    // failed fatally, since the view dereferences `doc`.
    void SetUp() override {
        ReportsTest::SetUp();
        if (HasFatalFailure())
            return;
        view = std::make_unique<CQ770View>(*doc, state, host, prompter);
    }
    ParamTableModel& model() { return view->listModel(); }
    // Display text of one cell, read through the model as a QString, so an empty cell compares
    // equal to QString().
    QString cell(int row, int column) {
        return model().data(model().index(row, column)).toString();
    }
    // Foreground role of one cell. An invalid QVariant means the model sets no colour there.
    QVariant colour(int row, int column) {
        return model().data(model().index(row, column), Qt::ForegroundRole);
    }

    std::unique_ptr<CQ770View> view;
};

// Column 0 has no title and is hidden at zero width. Columns 1 to 3 carry the three visible
// titles.
TEST_F(ParamListTest, ColumnsHaveTheirTitlesAndWidths) {
    const std::pair<int, QString> titles[] = {{0, QString()},
                                              {1, QStringLiteral("Parameter Description")},
                                              {2, QStringLiteral("Factory Setting")},
                                              {3, QStringLiteral("Current Value")}};
    ASSERT_EQ(model().columnCount(), 4);
    for (const auto& [column, title] : titles)
        EXPECT_EQ(model().headerData(column, Qt::Horizontal).toString(), title) << column;
    EXPECT_TRUE(view->isColumnHidden(0));
    EXPECT_EQ(view->columnWidth(0), 0);
}

// The cases imply that widths are given at kReferenceCharWidth and scaled by perChar / reference.
// With reference + 1, 660 becomes 770 and 80 becomes 93.3, rounded to 93, which fits a reference
// width of 6. A perChar of 0 falls back to the reference widths. The description may shrink to its
// minimum (240 at the reference), while a value column's minimum equals its full width.
TEST(ColumnWidths, DocumentedAtTheReferenceFontAndScaledByItsCharacterWidth) {
    const int reference = ParamTableModel::kReferenceCharWidth;
    const struct {
        int perChar;
        int widths[4];
        int descriptionMinimum;
    } cases[] = {
        {reference, {0, 660, 80, 80}, 240},
        {2 * reference, {0, 1320, 160, 160}, 480},
        {reference + 1, {0, 770, 93, 93}, 280}, // rounded to the nearest pixel
        {0, {0, 660, 80, 80}, 240},             // a font without a measure
    };
    for (const auto& c : cases) {
        for (int column = 0; column < ParamTableModel::ColumnCount; ++column) {
            EXPECT_EQ(ParamTableModel::columnWidth(column, c.perChar), c.widths[column])
                << c.perChar << " column " << column;
        }
        EXPECT_EQ(
            ParamTableModel::minimumColumnWidth(ParamTableModel::ColumnDescription, c.perChar),
            c.descriptionMinimum)
            << c.perChar;
        // The value columns never give way.
        for (int column : {ParamTableModel::ColumnFactory, ParamTableModel::ColumnCurrent})
            EXPECT_EQ(ParamTableModel::minimumColumnWidth(column, c.perChar), c.widths[column])
                << c.perChar << " column " << column;
    }
}

// The pixels a column needs to show its title uncut: the text in the header's font and the
// style's margin on either side.
int titleWidth(const CQ770View& view, int column) {
    const QHeaderView* header = view.horizontalHeader();
    const QString title = view.model()->headerData(column, Qt::Horizontal).toString();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return QFontMetrics(header->font()).horizontalAdvance(title) + 2 * margin;
}

// For each font the view's columns are checked after setFont. Every titled column must fit its
// header text. The value columns must also be at least their width scaled by the average character
// width of that same font. Column 0 is skipped because it is hidden and has no title.
TEST_F(ParamListTest, NoColumnTitleIsCutAtAnyFont) {
    const struct {
        const char* family;
        int pointSize;
        bool condensed;
    } cases[] = {
        {"DejaVu Sans", 9, false},       {"DejaVu Sans", 7, false},
        {"DejaVu Sans", 16, false},      {"DejaVu Serif", 12, false},
        {"DejaVu Sans Mono", 10, false}, // every character as wide as the average
        {"DejaVu Sans", 11, true},       // narrow characters
        {"Noto Sans CJK SC", 10, false},
    };
    // A 1600-pixel window leaves room for every column, so no width below is reduced because the
    // window is too narrow.
    view->resize(1600, 400);
    view->show();
    for (const auto& c : cases) {
        QFont font(QString::fromLatin1(c.family), c.pointSize);
        if (c.condensed)
            font.setStretch(QFont::Condensed);
        view->setFont(font);
        // Measured after setFont, so the scale comes from the font the view now uses.
        const int perChar = ParamTableModel::averageCharWidth(view->fontMetrics());
        for (int column = 1; column < ParamTableModel::ColumnCount; ++column) {
            SCOPED_TRACE(testing::Message()
                         << c.family << " " << c.pointSize << "pt"
                         << (c.condensed ? " condensed" : "") << " column " << column);
            EXPECT_GE(view->columnWidth(column), titleWidth(*view, column));
            // The value columns have at least their widths scaled to the font.
            if (column != ParamTableModel::ColumnDescription) {
                EXPECT_GE(view->columnWidth(column), ParamTableModel::columnWidth(column, perChar));
            }
        }
    }
}

// Full widths are measured in a wide window. Narrower windows may only take width from the
// description, which stops at its title width. The value columns keep their widths throughout.
TEST_F(ParamListTest, ANarrowWindowNarrowsTheDescriptionAndKeepsTheValuesInSight) {
    view->initialUpdate();
    view->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    view->resize(1600, 400);
    view->show();
    // Lets the resize and show events reach the view before its column widths are read.
    QApplication::processEvents();
    const int fullDescription = view->columnWidth(1);
    const int fullFactory = view->columnWidth(2);
    const int fullCurrent = view->columnWidth(3);
    // Makes sure the full columns are wider than the 600-pixel window, so that case has to narrow
    // the description.
    ASSERT_GT(fullDescription + fullFactory + fullCurrent, 600);

    const struct {
        int windowWidth;
        bool valuesInSight; // false: too narrow even for the narrowest description
    } cases[] = {{750, true}, {600, true}, {200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        view->resize(c.windowWidth, 400);
        QApplication::processEvents();
        // Guards against a minimum window width quietly replacing the requested width, which would
        // test a different case.
        ASSERT_EQ(view->width(), c.windowWidth);
        EXPECT_EQ(view->columnWidth(2), fullFactory);
        EXPECT_EQ(view->columnWidth(3), fullCurrent);
        EXPECT_LE(view->columnWidth(1), fullDescription);
        EXPECT_GE(view->columnWidth(1), titleWidth(*view, 1));
        // The right edge of the last value column in viewport coordinates. It must be inside the
        // viewport for the values to count as in sight.
        const int rightEdge = view->columnViewportPosition(3) + view->columnWidth(3);
        if (c.valuesInSight) {
            EXPECT_LE(rightEdge, view->viewport()->width());
            EXPECT_LT(view->columnWidth(1), fullDescription);
        } else {
            // The description stops at its minimum; the scroll bar reaches the rest.
            EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
        }
    }

    // Wide again: the description has its full width back.
    view->resize(1600, 400);
    QApplication::processEvents();
    // Narrowing is not remembered: once the window is wide again the description returns to its
    // measured width.
    EXPECT_EQ(view->columnWidth(1), fullDescription);
}

// With all groups listed, each header row shows the group name indented by two spaces and leaves
// the value columns empty. Parameter rows indent the label by four spaces and each value by two.
TEST_F(ParamListTest, AllGroupsListEveryGroupButTheBasicOneWithIndentedTexts) {
    view->initialUpdate();
    ASSERT_EQ(model().groups(), range(0, 13));
    ASSERT_EQ(model().rowCount(), rowsOf(range(0, 13)));

    const ParamItem& first = groups()[0].items[0];
    EXPECT_EQ(cell(0, 1), "  " + q(groups()[0].name));
    EXPECT_EQ(cell(0, 2), QString());
    EXPECT_EQ(cell(0, 3), QString());
    EXPECT_EQ(cell(1, 0), QString());
    EXPECT_EQ(cell(1, 1), "    " + q(first.label));
    EXPECT_EQ(cell(1, 2), "  " + q(first.factoryValue));
    EXPECT_EQ(cell(1, 3), "  " + q(first.editValue));

    // Rows are zero-based, so the row count of groups 0 to 12 is also the row of group 13's
    // header.
    const int header13 = rowsOf(range(0, 12));
    EXPECT_EQ(cell(header13, 1), "  " + q(groups()[13].name));
    const int last = model().rowCount() - 1;
    EXPECT_EQ(cell(last, 1), "    " + q(groups()[13].items.back().label));

    // Initial update selects row 0.
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 0);
}

// One selected group gives its header at row 0 followed by its items, so its last item sits at row
// itemCount(5).
TEST_F(ParamListTest, OneGroupListsItsHeaderAndItsParameters) {
    state.groupSelection = 5;
    view->fill();
    EXPECT_EQ(model().groups(), std::vector<int>{5});
    EXPECT_EQ(model().rowCount(), itemCount(5) + 1);
    EXPECT_EQ(cell(0, 1), "  " + q(groups()[5].name));
    EXPECT_EQ(cell(itemCount(5), 1), "    " + q(groups()[5].items.back().label));
}

// The basic set lists group 14 for every selection, including one that names another group.
TEST_F(ParamListTest, BasicSetListsGroupFWhateverTheTreeSelects) {
    state.fullParameterSet = false;
    for (int selection : {-1, 3, 14}) {
        state.groupSelection = selection;
        view->fill();
        EXPECT_EQ(model().groups(), std::vector<int>{14}) << selection;
        EXPECT_EQ(model().rowCount(), itemCount(14) + 1) << selection;
        EXPECT_EQ(cell(0, 1), "  " + q(groups()[14].name)) << selection;
    }
}

// Switching the set resets the selection to all groups, asks the host to rebuild the tree once and
// selects row 0. Asking for the current set again returns false, leaves the selection at 4,
// rebuilds nothing and does not reset the model.
TEST_F(ParamListTest, ChangingTheSetRebuildsTheTreeAndListsAllGroupsOfTheNewSet) {
    state.fullParameterSet = false;
    view->initialUpdate();

    state.groupSelection = 14; // chosen in the tree while basic
    EXPECT_TRUE(view->applyParameterSet(true));
    EXPECT_TRUE(state.fullParameterSet);
    EXPECT_EQ(state.groupSelection, -1);
    EXPECT_EQ(host.treeRebuilds, 1);
    // Group 14 belongs only to the basic set, so the advanced all-groups list ends at 13.
    EXPECT_EQ(model().groups(), range(0, 13)); // 00 to 13, not F_
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 0);

    // The same choice again changes nothing.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    state.groupSelection = 4;
    EXPECT_FALSE(view->applyParameterSet(true));
    EXPECT_EQ(state.groupSelection, 4);
    EXPECT_EQ(host.treeRebuilds, 1);
    EXPECT_EQ(resets.count(), 0);

    EXPECT_TRUE(view->applyParameterSet(false));
    EXPECT_EQ(model().groups(), std::vector<int>{14});
    EXPECT_EQ(host.treeRebuilds, 2);
}

TEST_F(ParamListTest, ParameterSelectDialogShowsTheCurrentSet) {
    for (bool full : {true, false}) {
        ParameterSelectDialog dialog(full);
        EXPECT_EQ(dialog.fullParameterSet(), full);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Parameter Select"));
    }
}

// showGroupSelection refills, with one model reset, only when the selection differs from the
// state. It returns whether it refilled. A refill clears any selected row, unlike initialUpdate,
// which selects row 0.
TEST_F(ParamListTest, TreeChoiceRefillsOnlyWhenTheSelectionChanges) {
    view->initialUpdate();
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);

    EXPECT_TRUE(view->showGroupSelection(3));
    EXPECT_EQ(state.groupSelection, 3);
    EXPECT_EQ(model().groups(), std::vector<int>{3});
    EXPECT_FALSE(view->showGroupSelection(3)); // the same item twice: no second fill
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());

    view->selectRow(2);
    EXPECT_TRUE(view->showGroupSelection(-1));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model().groups(), range(0, 13));
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
}

// itemAt maps a row to {group, item} and returns nullopt for header rows and for rows outside 0 to
// rowCount-1. rowOf is the inverse, where item -1 names the header and an unlisted group gives -1.
// Group 0 takes rows 0 to n0, so row n0+1 is group 1's header.
TEST_F(ParamListTest, RowsMapToTheirItemsAndBack) {
    view->fill();
    const int n0 = itemCount(0);
    EXPECT_EQ(model().itemAt(0), std::nullopt);
    EXPECT_EQ(model().itemAt(1), (Ref{0, 0}));
    EXPECT_EQ(model().itemAt(n0), (Ref{0, n0 - 1}));
    EXPECT_EQ(model().itemAt(n0 + 1), std::nullopt); // header of group 01
    EXPECT_EQ(model().itemAt(n0 + 2), (Ref{1, 0}));
    EXPECT_EQ(model().itemAt(model().rowCount() - 1), (Ref{13, itemCount(13) - 1}));
    EXPECT_EQ(model().itemAt(model().rowCount()), std::nullopt);
    EXPECT_EQ(model().itemAt(-1), std::nullopt);
    EXPECT_EQ(model().rowOf(1, -1), n0 + 1);
    EXPECT_EQ(model().rowOf(14, 0), -1); // not listed
    for (int r = 0; r < model().rowCount(); ++r) {
        if (const auto ref = model().itemAt(r)) {
            EXPECT_EQ(model().rowOf(ref->group, ref->item), r);
        }
    }

    state.groupSelection = 7;
    view->fill();
    EXPECT_EQ(model().itemAt(0), std::nullopt);
    // With group 7 alone, row 0 is its header and row 3 is its third item, index 2.
    EXPECT_EQ(model().itemAt(3), (Ref{7, 2}));
}

// Double clicks on header rows emit nothing. A parameter row emits editRequested(group, item)
// whatever column is clicked. Row n0+3 is two rows past group 1's header, which is item 1 of group
// 1.
TEST_F(ParamListTest, DoubleClickOnAParameterAsksToEditItHeadersDoNothing) {
    view->fill();
    QSignalSpy edits(view.get(), &CQ770View::editRequested);
    const int n0 = itemCount(0);
    for (int row : {0, n0 + 1}) // row 0 and the header of group 01
        emit view->doubleClicked(model().index(row, 1));
    EXPECT_EQ(edits.count(), 0);

    emit view->doubleClicked(model().index(n0 + 3, 2));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.front(), (QVariantList{1, 1}));

    // Basic set after a change of set (selection -1): the rows are group F_'s.
    view->applyParameterSet(false);
    emit view->doubleClicked(model().index(3, 1));
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.back(), (QVariantList{14, 2}));
}

// The colour is read from the document's mark each time data is asked for, so no refill is needed
// after setModifiedMark. Row n0+1+3 is group 1's header plus three, which is item 2. Only its
// current value column is green.
TEST_F(ParamListTest, CurrentValueOfAModifiedItemIsGreen) {
    view->fill();
    const int n0 = itemCount(0);
    doc->setModifiedMark(1, 2, true);
    const int row = n0 + 1 + 3;
    EXPECT_EQ(colour(row, 3).value<QColor>(), QColor(0, 240, 0));
    EXPECT_FALSE(colour(row, 2).isValid());
    EXPECT_FALSE(colour(row, 1).isValid());
    EXPECT_FALSE(colour(row - 1, 3).isValid());
    EXPECT_FALSE(colour(n0 + 1, 3).isValid()); // header row
    EXPECT_FALSE(colour(3, 3).isValid());      // the same position in group 00

    // In the basic set with all groups selected the rows are F_'s, not group 00's.
    state.fullParameterSet = false;
    state.groupSelection = -1;
    view->fill();
    doc->setModifiedMark(0, 1, true);
    EXPECT_FALSE(colour(2, 3).isValid());
    doc->setModifiedMark(14, 1, true);
    EXPECT_EQ(colour(2, 3).value<QColor>(), QColor(0, 240, 0));
}

// refreshGroup emits a single dataChanged over the group's parameter rows and its two value
// columns. The header row is excluded, and the roles include the foreground role so colours
// repaint. The first row skips groups 0 and 1 and group 2's header.
TEST_F(ParamListTest, RefreshOfAGroupReportsItsParameterRowsOnly) {
    view->fill();
    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    groups()[2].items[0].editValue = "7";
    view->refreshGroup(2);
    ASSERT_EQ(changes.count(), 1);
    const int first = rowsOf({0, 1}) + 1;
    const auto topLeft = changes.front()[0].value<QModelIndex>();
    const auto bottomRight = changes.front()[1].value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), first);
    EXPECT_EQ(bottomRight.row(), first + itemCount(2) - 1);
    EXPECT_EQ(topLeft.column(), 2);
    EXPECT_EQ(bottomRight.column(), 3);
    EXPECT_TRUE(changes.front()[2].value<QList<int>>().contains(Qt::ForegroundRole));
    EXPECT_EQ(cell(first, 3), QStringLiteral("  7"));

    // One group listed: its rows start at 1; other groups are not in the list.
    state.groupSelection = 2;
    view->fill();
    changes.clear();
    view->refreshGroup(5);
    EXPECT_EQ(changes.count(), 0);
    view->refreshGroup(2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front()[0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changes.front()[1].value<QModelIndex>().row(), itemCount(2));
}

// The refresh after an update emits one dataChanged per listed group, which is fourteen for groups
// 0 to 13. It clears the modified marks, including the one on group 14, which the advanced list
// does not show.
TEST_F(ParamListTest, AutomaticUpdateRefreshClearsTheMarksOfEveryListedGroup) {
    view->fill();
    doc->setModifiedMark(0, 0, true);
    doc->setModifiedMark(14, 0, true);
    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    view->refreshAfterUpdate();
    EXPECT_EQ(changes.count(), 14);
    EXPECT_FALSE(doc->modifiedMark(0, 0));
    EXPECT_FALSE(doc->modifiedMark(14, 0));
    EXPECT_FALSE(colour(1, 3).isValid());
}

// A document without groups yields no rows and no selection. refreshGroup and itemAt on it must
// simply do nothing and return nothing.
TEST_F(ParamListTest, DocumentWithoutGroupsListsNothing) {
    groups().clear();
    view->initialUpdate();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
    view->refreshGroup(0);
    EXPECT_EQ(model().itemAt(0), std::nullopt);
}

} // namespace
