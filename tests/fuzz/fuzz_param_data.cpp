// The parameter data file sits beside the program where anyone may edit it. Its reader must
// refuse bad lines with a reason and split good ones as documented; the catalogue check and
// the value conversions it feeds must take whatever texts the file holds.
#include "FuzzSupport.h"

#include "params/Catalogue.h"
#include "params/DataFiles.h"
#include "params/ModelTable.h"
#include "params/ValueText.h"

#include <string>
#include <string_view>

using namespace kvd;

namespace {

bool hasBlankEnd(std::string_view s) {
    return !s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
}

bool has(std::string_view s, char c) {
    return s.find(c) != std::string_view::npos;
}

// A value the file gives a catalogue position: when it holds a word, the word's own text
// holds the same word, and the normalised text is that text.
void checkValueText(const ParamSpec& entry, const std::string& text) {
    const auto word = parseText(entry, text);
    const auto normalized = normalizedText(entry, text);
    FUZZ_CHECK(word.has_value() == normalized.has_value());
    if (!word)
        return;
    const std::string formatted = formatWord(entry, *word);
    FUZZ_CHECK(*normalized == formatted);
    FUZZ_CHECK(parseText(entry, formatted) == word);
    for (const ModelRow& row : ModelTable)
        (void)inRange(entry, text, row.code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto groups = parseParamData(text, &error);
    if (!groups) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const ParamGroup& group : *groups) {
        FUZZ_CHECK(!has(group.name, '\n') && !hasBlankEnd(group.name));
        FUZZ_CHECK(group.items.size() <= 100);
        for (const ParamItem& item : group.items) {
            // Each field ends at the first of its closing mark; no item line names a group.
            FUZZ_CHECK(!has(item.label, '@') && !has(item.factoryValue, '$') &&
                       !has(item.editValue, '*'));
            for (const std::string* field :
                 {&item.label, &item.factoryValue, &item.editValue, &item.extra})
                FUZZ_CHECK(!has(*field, '#') && !has(*field, '\n'));
            FUZZ_CHECK(item.readValue.empty() && !item.modified);
        }
    }

    const auto problems = catalogueMismatches(*groups);
    if (problems.empty())
        FUZZ_CHECK(groups->size() == static_cast<std::size_t>(kGroupCount));
    for (int g = 0; g < kGroupCount && static_cast<std::size_t>(g) < groups->size(); ++g) {
        const auto specs = groupSpecs(g);
        const auto& items = (*groups)[static_cast<std::size_t>(g)].items;
        for (std::size_t i = 0; i < items.size() && i < specs.size(); ++i) {
            checkValueText(specs[i], items[i].factoryValue);
            checkValueText(specs[i], items[i].editValue);
        }
    }

    // The model's values go in by catalogue position whatever shape the groups have.
    applyRegionDefaults(*groups, static_cast<int>(size % 2), kDefaultModelCode);
    applyRegionDefaults(*groups, 1, 0);
    return 0;
}
