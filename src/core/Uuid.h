#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marvolan {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default; // the nil UUID
    explicit Uuid(const Bytes& bytes)
        : bytes_(bytes) {}

    // Version 4, random bytes from the kernel.
    static Uuid random();
    // Version 5-style name-based identifier: the first 16 bytes of SHA-256 over
    // namespacePrefix + name, with the version nibble 5 and the RFC 4122 variant.
    static Uuid nameBased(std::string_view namespacePrefix, std::string_view name);
    // Stable identifier of a built-in grid.
    static Uuid forBuiltInGrid(std::string_view gridName);
    // Canonical 8-4-4-4-12 hex form in any case; nothing for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    // Canonical upper-case text form.
    std::string string() const;
    const Bytes& bytes() const { return bytes_; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

// Where fresh identifiers come from. Code that makes records takes one of
// these so that tests can hand in a deterministic sequence.
using UuidGenerator = std::function<Uuid()>;
inline UuidGenerator randomUuidGenerator() {
    return &Uuid::random;
}

} // namespace marvolan

template <> struct std::hash<marvolan::Uuid> {
    std::size_t operator()(const marvolan::Uuid& uuid) const noexcept;
};
