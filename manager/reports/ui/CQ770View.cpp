/*
 * Shows the project's parameters in a read-only, single-row-select table backed by its own
 * ParamTableModel. The model is filled from the shared AppState's parameter set and group
 * selection. Tree selections, reads and update cycles call in to refill or refresh the model. A
 * parameter-set change goes through kvd::applyParameterSet, then rebuilds the host's project tree
 * and refills the list. The print commands hand the document and the view's print texts to the
 * free print functions. Column widths are recomputed whenever the width, font or style changes.
 */
#include "reports/ui/CQ770View.h"

#include "link/AppState.h"
#include "params/ProjectParams.h"
#include "reports/ProjectTree.h"
#include "reports/ui/PrintCommands.h"
#include "reports/ui/ReportDialogs.h"

#include <QEvent>
#include <QHeaderView>

#include <algorithm>

namespace kvd {

CQ770View::CQ770View(ProjectParams& doc, AppState& state, ProjectTreeHost& host, Prompter& prompter,
                     QWidget* parent)
    : QTableView(parent), doc_(doc), state_(state), host_(host), prompter_(prompter), model_(doc),
      printTexts_(PrintTexts::initial()) {
    // model_ is a member, so the model the view points at lives exactly as long as the view.
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalHeader()->hide();
    // The column header is a caption only: no sorting, no resizing by the mouse.
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The hidden column gets zero width as well as being hidden; fitColumns sizes only the other
    // three columns.
    setColumnWidth(ParamTableModel::ColumnHidden, 0);
    setColumnHidden(ParamTableModel::ColumnHidden, true);
    // The viewport may not have its final width yet; resizeEvent runs fitColumns again once it
    // does.
    fitColumns();
    connect(this, &QAbstractItemView::doubleClicked, this, &CQ770View::onDoubleClicked);
}

void CQ770View::initialUpdate() {
    // fill must run before selectFirstRow, since row 0 exists only after the model is filled.
    fill();
    setFocus();
    selectFirstRow();
}

void CQ770View::fill() {
    model_.fill(state_.fullParameterSet, state_.groupSelection);
}

bool CQ770View::showGroupSelection(int groupSelection) {
    // Choosing the group that is already listed keeps the model as it is; only the selection is
    // cleared below.
    const bool changed = groupSelection != state_.groupSelection;
    if (changed) {
        state_.groupSelection = groupSelection;
        fill();
    }
    // Runs in both cases, so a repeated tree click still drops the current row selection.
    clearItemSelection();
    return changed;
}

void CQ770View::clearItemSelection() {
    setFocus();
    clearSelection();
}

void CQ770View::refreshGroup(int group) {
    model_.refreshGroup(group);
}

void CQ770View::refreshListed() {
    model_.refreshListed();
}

void CQ770View::refreshAfterUpdate() {
    // Marks are cleared before the refresh so the redrawn rows no longer show items as modified.
    doc_.clearModifiedMarks();
    model_.refreshListed();
}

bool CQ770View::applyParameterSet(bool fullParameterSet) {
    // When the state reports no change, the tree, list and selection are left untouched.
    if (!kvd::applyParameterSet(state_, fullParameterSet))
        return false;
    // The state already holds the new set here, so the tree and then the list are rebuilt from it
    // in that order.
    host_.rebuildProjectTree();
    fill();
    setFocus();
    selectFirstRow();
    return true;
}

void CQ770View::onParameterSelect() {
    // Cancel yields no value and nothing is applied.
    if (const auto chosen = ParameterSelectDialog::choose(state_.fullParameterSet, this))
        applyParameterSet(*chosen);
}

void CQ770View::onPrintTitle() {
    PrintTitleDialog::edit(printTexts_, prompter_, this);
}

void CQ770View::onPrint() {
    // true selects the variant with the print dialog and a page range.
    printProject(this, doc_, printTexts_, prompter_, true);
}

void CQ770View::onPrintDirect() {
    // false prints straight to the default printer without a dialog.
    printProject(this, doc_, printTexts_, prompter_, false);
}

void CQ770View::onPrintSetup() {
    printSetup(this);
}

void CQ770View::onPrintPreview() {
    previewProject(this, doc_, printTexts_, prompter_);
}

void CQ770View::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // The base handler runs first so the viewport already has its new width when columns are
    // fitted.
    fitColumns();
}

void CQ770View::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    // Both events change the character width and the header's size hints that fitColumns depends
    // on.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        fitColumns();
}

void CQ770View::fitColumns() {
    // Column widths are counts of characters, scaled by this per-character pixel width.
    const int perChar = ParamTableModel::averageCharWidth(fontMetrics());
    // The header's own measure of a title: its text in the header's font plus the style's
    // margins, what it takes to draw the title uncut.
    const QHeaderView* header = horizontalHeader();
    auto atLeastTitle = [header](int column, int width) {
        return std::max(width, header->sectionSizeHint(column));
    };
    int values = 0;
    // The two value columns always get their full width; only the description column adapts.
    for (int c : {ParamTableModel::ColumnFactory, ParamTableModel::ColumnCurrent}) {
        const int width = atLeastTitle(c, ParamTableModel::columnWidth(c, perChar));
        setColumnWidth(c, width);
        values += width;
    }
    const int d = ParamTableModel::ColumnDescription;
    const int full = atLeastTitle(d, ParamTableModel::columnWidth(d, perChar));
    // least is capped at full so that std::clamp below always gets a low bound no greater than its
    // high bound.
    const int least =
        std::min(full, atLeastTitle(d, ParamTableModel::minimumColumnWidth(d, perChar)));
    // Example: viewport 600, values 250, least 120, full 400 gives 350. With a viewport of 300, 50
    // is raised to 120 and the horizontal scroll bar takes over.
    setColumnWidth(d, std::clamp(viewport()->width() - values, least, full));
}

void CQ770View::onDoubleClicked(const QModelIndex& index) {
    // Header rows (row 0 is always one) map to no item and open nothing.
    if (const auto ref = model_.itemAt(index.row()))
        emit editRequested(ref->group, ref->item);
}

void CQ770View::selectFirstRow() {
    // An empty list selects nothing.
    if (model_.rowCount() > 0)
        selectRow(0);
}

} // namespace kvd
