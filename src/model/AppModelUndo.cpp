// The undo history: records pushed by the window operations, written to the
// user defaults after every change, and the restore shared by Undo and the
// Sweep toggle.

#include "core/Json.h"
#include "model/AppModel.h"
#include "model/WindowOperations.h"
#include "model/WindowPlanning.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace marvolan {

namespace {

constexpr const char* kUndoKey = "operations.undo.v1";
constexpr const char* kSweepKey = "operations.sweep.v1";

} // namespace

AppModel::EncodedMutation AppModel::encoded(const WindowMutation& mutation) {
    for (EncodedMutation& known : encodedMutations_) {
        if (!known.text.empty() && known.mutation == mutation) {
            EncodedMutation found = std::move(known);
            known.text.clear(); // taken
            return found;
        }
    }
    return {mutation, writeCompact(toJson(mutation))};
}

std::string AppModel::encodedHistory() {
    std::vector<EncodedMutation> records;
    records.reserve(undoStack.mutations.size());
    std::string list;
    for (const WindowMutation& mutation : undoStack.mutations) {
        records.push_back(encoded(mutation));
        if (!list.empty()) {
            list += ',';
        }
        list += records.back().text;
    }
    // The writer's own text of the stack without records, the records put
    // into its empty list.
    UndoStack empty;
    empty.capacity = undoStack.capacity;
    std::string history = writeCompact(toJson(empty));
    history.insert(history.rfind("[]") + 1, list);
    encodedMutations_ = std::move(records);
    return history;
}

void AppModel::persistMutationState() {
    mutationStatePending_ = false;
    UserDefaults& defaults = *services_.userDefaults;
    try {
        defaults.setValue(kUndoKey, DefaultsData{encodedHistory()});
    } catch (const std::exception&) {
        // An undo stack that cannot be written keeps the stored one.
        encodedMutations_.clear();
    }
    std::optional<std::string> sweep;
    if (sweepMutation) {
        try {
            // Usually the history's newest record, encoded just now.
            auto record = encoded(*sweepMutation);
            sweep = std::move(record.text);
            encodedMutations_.push_back({std::move(record.mutation), *sweep});
        } catch (const std::exception&) {
        }
    }
    if (sweep) {
        defaults.setValue(kSweepKey, DefaultsData{*sweep});
    } else {
        defaults.removeValue(kSweepKey);
    }
}

void AppModel::persistMutationStateSoon() {
    if (!mutationStatePending_) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = lifetime_.watch()] {
            if (!alive.expired()) {
                persistPendingMutationState();
            }
        },
        Qt::QueuedConnection);
}

void AppModel::persistPendingMutationState() {
    if (mutationStatePending_) {
        persistMutationState();
    }
}

void AppModel::recordMutation(WindowMutation mutation) {
    undoStack.push(std::move(mutation));
    // In the defaults file, replaced whole, before the operation reports: a
    // crash of the process right after loses nothing. The defaults store
    // forces the file to the disk on a thread of its own, so the operation
    // never waits for the disk here.
    persistMutationState();
}

void AppModel::undo() {
    if (placementTurns_.pending(TurnQueue::kFocusedWindow) == 0) {
        undoLatest();
        return;
    }
    // Behind the pop-up's steps still under way, as its Return is: a step
    // records itself once it has moved the window, and an Escape right after
    // it must undo that step, not find nothing or an older operation.
    auto turn =
        std::make_shared<TurnQueue::Ticket>(placementTurns_.reserve(TurnQueue::kFocusedWindow));
    spawn([this, turn](TaskContext ctx) -> QCoro::Task<void> {
        co_await turn->turn();
        if (ctx.proceed()) {
            undoLatest();
        }
    });
}

void AppModel::undoLatest() {
    auto entry = undoStack.pop();
    if (!entry) {
        lastActionMessage = "Nothing to undo";
        return;
    }
    spawn([this, entry = std::move(*entry)](TaskContext ctx) -> QCoro::Task<void> {
        co_await restore(ctx, entry, "Undid " + entry.operation);
    });
    // Stored while the restore moves the windows, and in any case before it
    // reports; a restore that never gets that far leaves it to the next
    // write of the history or the model's end, and a crash meanwhile at worst
    // leaves the entry to undo again.
    mutationStatePending_ = true;
}

QCoro::Task<std::vector<AXMutationResult>>
AppModel::applyRequests(TaskContext ctx, std::vector<AXMutationRequest> requests,
                        ListingToken plannedFrom) {
    if (!services_.windowOperations || requests.empty()) {
        co_return std::vector<AXMutationResult>{};
    }
    const EnhancedUIMode mode = *enhancedUIMode;
    std::vector<AXMutationResult> results;
    if (plannedFrom) {
        results =
            co_await windowOperations().applyPlannedFrom(std::move(requests), mode, plannedFrom);
    } else {
        results = co_await windowOperations().apply(std::move(requests), mode);
    }
    if (!ctx.proceed()) {
        co_return std::vector<AXMutationResult>{};
    }
    co_return results;
}

QCoro::Task<void> AppModel::restore(TaskContext ctx, WindowMutation mutation,
                                    std::string operationName) {
    if (!services_.windowOperations) {
        co_return;
    }
    auto live = co_await windowOperations().allWindows(applicationDescriptors());
    if (!ctx.proceed()) {
        co_return;
    }
    auto requests = WindowPlanning::restoreRequests(mutation.before, live);
    persistMutationStateSoon();
    const auto results = co_await windowOperations().apply(std::move(requests), *enhancedUIMode);
    if (!ctx.proceed()) {
        co_return;
    }
    persistPendingMutationState();
    lastActionMessage = WindowPlanning::restoreMessage(operationName, results);
}

} // namespace marvolan
