// One persistConfiguration() of a document just under the sync limit, beside
// its floor: the same encode and the same two atomic writes (the local file
// and the sync folder's copy) without the model around them. Goal: the model
// within 1.3x of the floor.

#include "common/OfflineServices.h"
#include "core/GridPresetLibrary.h"
#include "model/AccessibilityAccess.h"
#include "model/AppModel.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "platform/DisplayService.h"
#include "platform/FileViewer.h"
#include "platform/SystemNotifications.h"
#include "platform/UnavailableAXPlatform.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePointerService.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/freedesktop/FolderSyncStore.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace marvolan {
namespace {

// An exclusive upper bound: largeLists() takes back the step that reaches it.
constexpr std::size_t kTargetBytes = 880'000;

Layout sampleLayout(std::size_t index) {
    const Grid& grid = GridPresetLibrary::all()[index % GridPresetLibrary::all().size()];
    Layout layout;
    layout.id = Uuid::random();
    layout.name = "Desk " + std::to_string(index);
    layout.sourceSpaceID = std::string(kCurrentVisibleSpaceID);
    for (std::size_t i = 0; i < 6; ++i) {
        layout.entries.push_back(
            {"org.example.App" + std::to_string(i),
             WindowMatcher::titleContains("Window " + std::to_string(i)),
             LayoutTarget::cell(grid.id, grid.cells(Rect(0, 0, 2560, 1440)).front().path)});
    }
    return layout;
}

// Window sets and rules until the encoded document nears the target.
std::pair<std::vector<Layout>, std::vector<AppRule>> largeLists() {
    std::vector<Layout> layouts;
    std::vector<AppRule> rules;
    MarvolanConfiguration document = ConfigurationStore::defaultDocument();
    // Adds one window set and one rule as a pair. It captures the document by reference, so it
    // goes on filling the right one after a rollback below.
    auto add = [&](std::size_t index) {
        document.layouts.push_back(sampleLayout(index));
        AppRule rule;
        rule.bundleID = "org.example.Rule" + std::to_string(index);
        rule.maxWidth = WindowLimit::points(1200);
        document.appRules.push_back(rule);
    };
    // Never set back, so names stay unique. If the third batch of 64 (128 to 191) goes too far,
    // the document returns to 128 pairs and the single steps continue at 192.
    std::size_t index = 0;
    // Coarse steps first, then one item at a time, so the document ends just
    // under the target instead of somewhere past the sync limit.
    for (const std::size_t step : {64, 1}) {
        for (;;) {
            // A full copy before each step is what makes the rollback possible; the size is only
            // known after encoding.
            const auto before = document;
            for (std::size_t i = 0; i < step; ++i) {
                add(index++);
            }
            // Ends the current step size, not the search: after 64 the loop starts again with 1
            // from the restored document. After the second pass, the next single pair tried would
            // have reached the target.
            if (ConfigurationStore::encode(document).size() >= kTargetBytes) {
                document = before;
                break;
            }
        }
    }
    return {document.layouts, document.appRules};
}

// Member order matters. The folder comes first because the two stores take their paths from it,
// and the model comes last so that it is destroyed before the services it was given pointers to.
// The temporary folder is removed after all of them.
struct Bench {
    QTemporaryDir folder;
    FolderSyncStore sync{folder.filePath(QStringLiteral("sync"))};
    FileConfigurationStore store{folder.filePath(QStringLiteral("config")), sync};
    bench::OfflineServices fakes;
    std::unique_ptr<AppModel> model;

    Bench() {
        Services services = fakes.services();
        // Only these two services touch the disk; they replace the in-memory ones before the model
        // is built. The others stay fakes.
        services.syncStore = &sync;
        services.configurationStore = &store;
        model = std::make_unique<AppModel>(services);
        auto [layouts, rules] = largeLists();
        model->layouts = std::move(layouts);
        model->appRules = std::move(rules);
    }
};

// QSaveFile writes to a temporary file and puts it in place of the target at commit(). Without
// that call the target would stay as it was.
void writeAtomically(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.commit();
}

void PersistConfiguration(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        bench.model->persistConfiguration();
    }
    // Looked at once after the loop, so it tells how the last save ended. A save that never
    // reached the sync folder does less work than the floor, and its time would look better than
    // it is.
    if (bench.model->cloudSyncStatus->kind != CloudSyncStatus::Kind::synced) {
        state.SkipWithError("the document did not reach the sync folder");
    }
    state.counters["documentBytes"] =
        static_cast<double>(ConfigurationStore::encode(bench.model->configuration).size());
}
BENCHMARK(PersistConfiguration)->Unit(benchmark::kMillisecond);

void EncodeAndTwoAtomicWrites(benchmark::State& state) {
    Bench bench;
    // Runs before the loop, so the model's own save is not part of the floor's time.
    bench.model->persistConfiguration(); // the document as the model saves it
    const MarvolanConfiguration document = bench.model->configuration;
    const QString local = bench.folder.filePath(QStringLiteral("floor-local.json"));
    const QString synced = bench.folder.filePath(QStringLiteral("floor-sync.json"));
    for (auto _ : state) {
        // Encoded anew in each iteration because encoding belongs to the floor, but once for both
        // files.
        const std::string bytes = ConfigurationStore::encode(document);
        writeAtomically(local, bytes);
        writeAtomically(synced, bytes);
    }
}
BENCHMARK(EncodeAndTwoAtomicWrites)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace marvolan

// The application object is created first so that it exists while the benchmarks build the model
// and its stores. It keeps a reference to argc, which lives until main() returns.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
