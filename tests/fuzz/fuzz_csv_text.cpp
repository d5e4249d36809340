// Parameter CSV files come from other programs and text editors: the line and field splitting
// of the import must hold for any bytes, and what the export writes of the fields of any line
// must split back into the same fields.
#include "FuzzSupport.h"

#include "reports/CsvText.h"

#include <string_view>

using namespace kvd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = splitCsvLines(text);
    FUZZ_CHECK(lines.size() <= size);
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        const auto fields = splitCsvFields(line);
        FUZZ_CHECK(fields.size() <= line.size() + 1);
        // One empty field has no text of its own to write; every other set of fields does.
        if (fields.size() == 1 && fields[0].empty())
            continue;
        FUZZ_CHECK(splitCsvFields(csvLine(fields)) == fields);
    }
    return 0;
}
