// The initial-parameter file gives six parameters one value per drive model. Its reader must
// refuse bad lines with a reason, split rows as documented, and a row of any length must go
// into a project only where it has a value for the model.
#include "FuzzSupport.h"

#include "params/Catalogue.h"
#include "params/DataFiles.h"
#include "params/ModelTable.h"

#include <algorithm>
#include <string>
#include <string_view>

using namespace kvd;

namespace {

bool hasBlankEnd(std::string_view s) {
    return !s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
}

// Groups shaped like the catalogue, each value naming its item, so changes show.
std::vector<ParamGroup> catalogueGroups() {
    std::vector<ParamGroup> groups(static_cast<std::size_t>(kGroupCount));
    for (int g = 0; g < kGroupCount; ++g)
        for (const ParamSpec& entry : groupSpecs(g)) {
            ParamItem item;
            item.label = std::string(entry.code) + " item";
            item.factoryValue = "f" + std::string(entry.code);
            item.editValue = "e" + std::string(entry.code);
            groups[static_cast<std::size_t>(g)].items.push_back(item);
        }
    return groups;
}

template <typename Groups> auto& itemOf(Groups& groups, std::string_view code) {
    const ParamSpec* entry = findSpec(code);
    FUZZ_CHECK(entry);
    return groups[static_cast<std::size_t>(entry->group)]
        .items[static_cast<std::size_t>(entry->index)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto rows = parseInitialParams(text, &error);
    if (!rows) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const InitialValueRow& row : *rows) {
        FUZZ_CHECK(row.key.find(':') == std::string::npos &&
                   row.key.find('\n') == std::string::npos);
        FUZZ_CHECK(row.key.empty() || (row.key.front() != ' ' && row.key.front() != '\t'));
        for (const std::string& value : row.values) {
            FUZZ_CHECK(value.find(',') == std::string::npos &&
                       value.find('\n') == std::string::npos);
            FUZZ_CHECK(!hasBlankEnd(value));
        }
        // A value is empty only where two commas (or the colon and a comma) enclose nothing.
        std::size_t emptyValues = 0;
        for (const std::string& value : row.values)
            emptyValues += value.empty() ? 1 : 0;
        FUZZ_CHECK(emptyValues <=
                   static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')));
    }

    // One set of groups for every model: after each model only the six items may differ
    // from the fresh ones; they are checked and put back, and at the end nothing else moved.
    static const std::vector<ParamGroup> fresh = catalogueGroups();
    static std::vector<ParamGroup> groups = fresh;
    std::vector<int> codes{0}; // outside the table: the six values are emptied
    for (const ModelRow& row : ModelTable)
        codes.push_back(row.code);
    for (const int code : codes) {
        const int column = modelRow(code);
        for (const bool setEdit : {false, true}) {
            applyInitialValues(groups, *rows, code, setEdit);
            for (std::size_t r = 0; r < InitialValueCodes.size(); ++r) {
                const ParamItem& before = itemOf(fresh, InitialValueCodes[r]);
                ParamItem& after = itemOf(groups, InitialValueCodes[r]);
                std::string factory = before.factoryValue;
                std::string edit = before.editValue;
                // A row too short for the model leaves its parameter alone.
                if (r < rows->size() &&
                    (column < 0 || static_cast<std::size_t>(column) < (*rows)[r].values.size())) {
                    factory = column < 0 ? std::string()
                                         : (*rows)[r].values[static_cast<std::size_t>(column)];
                    if (setEdit)
                        edit = factory;
                }
                FUZZ_CHECK(after.factoryValue == factory && after.editValue == edit);
                FUZZ_CHECK(after.label == before.label && after.extra == before.extra);
                after = before;
            }
        }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        FUZZ_CHECK(groups[g].items.size() == fresh[g].items.size());
        for (std::size_t i = 0; i < groups[g].items.size(); ++i) {
            const ParamItem& a = groups[g].items[i];
            const ParamItem& b = fresh[g].items[i];
            FUZZ_CHECK(a.label == b.label && a.factoryValue == b.factoryValue &&
                       a.editValue == b.editValue && a.extra == b.extra);
        }
    }
    return 0;
}
