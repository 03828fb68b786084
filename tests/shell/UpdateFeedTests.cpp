// The update feed read as untrusted text, the choice of the item to offer,
// the version texts that may reach a notification, and when a scheduled
// check is due.

#include "shell/UpdateFeed.h"

#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

// Builds small RSS texts and checks the two ways in which readUpdateFeed turns input down: a bad
// item is left out and named in dropped while its neighbours are read, and a bad document yields
// an error and no feed. feed() and item() join their arguments without escaping, so a case can
// slip in markup, entities or a document type. The later tests need no XML and call
// isAcceptableVersionText, chooseUpdate and updateCheckDelay directly with tables of input and
// expected result.
QByteArray feed(const std::string& items, const std::string& prologue = {}) {
    return QByteArray::fromStdString(
        prologue +
        "<rss version=\"2.0\" xmlns:marvolan=\"https://marvolan.app/xml/update-feed\">"
        "<channel><title>Marvolan</title>" +
        items + "</channel></rss>");
}

// The defaults make an acceptable item, so a case that spoils one field is refused for that field
// alone. The extra text goes in as a further child after the link.
std::string item(const std::string& build, const std::string& version,
                 const std::string& link = "https://marvolan.app/releases/x",
                 const std::string& extra = {}) {
    return "<item><title>Marvolan</title><marvolan:build>" + build +
           "</marvolan:build><marvolan:version>" + version + "</marvolan:version><link>" + link +
           "</link>" + extra + "</item>";
}

TEST(UpdateFeed, ReadsItemsWithTheirFields) {
    const auto reading = readUpdateFeed(
        feed(item("412", "2.1", "https://marvolan.app/releases/2.1",
                  "<description><![CDATA[Fixes <b>Deal</b> & more.]]></description>") +
             item(" 413 ", "2.2-beta+1")));
    // The message is evaluated when the assertion fails, which is when error holds a value.
    ASSERT_FALSE(reading.error.has_value()) << reading.error->message;
    ASSERT_EQ(reading.feed->items.size(), 2u);
    const UpdateItem& first = reading.feed->items[0];
    EXPECT_EQ(first.build, 412u);
    EXPECT_EQ(first.version, "2.1");
    EXPECT_EQ(first.link, "https://marvolan.app/releases/2.1");
    // Notes are text: markup inside stays as characters.
    EXPECT_EQ(first.notes, "Fixes <b>Deal</b> & more.");
    // Written as " 413 " in the feed: blanks around the number do not spoil it.
    EXPECT_EQ(reading.feed->items[1].build, 413u);
    EXPECT_TRUE(reading.feed->dropped.empty());
}

TEST(UpdateFeed, ItemsWithABadFieldAreLeftOutAndNamed) {
    struct Case {
        const char* name;
        std::string item;
    };
    // Two cases sit at limits. The version of 33 characters is one longer than the longest
    // accepted below, and the build of 19 digits would still fit in 64 bits, so it is refused for
    // its length and not for overflow. The last case has a build element without the prefix, which
    // does not count as the feed's own.
    const std::vector<Case> cases{
        {"markup in the version", item("5", "<b>2</b>")},
        {"entity-made markup in the version", item("5", "&lt;b&gt;2")},
        {"blank in the version", item("5", "2 1")},
        {"version too long", item("5", std::string(33, '1'))},
        {"empty version", item("5", "")},
        {"non-ASCII version", item("5", "2.\xC2\xB9")},
        {"negative build", item("-5", "2.1")},
        {"build with a fraction", item("5.5", "2.1")},
        {"build of 19 digits", item("1234567890123456789", "2.1")},
        {"missing build", "<item><marvolan:version>2</marvolan:version><link>https://a.b/</link>"
                          "</item>"},
        {"http link", item("5", "2.1", "http://marvolan.app/x")},
        {"script link", item("5", "2.1", "javascript:alert(1)")},
        {"link without host", item("5", "2.1", "https:///x")},
        {"build in another namespace",
         "<item><build>5</build><marvolan:version>2</marvolan:version><link>https://a.b/</link>"
         "</item>"},
    };
    for (const auto& c : cases) {
        // A good item follows the bad one, to show that reading goes on after an item is left out.
        const auto reading = readUpdateFeed(feed(c.item + item("7", "3.0")));
        ASSERT_FALSE(reading.error.has_value()) << c.name << ": " << reading.error->message;
        ASSERT_EQ(reading.feed->items.size(), 1u) << c.name;
        EXPECT_EQ(reading.feed->items[0].build, 7u) << c.name;
        ASSERT_EQ(reading.feed->dropped.size(), 1u) << c.name;
        // Items are numbered from 1 in the order of the document, counting those left out.
        EXPECT_NE(reading.feed->dropped[0].find("item 1"), std::string::npos) << c.name;
    }
}

