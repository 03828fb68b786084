/*
 * Makes, parses, prints and hashes 16-byte identifiers. Random and name-based ones both fill the
 * bytes first and then overwrite the version and variant bits, so those bits carry no randomness
 * or digest.
 */
#include "core/Uuid.h"

#include "core/Sha256.h"

#include <cerrno>
#include <sys/random.h>

#include <algorithm>

#include <stdexcept>

namespace marvolan {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which parse turns into a refusal.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isDashPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    Bytes bytes;
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // The call may deliver fewer bytes than asked for, so each round continues after those
        // already filled.
        const ssize_t read = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // A signal that interrupts the call is no failure, so it is tried again. Anything else
        // without bytes throws, because the array is not initialised and must not become an
        // identifier.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            throw std::runtime_error("The system random number generator failed.");
        }
        filled += static_cast<std::size_t>(read);
    }
    // The upper four bits become the version and the lower four stay: 0xAB turns into 0x4B. In
    // byte 8 only the top two bits are replaced, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

// The two parts are hashed with nothing between them, so the prefix has to bring its own
// separator, like the colon in forBuiltInGrid.
Uuid Uuid::nameBased(std::string_view namespacePrefix, std::string_view name) {
    std::string input;
    input.reserve(namespacePrefix.size() + name.size());
    input.append(namespacePrefix).append(name);
    const auto digest = sha256(input);
    Bytes bytes;
    std::copy(digest.begin(), digest.begin() + bytes.size(), bytes.begin());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

// The same name gives the same identifier on every run. Changing the prefix would give the grids
// new identifiers that no longer equal stored ones.
Uuid Uuid::forBuiltInGrid(std::string_view gridName) {
    return nameBased("marvolan/grid/v1:", gridName);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Reading i + 1 stays inside the text: the groups hold 8, 4, 4, 4 and 12 digits, all even,
        // so the last pair starts at 34. The 32 digits fill exactly 16 bytes.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1)) {
            return std::nullopt;
        }
        bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::string() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Counted in bytes, not characters: dashes before bytes 4, 6, 8 and 10 land at text
        // positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes_[i] >> 4];
        text += kDigits[bytes_[i] & 0x0F];
    }
    return text;
}

} // namespace marvolan

// Mixes the bytes in order, so the same bytes in another order generally hash differently. The
// multiplication is unsigned and wraps on overflow.
std::size_t std::hash<marvolan::Uuid>::operator()(const marvolan::Uuid& uuid) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    for (auto b : uuid.bytes()) {
        h = (h ^ b) * 1099511628211ULL;
    }
    return h;
}
