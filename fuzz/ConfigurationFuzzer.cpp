// Feeds arbitrary bytes to the configuration decoder. Whatever decodes must
// resolve every grid into cells and encode again, and the encoding must read
// back to the same encoding. Anything other than a clean DecodingError on bad
// input is a finding.

#include "core/Json.h"
#include "core/MarvolanConfiguration.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const marvolan::Rect kFrames[] = {
    {0, 0, 1440, 900}, {0, 0, 100, 64}, {-1280, 25, 1280, 1415}, {0, 0, 0, 0}};

void resolveEveryGrid(const marvolan::MarvolanConfiguration& configuration) {
    for (const auto& grid : configuration.grids) {
        for (const auto& frame : kFrames) {
            (void)grid.cells(frame);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marvolan;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<MarvolanConfiguration> configuration;
    try {
        configuration = decodeJson<MarvolanConfiguration>(text);
    } catch (const DecodingError&) {
        return 0;
    }
    resolveEveryGrid(*configuration);
    const std::string encoded = writeDocument(toJson(*configuration));
    const auto reread = decodeJson<MarvolanConfiguration>(encoded);
    if (writeDocument(toJson(reread)) != encoded) {
        __builtin_trap(); // the stored form must be stable
    }
    return 0;
}
