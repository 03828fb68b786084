// Narrowing an application's menu commands per keystroke: 4000 commands (the
// most one reading gathers), a query typed a letter at a time. Goal: at most
// 2 ms per keystroke.
#include "overlays/CommandFilter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace marvolan {
namespace {

std::vector<AXMenuCommand> manyCommands() {
    const char* menus[] = {"File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help"};
    const char* words[] = {"Export", "Import", "Document",    "Selection", "Paragraph",
                           "Table",  "Image",  "Preferences", "Layout",    "Style"};
    std::vector<AXMenuCommand> commands;
    for (int i = 0; commands.size() < 4000; ++i) {
        AXMenuCommand command;
        command.path = {menus[i % 8], std::string(words[(i / 8) % 10]) + " Options",
                        std::string(words[i % 10]) + " as Item " + std::to_string(i)};
        command.title = command.path.back();
        commands.push_back(command);
    }
    // The one item the full query finds, at the very end.
    commands.back().path = {"File", "Export", "PDF"};
    commands.back().title = "PDF";
    return commands;
}

void BM_FilterKeystroke(benchmark::State& state) {
    const CommandFilter filter(manyCommands());
    const QString typed = QStringLiteral("exp pdf");
    const QString query = typed.left(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.matching(query));
    }
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_FilterKeystroke)->DenseRange(1, 7)->Unit(benchmark::kMicrosecond);

void BM_FilterPrepare4000(benchmark::State& state) {
    const auto commands = manyCommands();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CommandFilter(commands));
    }
}
BENCHMARK(BM_FilterPrepare4000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace marvolan
