/*
 * Feeds the project window's parameter list. Free functions turn the chosen set and tree selection
 * into the group positions to list. `fill` flattens those groups into `rows_`, each a (group,
 * item) pair with item -1 for a header. `data` reads the document through `rows_` on every
 * request, so after values change only `refreshGroup` or `refreshListed` is needed. A change in
 * which groups exist needs `fill` again. Column widths scale from the reference character width by
 * the font's measured letters.
 */
#include "reports/ParamTableModel.h"

#include "core/ResourceLibrary.h"
#include "link/AppState.h"
#include "params/Catalogue.h"
#include "params/ProjectParams.h"
#include "resources/StringIds.h"

namespace kvd {

namespace {

// The indents put group names two spaces in, parameters four, and values two.
const QString kGroupIndent = QStringLiteral("  ");
const QString kItemIndent = QStringLiteral("    ");
const QString kValueIndent = QStringLiteral("  ");

} // namespace

// With 15 groups, the advanced set with selection -1 lists 0 to 13, and the basic set lists
// `kBasicGroup` alone. A selection at or past the count lists nothing, and any negative selection
// counts as all.
std::vector<int> listedGroups(bool fullParameterSet, int groupSelection, int groupCount) {
    std::vector<int> groups;
    if (!fullParameterSet) {
        if (kBasicGroup < groupCount)
            groups.push_back(kBasicGroup);
    } else if (groupSelection < 0) {
        for (int g = 0; g + 1 < groupCount; ++g)
            groups.push_back(g);
    } else if (groupSelection < groupCount) {
        groups.push_back(groupSelection);
    }
    return groups;
}

bool applyParameterSet(AppState& state, bool fullParameterSet) {
    if (state.fullParameterSet == fullParameterSet)
        return false;
    state.fullParameterSet = fullParameterSet;
    // The selection returns to -1, so a switch to the advanced set starts with all its groups.
    state.groupSelection = -1;
    return true;
}

std::optional<int> groupSelectionOfTreeData(int itemData) {
    if (itemData == kTreeParameters)
        return -1;
    // Group items are two apart: 2002 gives 0 and 2004 gives 1. Odd offsets such as 2003, and data
    // below 2002 such as the root's 0, give nothing.
    const int offset = itemData - kTreeFirstGroup;
    if (offset < 0 || offset % 2 != 0 || offset / 2 >= kGroupCount)
        return std::nullopt;
    return offset / 2;
}

namespace {

// Widths at the reference font.
constexpr int kDescriptionWidth = 660;
constexpr int kValueWidth = 80;
// 40 characters: a parameter's code and the start of its description.
constexpr int kDescriptionMinimum = 240;

int scaled(int width, int averageCharWidth) {
    // A font that gives no measure keeps the documented widths.
    const int perChar =
        averageCharWidth > 0 ? averageCharWidth : ParamTableModel::kReferenceCharWidth;
    // The result rounds to the nearest pixel: 660 at a 7-pixel font gives 770, and 80 gives (560 +
    // 3) / 6 = 93.
    return (width * perChar + ParamTableModel::kReferenceCharWidth / 2) /
           ParamTableModel::kReferenceCharWidth;
}

} // namespace

int ParamTableModel::averageCharWidth(const QFontMetrics& metrics) {
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int total = metrics.horizontalAdvance(letters);
    // The mean is rounded up: 330 pixels over 52 letters gives 7.
    return (total + static_cast<int>(letters.size()) - 1) / static_cast<int>(letters.size());
}

int ParamTableModel::columnWidth(int column, int averageCharWidth) {
    switch (column) {
    case ColumnDescription:
        return scaled(kDescriptionWidth, averageCharWidth);
    case ColumnFactory:
    case ColumnCurrent:
        return scaled(kValueWidth, averageCharWidth);
    default:
        // The hidden column 0 and unknown columns get no width.
        return 0;
    }
}

int ParamTableModel::minimumColumnWidth(int column, int averageCharWidth) {
    if (column == ColumnDescription)
        return scaled(kDescriptionMinimum, averageCharWidth);
    return columnWidth(column, averageCharWidth);
}

// Only a reference to the document is kept, so the document must outlive the model.
ParamTableModel::ParamTableModel(const ProjectParams& doc, QObject* parent)
    : QAbstractTableModel(parent), doc_(doc) {}

void ParamTableModel::fill(bool fullParameterSet, int groupSelection) {
    // The reset brackets the rebuild, so views drop every index into the old rows.
    beginResetModel();
    const auto& all = doc_.groups();
    groups_ = listedGroups(fullParameterSet, groupSelection, static_cast<int>(all.size()));
    rows_.clear();
    for (int g : groups_) {
        rows_.push_back({g, -1});
        // `g` is always within `all`, since listedGroups bounds it by `all.size()`.
        const int count = static_cast<int>(all[static_cast<std::size_t>(g)].items.size());
        for (int i = 0; i < count; ++i)
            rows_.push_back({g, i});
    }
    endResetModel();
}

std::optional<ParamTableModel::ItemRef> ParamTableModel::itemAt(int row) const {
    // Header rows carry item -1 and so give nothing here, like rows outside the list.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || rows_[row].item < 0)
        return std::nullopt;
    return rows_[static_cast<std::size_t>(row)];
}

int ParamTableModel::rowOf(int group, int item) const {
    // A linear search that returns the first match.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].group == group && rows_[r].item == item)
            return static_cast<int>(r);
    return -1;
}

void ParamTableModel::refreshGroup(int group) {
    const int header = rowOf(group, -1);
    if (header < 0)
        return;
    int last = header;
    // A group's rows are contiguous because fill writes each listed group once, as one run.
    while (static_cast<std::size_t>(last + 1) < rows_.size() && rows_[last + 1].group == group)
        ++last;
    if (last == header)
        return; // a group without parameters has nothing to refresh
    // Only the value columns of the item rows change; the header row and descriptions stay as they
    // are.
    emit dataChanged(index(header + 1, ColumnFactory), index(last, ColumnCurrent),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole});
}

