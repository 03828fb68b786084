#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace marvolan {

// The identity a display reports in its EDID block.
struct EdidIdentity {
    std::uint16_t manufacturerID = 0; // the raw packed PNP id
    std::string manufacturer;         // its three letters, e.g. "DEL"
    std::uint16_t productCode = 0;
    std::uint32_t serialNumber = 0;
    std::string name;       // display product name descriptor; may be empty
    std::string serialText; // serial number descriptor; may be empty
    friend bool operator==(const EdidIdentity&, const EdidIdentity&) = default;
};

// Nothing for data that is not an EDID base block (wrong header or too short).
std::optional<EdidIdentity> parseEdid(std::span<const std::uint8_t> data);

} // namespace marvolan