TEST(UpdateFeed, DocumentsThatAreRefusedWhole) {
    struct Case {
        const char* name;
        QByteArray document;
    };
    // The first two documents hold an item that would be accepted without the declaration, so the
    // document type alone is what refuses them. The entity case expands to no more than twelve
    // letters: its size plays no part.
    const std::vector<Case> cases{
        {"internal document type",
         feed(item("5", "2"), "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"x\">]>")},
        {"external document type",
         feed(item("5", "2"), "<!DOCTYPE rss SYSTEM \"https://marvolan.app/rss.dtd\">")},
        {"entity expansion", "<!DOCTYPE rss [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                             "<rss><channel><item>&b;</item></channel></rss>"},
        {"undeclared entity", feed("<item>&nope;</item>")},
        {"not XML", "{\"version\": \"2.1\"}"},
        {"unclosed", "<rss><channel><item>"},
        {"another root", "<feed><entry/></feed>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const auto reading = readUpdateFeed(c.document);
        // A refused document sets error and leaves feed empty, so no items read before the failure
        // come through.
        EXPECT_FALSE(reading.feed.has_value()) << c.name;
        EXPECT_TRUE(reading.error.has_value()) << c.name;
    }
    // Ties the refusal to its cause, as any other parse error would satisfy the loop too.
    EXPECT_NE(readUpdateFeed(cases[0].document).error->message.find("document type"),
              std::string::npos);
}

TEST(UpdateFeed, VersionTexts) {
    // The longest text here has 32 characters, and the last one in the bad list has 33. Letters,
    // digits, dot, hyphen and plus pass, while an underscore, a slash or a line break does not.
    for (const char* good :
         {"2", "2.1", "2.1.0-beta.3", "2.1+build.7", "A-z.0", "12345678901234567890123456789012"}) {
        EXPECT_TRUE(isAcceptableVersionText(good)) << good;
    }
    for (const char* bad : {"", "2 1", "2<1", "2&1", "2>1", "2/1", "2\n", "v2_1", "é",
                            "123456789012345678901234567890123"}) {
        EXPECT_FALSE(isAcceptableVersionText(bad)) << bad;
    }
}

TEST(UpdateFeed, TheNewestBuildAboveTheRunningOneIsOffered) {
    // Out of order on purpose of the choice: the newest build is neither first nor last. The two
    // items of build 14 differ in version, which tells which of them was taken.
    const std::vector<UpdateItem> items{{10, "1.0", "", "https://a/1"},
                                        {14, "1.4", "", "https://a/4"},
                                        {12, "1.2", "", "https://a/2"},
                                        {14, "1.4b", "", "https://a/5"}};
    struct Case {
        std::uint64_t current;
        std::optional<std::uint64_t> skipped;
        std::optional<std::string> offered;
    };
    // With build 11 running and 14 skipped, both items of build 14 fall away, 10 is too old, and
    // 12 is left, giving "1.2". With 12 running, that one is no longer above it and nothing is
    // offered.
    const std::vector<Case> cases{
        {9, std::nullopt, "1.4"},         // newest, the first of two equal builds
        {12, std::nullopt, "1.4"},        //
        {14, std::nullopt, std::nullopt}, // the running build is not an update
        {20, std::nullopt, std::nullopt},
        {11, 14, "1.2"}, // the skipped build gives way to the next
        {12, 14, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto chosen = chooseUpdate(items, c.current, c.skipped);
        // Compared as optional versions, so an offer where none is due fails just as a wrong one
        // does.
        EXPECT_EQ(chosen ? std::optional(chosen->version) : std::nullopt, c.offered)
            << "current " << c.current;
    }
    EXPECT_FALSE(chooseUpdate({}, 0, std::nullopt).has_value());
}

TEST(UpdateFeed, AScheduledCheckIsDueADayAfterTheLast) {
    const Date now{800'000'000};
    const double day = 24 * 60 * 60;
    struct Case {
        std::optional<Date> last;
        std::int64_t seconds;
    };
    // Half a second after a check 86399.5 seconds remain, which become 86400, so the check never
    // comes early. A last check an hour ahead of now would give a wait of 90000 seconds, and is
    // due at once instead. NaN fails every ordering comparison, so it needs an answer of its own.
    const std::vector<Case> cases{
        {std::nullopt, 0},                  // never checked
        {now.addingSeconds(-day), 0},       // exactly a day
        {now.addingSeconds(-day * 30), 0},  // long ago
        {now.addingSeconds(-day + 60), 60}, // a minute to go
        {now, static_cast<std::int64_t>(day)},
        {now.addingSeconds(-0.5), static_cast<std::int64_t>(day)}, // rounded up
        {now.addingSeconds(3600), 0},                              // the clock was set back
        {Date{std::nan("")}, 0},                                   // a damaged preference
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updateCheckDelay(c.last, now).count(), c.seconds)
            << (c.last ? c.last->secondsSinceReferenceDate : -1);
    }
}

} // namespace
} // namespace marvolan::testing
