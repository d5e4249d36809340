// Project files arrive from other machines and old program versions: the reader must refuse
// damage with a reason, and whatever it accepts must save and load back to the same values.
#include "FuzzSupport.h"

#include "app/ProjectFile.h"

#include <string>
#include <string_view>

using namespace kvd::project;

namespace {

std::array<ChannelRecord, kChannelCount> channelsOf(const ProjectData& data) {
    return data.channels.value_or(std::array<ChannelRecord, kChannelCount>{});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto project = readProject(bytes, &error);
    if (!project) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(project->version >= kOldestVersion && project->version <= kWrittenVersion);
    FUZZ_CHECK(project->channels.has_value() == (project->version >= kFirstChannelVersion));

    // Everything the reader accepts is within the writer's limits, so saving an opened project
    // cannot fail; when it does, it must at least say why.
    std::string writeError;
    const auto written = writeProject(*project, &writeError);
    if (!written)
        std::fprintf(stderr, "writeProject refused an accepted project: %s\n", writeError.c_str());
    FUZZ_CHECK(written);
    FUZZ_CHECK(written->size() <= kMaxFileBytes);

    const auto again = readProject(*written, &error);
    if (!again)
        std::fprintf(stderr, "the written project does not read back: %s\n", error.c_str());
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->version == kWrittenVersion);
    FUZZ_CHECK(again->model == project->model);
    FUZZ_CHECK(again->groups == project->groups);
    // Files without channels are saved with empty records.
    FUZZ_CHECK(again->channels.has_value());
    FUZZ_CHECK(*again->channels == channelsOf(*project));

    // A second save of the same values gives the same bytes.
    const auto rewritten = writeProject(*again);
    FUZZ_CHECK(rewritten && *rewritten == *written);
    return 0;
}
