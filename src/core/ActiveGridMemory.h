#pragma once

#include "core/DisplayFingerprint.h"
#include "core/Json.h"
#include "core/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marvolan {

// The Space identifier the application model uses for every Space.
inline constexpr std::string_view kCurrentVisibleSpaceID = "current-visible-space";

struct ActiveGridKey {
    DisplayFingerprint fingerprint;
    std::string spaceID;

    friend bool operator==(const ActiveGridKey&, const ActiveGridKey&) = default;
};

} // namespace marvolan

template <> struct std::hash<marvolan::ActiveGridKey> {
    std::size_t operator()(const marvolan::ActiveGridKey& key) const noexcept;
};

namespace marvolan {

// The grid last made active per display and Space. Entries keep the order in
// which their keys were first remembered (or decoded), so that a fuzzy lookup
// that several entries satisfy always answers with the same one.
class ActiveGridMemory {
public:
    struct Selection {
        ActiveGridKey key;
        Uuid gridID;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    ActiveGridMemory() = default;

    // Sets the grid for exactly this key, replacing any earlier choice.
    void remember(const Uuid& gridID, const DisplayFingerprint& fingerprint,
                  const std::string& spaceID);

    // The exact key's grid, else the first entry of the same Space whose
    // fingerprint is alike enough (recognition threshold).
    std::optional<Uuid> gridID(const DisplayFingerprint& fingerprint,
                               std::string_view spaceID) const;

    const std::vector<Selection>& selections() const { return selections_; }

    // Same key-to-grid pairs, whatever their order.
    friend bool operator==(const ActiveGridMemory& a, const ActiveGridMemory& b);

private:
    void set(ActiveGridKey key, const Uuid& gridID);

    std::vector<Selection> selections_;
    std::unordered_map<ActiveGridKey, std::size_t> index_;

    friend ActiveGridMemory fromJson(const JsonValue& v, JsonTag<ActiveGridMemory>);
};

Json toJson(const ActiveGridKey& value);
ActiveGridKey fromJson(const JsonValue& v, JsonTag<ActiveGridKey>);
// {"selections": [key, "UUID", key, "UUID", ...]}
Json toJson(const ActiveGridMemory& value);
ActiveGridMemory fromJson(const JsonValue& v, JsonTag<ActiveGridMemory>);

} // namespace marvolan
