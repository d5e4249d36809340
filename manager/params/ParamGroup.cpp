/*
 * Fills each item's factory value, and optionally its edit value, from the initial-value table or
 * the region defaults. Both functions reach an item through itemOf, which looks the code up in the
 * catalogue and uses the entry's group and index as positions into the groups vector. A code with
 * no catalogue entry, or one beyond the groups and items already built, is skipped without a
 * message.
 */
#include "params/ParamGroup.h"

#include "params/Catalogue.h"
#include "params/ModelTable.h"

namespace kvd {
namespace {

// Items are addressed by their catalogue position, as every reader and writer does.
ParamItem* itemOf(std::vector<ParamGroup>& groups, std::string_view code) {
    const ParamSpec* entry = findSpec(code);
    if (!entry || static_cast<std::size_t>(entry->group) >= groups.size())
        return nullptr;
    auto& items = groups[static_cast<std::size_t>(entry->group)].items;
    if (static_cast<std::size_t>(entry->index) >= items.size())
        return nullptr;
    return &items[static_cast<std::size_t>(entry->index)];
}

} // namespace

// The code is the label up to its first space; a label with no space is returned whole.
std::string_view itemCode(const ParamItem& item) {
    const std::string_view label = item.label;
    return label.substr(0, label.find(' '));
}

void applyInitialValues(std::vector<ParamGroup>& groups, const std::vector<InitialValueRow>& rows,
                        int modelCode, bool setEditValues) {
    // A negative column (a model the table does not know) leaves value empty, so every listed item
    // gets an empty factory value. A column past a row's values skips only that item.
    const int column = modelRow(modelCode);
    // Rows pair with InitialValueCodes by index, and the shorter of the two bounds the loop.
    for (std::size_t r = 0; r < InitialValueCodes.size() && r < rows.size(); ++r) {
        ParamItem* item = itemOf(groups, InitialValueCodes[r]);
        if (!item)
            continue;
        std::string value;
        if (column >= 0) {
            if (static_cast<std::size_t>(column) >= rows[r].values.size())
                continue;
            value = rows[r].values[static_cast<std::size_t>(column)];
        }
        item->factoryValue = value;
        if (setEditValues)
            item->editValue = value;
    }
}

void applyRegionDefaults(std::vector<ParamGroup>& groups, int frequencyRegion, int modelCode) {
    for (const RegionDefault& d : RegionDefaults) {
        if (ParamItem* item = itemOf(groups, d.code)) {
            // Any region other than 1 takes the 50 Hz default.
            item->factoryValue = std::string(frequencyRegion == 1 ? d.hz60 : d.hz50);
            item->editValue = item->factoryValue;
        }
    }
    // 13-00 is set after the region defaults, so the model text wins even if the region table also
    // lists 13-00.
    if (ParamItem* item = itemOf(groups, "13-00")) {
        item->factoryValue = modelText(modelCode);
        item->editValue = item->factoryValue;
    }
}

} // namespace kvd