void ParamTableModel::refreshListed() {
    for (int g : groups_)
        refreshGroup(g);
}

int ParamTableModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table, so no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ParamTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ParamTableModel::cellText(int row, int column) const {
    const ItemRef ref = rows_[static_cast<std::size_t>(row)];
    // A header row shows only the group name, in the description column.
    if (ref.item < 0) {
        if (column != ColumnDescription)
            return {};
        return kGroupIndent +
               QString::fromStdString(doc_.groups()[static_cast<std::size_t>(ref.group)].name);
    }
    const ParamItem* item = doc_.item(ref.group, ref.item);
    // An item position the document no longer has shows as an empty cell.
    if (!item)
        return {};
    switch (column) {
    case ColumnDescription:
        return kItemIndent + QString::fromStdString(item->label);
    case ColumnFactory:
        return kValueIndent + QString::fromStdString(item->factoryValue);
    case ColumnCurrent:
        return kValueIndent + QString::fromStdString(item->editValue);
    default:
        return {};
    }
}

QVariant ParamTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    // The document may have lost groups since the last fill; show such rows empty.
    const ItemRef ref = rows_[static_cast<std::size_t>(index.row())];
    // A group index past the document's groups would make cellText read out of range.
    if (static_cast<std::size_t>(ref.group) >= doc_.groups().size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cellText(index.row(), index.column());
    case Qt::ForegroundRole:
        // Only the current-value column of an item row is coloured, and only while the item is
        // marked modified.
        if (index.column() == ColumnCurrent && ref.item >= 0) {
            const ParamItem* item = doc_.item(ref.group, ref.item);
            if (item && item->modified)
                return modifiedColour();
        }
        return {}; // the view's normal text colour
    default:
        return {};
    }
}

QVariant ParamTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and other roles keep the base class's behaviour.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColumnDescription:
        return resText(ids::ColumnDescription);
    case ColumnFactory:
        return resText(ids::ColumnFactory);
    case ColumnCurrent:
        return resText(ids::ColumnCurrent);
    default:
        return QString();
    }
}

Qt::ItemFlags ParamTableModel::flags(const QModelIndex& index) const {
    // Values change on the group pages and the tabbed set only, never in the list.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kvd
