/*
 * Turns feed bytes into checked update items and decides which item to offer and when to check
 * again. readUpdateFeed() walks the XML in one pass, readItem() collects the raw texts of an item,
 * and checkItem() turns them into an UpdateItem or a sentence for the log. A bad field costs its
 * item, while a fault in the XML costs the whole reading. Nothing here keeps state between calls.
 */
#include "shell/UpdateFeed.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

namespace marvolan {

namespace {

// The notes shown in the update window; the rest of a longer text is cut.
constexpr qsizetype kMaximumNotesLength = 64 * 1024;

// QUrl keeps schemes in lower case, so a link written with HTTPS passes too, while one without a
// host is refused.
bool isHttpsLink(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Texts as found, not yet judged. If an element occurs twice in an item, the later one replaces
// the earlier.
struct ItemFields {
    std::optional<QString> build;
    std::optional<QString> version;
    QString notes;
    QString link;
};

// Reads one <item>, the reader on its start; the reader ends on its end.
ItemFields readItem(QXmlStreamReader& reader) {
    ItemFields fields;
    const QString ours = QString::fromUtf8(kUpdateFeedNamespace.data(),
                                           static_cast<qsizetype>(kUpdateFeedNamespace.size()));
    // Each branch must consume its element up to the end tag; otherwise that tag would end this
    // loop and the fields after it would be lost. An XML error ends the loop as well, so the
    // caller checks hasError() before using the result.
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        const bool isOurs = reader.namespaceUri() == ours;
        const bool isPlain = reader.namespaceUri().isEmpty();
        if (isOurs && name == QLatin1String("build")) {
            // Untrimmed, a number on a line of its own would fail the digits-only test.
            fields.build = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isOurs && name == QLatin1String("version")) {
            fields.version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isPlain && name == QLatin1String("description")) {
            fields.notes = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isPlain && name == QLatin1String("link")) {
            fields.link = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else {
            reader.skipCurrentElement();
        }
    }
    return fields;
}

// The item, or the sentence that says why it is left out.
std::variant<UpdateItem, std::string> checkItem(const ItemFields& fields, std::size_t index) {
    const std::string where = "Update feed item " + std::to_string(index + 1);
    const auto build = fields.build ? parseBuildNumber(fields.build->toStdString()) : std::nullopt;
    if (!build) {
        return where + " has no valid build number and is ignored.";
    }
    const std::string version = fields.version ? fields.version->toStdString() : std::string();
    if (!isAcceptableVersionText(version)) {
        return where + " has a version text outside 0-9, A-Z, a-z, '.', '+', '-' (1 to 32 "
                       "characters) and is ignored.";
    }
    // Strict parsing refuses a link with a bare space in it instead of repairing it.
    const QUrl link(fields.link, QUrl::StrictMode);
    if (!isHttpsLink(link)) {
        return where + " has no https link and is ignored.";
    }
    UpdateItem item;
    item.build = *build;
    item.version = version;
    // Cut by UTF-16 units before the conversion, so the stored UTF-8 can take up to three bytes
    // per unit.
    item.notes = fields.notes.left(kMaximumNotesLength).toStdString();
    item.link = link.toString(QUrl::FullyEncoded).toStdString();
    return item;
}

} // namespace

UpdateFeedReading readUpdateFeed(const QByteArray& document) {
    QXmlStreamReader reader(document);
    UpdateFeed feed;
    std::size_t itemIndex = 0;
    bool sawRss = false;
    int depth = 0; // 1 inside <rss>, 2 inside its <channel>
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // A document type stands before the root element, so this returns before an item is read
        // or a declared entity is used.
        if (token == QXmlStreamReader::DTD) {
            return {std::nullopt, UpdateFeedError{"The update feed declares a document type, "
                                                  "which is not accepted."}};
        }
        if (token == QXmlStreamReader::StartElement) {
            const auto name = reader.name();
            if (depth == 0) {
                if (name != QLatin1String("rss") || !reader.namespaceUri().isEmpty()) {
                    return {std::nullopt, UpdateFeedError{"The update feed is not an RSS feed."}};
                }
                sawRss = true;
                depth = 1;
            } else if (depth == 1 && name == QLatin1String("channel") &&
                       reader.namespaceUri().isEmpty()) {
                depth = 2;
            } else if (depth == 2 && name == QLatin1String("item") &&
                       reader.namespaceUri().isEmpty()) {
                const ItemFields fields = readItem(reader);
                if (reader.hasError()) {
                    // Leads to the refusal after the loop: the items read so far are given up too.
                    break;
                }
                // The index grows for dropped items as well, so a message about item 3 means the
                // third in the document.
                auto checked = checkItem(fields, itemIndex++);
                if (auto* item = std::get_if<UpdateItem>(&checked)) {
                    feed.items.push_back(std::move(*item));
                } else {
                    feed.dropped.push_back(std::get<std::string>(std::move(checked)));
                }
            } else {
                reader.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Items and skipped elements are consumed together with their end tags, so the ends
            // arriving here are those of the channel and of rss.
            --depth;
        }
    }
    if (reader.hasError()) {
        return {std::nullopt, UpdateFeedError{"The update feed is not well-formed XML: " +
                                              reader.errorString().toStdString()}};
    }
    if (!sawRss) {
        return {std::nullopt, UpdateFeedError{"The update feed is not an RSS feed."}};
    }
    return {std::move(feed), std::nullopt};
}

bool isAcceptableVersionText(std::string_view text) {
    if (text.empty() || text.size() > 32) {
        return false;
    }
    // Spelled out as ASCII ranges, so the locale has no say and the bytes of a non-ASCII letter
    // are refused.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '.' || c == '+' || c == '-';
    });
}

std::optional<std::uint64_t> parseBuildNumber(std::string_view text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // Cannot overflow: just digits are left, and 18 nines stay below the largest signed 64-bit
    // value, about 9.22e18. So a build also fits std::int64_t. Leading zeros vanish: 007 gives 7.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<UpdateItem> chooseUpdate(const std::vector<UpdateItem>& items,
                                       std::uint64_t currentBuild,
                                       std::optional<std::uint64_t> skippedBuild) {
    const UpdateItem* best = nullptr;
    for (const auto& item : items) {
        // An empty skippedBuild equals no build. With 400 running and 412 skipped, a feed of 398,
        // 412 and 410 offers 410.
        if (item.build <= currentBuild || item.build == skippedBuild) {
            continue;
        }
        if (!best || item.build > best->build) {
            best = &item;
        }
    }
    return best ? std::optional<UpdateItem>(*best) : std::nullopt;
}

std::chrono::seconds updateCheckDelay(std::optional<Date> lastCheck, Date now) {
    // NaN compares false with everything, so without the isfinite test it would get as far as the
    // cast below.
    if (!lastCheck || !std::isfinite(lastCheck->secondsSinceReferenceDate) || *lastCheck > now) {
        return std::chrono::seconds(0);
    }
    const double elapsed = now.secondsSinceReferenceDate - lastCheck->secondsSinceReferenceDate;
    const double interval = static_cast<double>(kUpdateCheckInterval.count());
    if (elapsed >= interval) {
        return std::chrono::seconds(0);
    }
    // Rounded up so that the wait does not end early: 86399.5 seconds after the last check 0.5
    // remains and the result is 1, where cutting off would give 0 and call the check due.
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(interval - elapsed)));
}

} // namespace marvolan
