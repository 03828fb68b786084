/*
 * Checks the bounded in-memory log store and the static MarvolanLog calls that feed the shared
 * one. Tests with a store of their own can count entries exactly. Those using shared() look only
 * at its newest entries, because other tests in the same process may have written there first.
 */
#include "core/MarvolanLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace marvolan {
namespace {

// 501 messages, "0" to "500", go into 500 places, so only "0" is dropped and "1" becomes the
// oldest.
TEST(MarvolanLogStore, KeepsTheNewestUpToCapacity) {
    MarvolanLogStore store(500);
    for (int i = 0; i < 501; ++i) {
        store.append(MarvolanLogCategory::layout, std::to_string(i));
    }
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().message, "1");
    EXPECT_EQ(entries.back().message, "500");
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Equal dates are allowed, since two appends can fall within one clock tick.
        EXPECT_LE(entries[i - 1].date, entries[i].date);
    }
}

// A capacity of 0 behaves as 1, so the newest message is still kept.
TEST(MarvolanLogStore, CapacityBelowOneKeepsTheMostRecent) {
    MarvolanLogStore store(0);
    store.append(MarvolanLogCategory::ax, "first");
    store.append(MarvolanLogCategory::ax, "second");
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "second");
}

TEST(MarvolanLogStore, ConcurrentAppendsLoseNothingAndKeepEachThreadsOrder) {
    // The capacity exceeds the 2000 messages written, so a shortfall means a lost append and not
    // an eviction.
    MarvolanLogStore store(5000);
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < 1000; ++i) {
            store.append(MarvolanLogCategory::ax, prefix + std::to_string(i));
        }
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    // Both threads must finish before the entries are read, and before store, which they use by
    // reference, goes out of scope.
    a.join();
    b.join();
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), 2000u);
    int nextA = 0;
    int nextB = 0;
    for (const auto& entry : entries) {
        // Picks the counter for the thread that wrote the entry. The threads may interleave
        // freely, so a0 b0 a1 passes, but a1 ahead of a0 fails.
        int& next = entry.message[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(std::stoi(entry.message.substr(1)), next++);
    }
}

TEST(MarvolanLog, ErrorsArePrefixedInTheRingOnly) {
    MarvolanLog::error("Configuration could not be saved: disk full", MarvolanLogCategory::layout);
    MarvolanLog::info("Marvolan started; Accessibility trusted: true", MarvolanLogCategory::ax);
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_GE(entries.size(), 2u);
    // Second from the end, which holds as long as nothing else logs between the two calls. The
    // size check above keeps the unsigned subtraction from wrapping.
    const auto& error = entries[entries.size() - 2];
    EXPECT_EQ(error.message, "Error: Configuration could not be saved: disk full");
    EXPECT_EQ(error.category, MarvolanLogCategory::layout);
    EXPECT_EQ(entries.back().message, "Marvolan started; Accessibility trusted: true");
    EXPECT_NE(error.id, entries.back().id);
}

TEST(MarvolanLog, SupportReportLinesAndCategories) {
    MarvolanLogStore store(10);
    store.append(MarvolanLogCategory::grid, "Display geometry refreshed");
    const std::string report = store.supportReport();
    // The timestamp varies from run to run, so the search starts at its closing Z.
    EXPECT_NE(report.find("Z [grid] Display geometry refreshed\n"), std::string::npos) << report;
    EXPECT_EQ(logCategoryFromRawValue("layout"), MarvolanLogCategory::layout);
    // Category lookup is case-sensitive.
    EXPECT_FALSE(logCategoryFromRawValue("AX"));
}

TEST(MarvolanLog, MessagesAreDataNotFormats) {
    // A message full of format directives must be stored and sent verbatim.
    MarvolanLog::info("%s %n %d %%", MarvolanLogCategory::update);
    EXPECT_EQ(MarvolanLogStore::shared().entries().back().message, "%s %n %d %%");
}

} // namespace
} // namespace marvolan
