// The model description file: a reader that takes any text, and models and descriptions
// that come out as documented (names from TYPE: lines, description lines trimmed, each
// ended by a line break).
#include "FuzzSupport.h"

#include "params/DataFiles.h"

#include <string>
#include <string_view>

using namespace kvd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto models = parseModelFile(text, &error);
    if (!models) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::size_t typeLines = 0;
    for (std::size_t at = 0; (at = text.find("TYPE:", at)) != std::string_view::npos; ++at)
        ++typeLines;
    FUZZ_CHECK(models->size() <= typeLines);
    for (const ModelDescription& model : *models) {
        FUZZ_CHECK(model.name.find('\n') == std::string::npos);
        const std::string_view d = model.description;
        FUZZ_CHECK(d.empty() || d.back() == '\n');
        for (std::size_t begin = 0; begin < d.size();) {
            const std::size_t end = d.find('\n', begin);
            const std::string_view line = d.substr(begin, end - begin);
            // Short lines are dropped; kept ones are trimmed of blanks.
            FUZZ_CHECK(line.size() > 4);
            FUZZ_CHECK(line.front() != ' ' && line.front() != '\t' && line.back() != ' ' &&
                       line.back() != '\t');
            FUZZ_CHECK(line.substr(0, 5) != "TYPE:");
            begin = end + 1;
        }
    }
    return 0;
}
