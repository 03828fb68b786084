/*
 * Keeps a list of grid choices beside a hash index that maps each key to its position in that
 * list. Writes and decoding both go through set(), which keeps the two in step. Entries are not
 * erased or reordered here, so stored positions stay valid. A lookup tries the index first and
 * scans the list only when the exact key is unknown.
 */
#include "core/ActiveGridMemory.h"

#include "core/Hash.h"

namespace marvolan {

void ActiveGridMemory::set(ActiveGridKey key, const Uuid& gridID) {
    const auto found = index_.find(key);
    if (found != index_.end()) {
        selections_[found->second].gridID = gridID;
        return;
    }
    // The current size is the position the new entry is about to take, so this must run before
    // push_back. The index also has to copy the key before the next line moves it away.
    index_.emplace(key, selections_.size());
    selections_.push_back({std::move(key), gridID});
}

void ActiveGridMemory::remember(const Uuid& gridID, const DisplayFingerprint& fingerprint,
                                const std::string& spaceID) {
    set({fingerprint, spaceID}, gridID);
}

std::optional<Uuid> ActiveGridMemory::gridID(const DisplayFingerprint& fingerprint,
                                             std::string_view spaceID) const {
    const auto exact = index_.find({fingerprint, std::string(spaceID)});
    if (exact != index_.end()) {
        return selections_[exact->second].gridID;
    }
    // The scan follows list order, so which entry wins depends on when keys were first added, not
    // on how closely they match.
    for (const auto& selection : selections_) {
        if (selection.key.spaceID == spaceID &&
            selection.key.fingerprint.matches(fingerprint, kDisplayRecognitionThreshold)) {
            return selection.gridID;
        }
    }
    return std::nullopt;
}

bool operator==(const ActiveGridMemory& a, const ActiveGridMemory& b) {
    // Keys are unique within each list, so equal sizes plus a match in b for each entry of a prove
    // both hold the same pairs.
    if (a.selections_.size() != b.selections_.size()) {
        return false;
    }
    for (const auto& selection : a.selections_) {
        const auto found = b.index_.find(selection.key);
        if (found == b.index_.end() || b.selections_[found->second].gridID != selection.gridID) {
            return false;
        }
    }
    return true;
}

Json toJson(const ActiveGridKey& value) {
    return Json{{"fingerprint", toJson(value.fingerprint)}, {"spaceID", value.spaceID}};
}

ActiveGridKey fromJson(const JsonValue& v, JsonTag<ActiveGridKey>) {
    return {v.get<DisplayFingerprint>("fingerprint"), v.get<std::string>("spaceID")};
}

Json toJson(const ActiveGridMemory& value) {
    Json pairs = Json::array();
    for (const auto& selection : value.selections()) {
        pairs.push_back(toJson(selection.key));
        pairs.push_back(toJson(selection.gridID));
    }
    return Json{{"selections", std::move(pairs)}};
}

ActiveGridMemory fromJson(const JsonValue& v, JsonTag<ActiveGridMemory>) {
    ActiveGridMemory memory;
    v.with("selections", [&](const JsonValue& pairs) {
        pairs.forEachFlatPair([&](const JsonValue& key, const JsonValue& grid) {
            // A key repeated in the stored list keeps its first position but takes the last grid.
            memory.set(key.as<ActiveGridKey>(), grid.as<Uuid>());
        });
        return 0;
    });
    return memory;
}

} // namespace marvolan

std::size_t
std::hash<marvolan::ActiveGridKey>::operator()(const marvolan::ActiveGridKey& key) const noexcept {
    std::size_t seed = std::hash<marvolan::DisplayFingerprint>{}(key.fingerprint);
    marvolan::hashCombine(seed, key.spaceID);
    return seed;
}
