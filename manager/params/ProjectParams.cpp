/*
 * Looks up items by group and position with bounds checks, keeps the per-item modified marks, and
 * copies read values into edit values after a group read. The marks live in the items themselves,
 * so clearing them and adopting values both walk the groups_ vector the document built.
 */
#include "params/ProjectParams.h"

#include "params/Catalogue.h"

#include <utility>

namespace kvd {

ParamItem* ProjectParams::item(int group, int position) {
    // The non-const overload reuses the const lookup; the object itself is not const here, so
    // writing through the result is allowed.
    return const_cast<ParamItem*>(std::as_const(*this).item(group, position));
}

const ParamItem* ProjectParams::item(int group, int position) const {
    if (group < 0 || position < 0 || static_cast<std::size_t>(group) >= groups_.size())
        return nullptr;
    const auto& items = groups_[static_cast<std::size_t>(group)].items;
    if (static_cast<std::size_t>(position) >= items.size())
        return nullptr;
    return &items[static_cast<std::size_t>(position)];
}

bool ProjectParams::modifiedMark(int group, int position) const {
    // Positions at or above kMarksPerGroup read false even when a group holds more items.
    const ParamItem* it = position < kMarksPerGroup ? item(group, position) : nullptr;
    return it && it->modified;
}

void ProjectParams::setModifiedMark(int group, int position, bool on) {
    if (ParamItem* it = position < kMarksPerGroup ? item(group, position) : nullptr)
        it->modified = on;
}

void ProjectParams::clearModifiedMarks() {
    for (ParamGroup& g : groups_)
        for (ParamItem& it : g.items)
            it.modified = false;
}

void ProjectParams::adoptReadValues() {
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const auto specs = groupSpecs(static_cast<int>(g));
        auto& items = groups_[g].items;
        // Items beyond the group's catalogue specs keep their edit values; isGroupRead decides
        // which entries take the read value.
        for (std::size_t i = 0; i < items.size() && i < specs.size(); ++i)
            if (isGroupRead(specs[i]))
                items[i].editValue = items[i].readValue;
    }
    // The drive has now supplied the values, so a later ApplyInitialValues sets factory values
    // only.
    valuesFromFile_ = false;
}

} // namespace kvd
