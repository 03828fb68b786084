#pragma once

// The update feed and the decisions around it, as plain functions: reading
// the RSS document, which item to offer, whether a scheduled check is due.
// The feed comes from a server and is read as untrusted text: no document
// type, no entities beyond XML's own, every item checked field by field.
//
// The feed is RSS 2.0 whose items carry two elements of Marvolan's own
// namespace beside the usual title, link and description:
//
//   <rss version="2.0" xmlns:marvolan="https://marvolan.app/xml/update-feed">
//     <channel><item>
//       <marvolan:build>412</marvolan:build>
//       <marvolan:version>2.1</marvolan:version>
//       <description>What changed, as plain text.</description>
//       <link>https://marvolan.app/releases/2.1</link>
//     </item></channel>
//   </rss>

#include "core/Date.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

inline constexpr std::string_view kUpdateFeedNamespace = "https://marvolan.app/xml/update-feed";

struct UpdateItem {
    std::uint64_t build = 0; // compared with the running program's build
    std::string version;     // shown to people: "2.1"
    std::string notes;       // plain text, possibly empty
    std::string link;        // the release page, always https
    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

struct UpdateFeed {
    std::vector<UpdateItem> items;
    // One sentence per item left out, for the log.
    std::vector<std::string> dropped;
};

struct UpdateFeedError {
    std::string message;
};

// The items of a feed document, or why the document as a whole is refused.
// Items with a bad field are left out and named in `dropped`.
struct UpdateFeedReading {
    std::optional<UpdateFeed> feed;
    std::optional<UpdateFeedError> error;
};
UpdateFeedReading readUpdateFeed(const QByteArray& document);

// A version text that may be shown and put into a notification: 1 to 32 of
// the characters 0-9, A-Z, a-z, '.', '+' and '-'.
bool isAcceptableVersionText(std::string_view text);

// Builds are whole decimal numbers of at most 18 digits, without sign.
std::optional<std::uint64_t> parseBuildNumber(std::string_view text);

// The item to offer: the newest build above the running one, leaving out a
// build the user chose to skip. Among equal builds the first listed wins.
std::optional<UpdateItem> chooseUpdate(const std::vector<UpdateItem>& items,
                                       std::uint64_t currentBuild,
                                       std::optional<std::uint64_t> skippedBuild);

// How long a scheduled check waits from now: nothing when the last check is
// unknown, a day or more old, or lies in the future (a clock set back must
// not stop the checks for good); else until a day after the last check.
inline constexpr std::chrono::seconds kUpdateCheckInterval{24 * 60 * 60};
std::chrono::seconds updateCheckDelay(std::optional<Date> lastCheck, Date now);

} // namespace marvolan
