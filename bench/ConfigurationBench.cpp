// The configuration document's typed decode and encode against nlohmann's own
// parse and dump of the same bytes, and resolving every built-in grid.

#include "core/GridPresetLibrary.h"
#include "core/Json.h"
#include "core/MarvolanConfiguration.h"

#include <benchmark/benchmark.h>

#include <string>

namespace marvolan {
namespace {

// About the largest document the sync store accepts.
constexpr std::size_t kDocumentBytes = 900'000;

// Needs a non-empty list, since the index wraps by its size. Entry i takes grid index + i, so
// neighbouring window sets overlap but start one grid apart.
Layout sampleLayout(std::size_t index, const std::vector<Grid>& grids) {
    Layout layout;
    layout.id = Uuid::random();
    layout.name = "Desk " + std::to_string(index);
    layout.sourceDisplayClass = DisplayClass::wide;
    layout.sourceSpaceID = "current-visible-space";
    for (std::size_t i = 0; i < 8; ++i) {
        const Grid& grid = grids[(index + i) % grids.size()];
        const auto cells = grid.cells(Rect(0, 0, 2560, 1440));
        // Both kinds of target go into the document: entries 0, 2, 4 and 6 name a grid's first
        // cell, the odd ones a frame. The fractions keep non-integer numbers in the text; entry 3
        // starts at x = 31.5.
        const LayoutTarget target =
            i % 2 == 0 ? LayoutTarget::cell(grid.id, cells.front().path)
                       : LayoutTarget::absoluteFrame(Rect(10.5 * i, 20, 1280, 720.25));
        layout.entries.push_back({"org.example.App" + std::to_string(i),
                                  WindowMatcher::titleContains("Window " + std::to_string(i)),
                                  target});
    }
    return layout;
}

// Many grids and window sets until the written document reaches the size.
std::string largeDocument() {
    const auto builtIn = GridPresetLibrary::all();
    MarvolanConfiguration configuration(builtIn, {}, {}, ActiveGridMemory{}, {}, {},
                                        SyncedPreferences{}, Date{788918400.5});
    std::size_t round = 0;
    std::string text = writeDocument(toJson(configuration));
    // The size is checked once per batch of 16 grids and 16 window sets, so the text ends at or
    // somewhat past the target, never below it.
    while (text.size() < kDocumentBytes) {
        for (std::size_t i = 0; i < 16; ++i, ++round) {
            Grid copy = builtIn[round % builtIn.size()];
            // Without a new id every copy would share the id of the built-in grid it came from.
            copy.id = Uuid::random();
            copy.name += " copy " + std::to_string(round);
            configuration.grids.push_back(std::move(copy));
            // Built from the built-in grids, not the copies, so the cell targets carry the ids of
            // the grids the document started with.
            configuration.layouts.push_back(sampleLayout(round, builtIn));
        }
        text = writeDocument(toJson(configuration));
    }
    return text;
}

// Built on the first call and kept until the program ends. Both document benchmarks therefore read
// identical bytes, which two builds would not give because the ids are random.
const std::string& document() {
    static const std::string text = largeDocument();
    return text;
}

void TypedDecodeEncode(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        const auto configuration = decodeJson<MarvolanConfiguration>(text);
        std::string written = writeDocument(toJson(configuration));
        benchmark::DoNotOptimize(written);
    }
    // Counts the input once per iteration, although each one also writes a document. RawParseDump
    // counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(TypedDecodeEncode)->Unit(benchmark::kMillisecond);

void RawParseDump(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        const Json json = Json::parse(text);
        std::string written = json.dump(2);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RawParseDump)->Unit(benchmark::kMillisecond);

void CellsOfEveryBuiltInGrid(benchmark::State& state) {
    const auto grids = GridPresetLibrary::all();
    const Rect frame(0, 25, 3440, 1415);
    for (auto _ : state) {
        for (const auto& grid : grids) {
            auto cells = grid.cells(frame);
            benchmark::DoNotOptimize(cells);
        }
    }
    // An item is one grid resolved, not one cell: 100 iterations over 20 grids would count 2000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grids.size()));
}
BENCHMARK(CellsOfEveryBuiltInGrid);

} // namespace
} // namespace marvolan
