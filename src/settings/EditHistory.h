#pragma once

// The Layouts page's own history of grid edits: whole-grid snapshots taken
// before each change, oldest first, kept apart from the model's undo stack of
// window operations and never stored.

#include "core/Grid.h"
#include "core/Uuid.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace marvolan {

class EditHistory {
public:
    static constexpr std::size_t capacity = 50;

    // Adds the grid unless it equals the last snapshot; the oldest snapshot
    // goes when more than `capacity` would be kept.
    void record(const Grid& grid);
    // Whether the last snapshot belongs to the selected grid.
    bool canUndo(const std::optional<Uuid>& selected) const;
    // Removes and returns the last snapshot; nothing when empty.
    std::optional<Grid> pop();
    void clear() { snapshots_.clear(); }
    std::size_t size() const { return snapshots_.size(); }
    const std::deque<Grid>& snapshots() const { return snapshots_; }

private:
    std::deque<Grid> snapshots_;
};

} // namespace marvolan
