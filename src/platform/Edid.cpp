/*
 * Decodes a display's identity from the first 128 bytes of its EDID data. The size and header are
 * checked first, so the fixed offsets read afterwards stay in bounds; the checksum is not
 * examined. Names come from optional descriptors and stay empty without them.
 */
#include "platform/Edid.h"

#include "core/Text.h"

#include <algorithm>
#include <array>

namespace marvolan {

namespace {

constexpr std::size_t kBlockSize = 128;
constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A 13-byte descriptor text: ends at a line feed, padded with blanks.
std::string descriptorText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0x0A || byte == 0x00) {
            break;
        }
        // Bytes outside printable ASCII become a question mark, so one odd byte doesn't lose the
        // rest of the name.
        text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text::sanitizedUtf8(text, 13);
}

} // namespace

std::optional<EdidIdentity> parseEdid(std::span<const std::uint8_t> data) {
    if (data.size() < kBlockSize || !std::equal(kHeader.begin(), kHeader.end(), data.begin())) {
        return std::nullopt;
    }
    EdidIdentity identity;
    // High byte first, unlike the product code and serial number below. Bytes 0x10 0xAC give
    // 0x10AC, whose five-bit groups 4, 5 and 12 spell DEL.
    identity.manufacturerID = static_cast<std::uint16_t>((data[8] << 8) | data[9]);
    for (const int shift : {10, 5, 0}) {
        const int letter = (identity.manufacturerID >> shift) & 0x1F;
        identity.manufacturer.push_back(
            letter >= 1 && letter <= 26 ? static_cast<char>('A' + letter - 1) : '?');
    }
    identity.productCode = static_cast<std::uint16_t>(data[10] | (data[11] << 8));
    identity.serialNumber =
        static_cast<std::uint32_t>(data[12]) | (static_cast<std::uint32_t>(data[13]) << 8) |
        (static_cast<std::uint32_t>(data[14]) << 16) | (static_cast<std::uint32_t>(data[15]) << 24);
    // Visits offsets 54, 72, 90 and 108; the last ends at 126, before the block's final two bytes.
    // A repeated descriptor type overwrites the earlier text.
    for (std::size_t offset = 54; offset + 18 <= kBlockSize - 2; offset += 18) {
        const auto descriptor = data.subspan(offset, 18);
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0) {
            continue; // a detailed timing, not a text descriptor
        }
        if (descriptor[3] == 0xFC) {
            identity.name = descriptorText(descriptor.subspan(5, 13));
        } else if (descriptor[3] == 0xFF) {
            identity.serialText = descriptorText(descriptor.subspan(5, 13));
        }
    }
    return identity;
}

} // namespace marvolan
