/*
 * Keeps a bounded stack of grids: record adds at the back and trims the front, while canUndo and
 * pop look at the back.
 */
#include "settings/EditHistory.h"

namespace marvolan {

void EditHistory::record(const Grid& grid) {
    // Only the newest snapshot is compared, so A, B, A keeps three.
    if (!snapshots_.empty() && snapshots_.back() == grid) {
        return;
    }
    snapshots_.push_back(grid);
    while (snapshots_.size() > capacity) {
        snapshots_.pop_front();
    }
}

bool EditHistory::canUndo(const std::optional<Uuid>& selected) const {
    return selected && !snapshots_.empty() && snapshots_.back().id == *selected;
}

std::optional<Grid> EditHistory::pop() {
    if (snapshots_.empty()) {
        return std::nullopt;
    }
    Grid last = std::move(snapshots_.back());
    snapshots_.pop_back();
    return last;
}

} // namespace marvolan
