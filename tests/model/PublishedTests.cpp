/*
 * Checks how a Published value tells others of its changes: subscribers hear the current value on
 * joining and then each assignment, and callbacks on the property itself run for changes only. The
 * tests record what each listener hears and compare counts and order. A Subscription keeps its
 * listener attached until it is reset, so the tests hold it in a variable.
 */
#include "model/Published.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvolan {
namespace {

TEST(PublishedTest, NewSubscriberGetsTheCurrentValueAtOnceAndEveryAssignmentAfter) {
    int combined = 0;
    Published<std::string> message("Ready", [&] { ++combined; });
    std::vector<std::string> seen;
    auto subscription = message.subscribe([&](const std::string& value) { seen.push_back(value); });
    message = "Ready"; // equal values are announced too
    message = "Grid: Halves";
    // The first "Ready" comes from subscribing, the second from the equal assignment.
    EXPECT_EQ(seen, (std::vector<std::string>{"Ready", "Ready", "Grid: Halves"}));
    // The constructor's callback counts the two assignments; neither the initial value nor the
    // subscription runs it.
    EXPECT_EQ(combined, 2);
}

TEST(PublishedTest, DidSetRunsAfterSubscribersWithTheValueStored) {
    std::vector<std::string> order;
    Published<int> value(0);
    // Reads the property itself rather than an argument, so the entry shows what is stored by the
    // time the callback runs.
    value.setDidSet([&] { order.push_back("didSet " + std::to_string(*value)); });
    auto subscription =
        value.subscribe([&](const int& v) { order.push_back("subscriber " + std::to_string(v)); });
    value = 7;
    EXPECT_EQ(order, (std::vector<std::string>{"subscriber 0", "subscriber 7", "didSet 7"}));
}

TEST(PublishedTest, SubscribersMayLeaveOrJoinWhileTold) {
    Published<int> value(0);
    int first = 0;
    int second = 0;
    // Declared before the first listener, which captures it by reference and ends it later.
    Subscription secondSubscription;
    Subscription firstSubscription = value.subscribe([&](const int& v) {
        ++first;
        if (v == 1) {
            secondSubscription.reset(); // the second one is not told of 1
        }
    });
    secondSubscription = value.subscribe([&](const int&) { ++second; });
    value = 1;
    value = 2;
    // Told of 0 on joining, then of 1 and 2.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1); // only its initial value
}

TEST(PublishedTest, EndedSubscriptionHearsNothingAndMayOutliveTheProperty) {
    int calls = 0;
    Subscription subscription;
    {
        Published<int> value(0);
        subscription = value.subscribe([&](const int&) { ++calls; });
        subscription.reset();
        value = 3;
        subscription = value.subscribe([&](const int&) { ++calls; });
    }
    subscription.reset(); // the property is gone: nothing happens
    // One call for each of the two subscriptions' initial values; the assignment of 3 fell between
    // them, when nobody was listening.
    EXPECT_EQ(calls, 2);
}

TEST(PublishedTest, ModifyChangesInPlaceAndAnnouncesOnce) {
    Published<std::vector<int>> list({1});
    int told = 0;
    auto subscription = list.subscribe([&](const std::vector<int>&) { ++told; });
    list.modify([](std::vector<int>& items) { items.push_back(2); });
    EXPECT_EQ(*list, (std::vector<int>{1, 2}));
    // Once on subscribing and once for the whole modification.
    EXPECT_EQ(told, 2);
}

} // namespace
} // namespace marvolan
