// Work done once per turn of the event loop, however often a burst of
// commands asks for it in the turn.
#include "model/TurnCoalescing.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace marvolan {
namespace {

// The end of the test's current turn: the events queued so far run.
void endTurn() {
    QCoreApplication::sendPostedEvents();
}

TEST(EndOfTurn, RunsOnceAfterTheTurnHoweverOftenAskedAndAgainInALaterTurn) {
    int runs = 0;
    EndOfTurn end([&] { ++runs; });
    for (int i = 0; i < 3; ++i) {
        end.request();
    }
    EXPECT_TRUE(end.isRequested());
    EXPECT_EQ(runs, 0);
    endTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(end.isRequested());
    endTurn();
    EXPECT_EQ(runs, 1);
    end.request();
    endTurn();
    EXPECT_EQ(runs, 2);
}

TEST(EndOfTurn, DroppedBeforeTheTurnEndsRunsNothing) {
    int runs = 0;
    auto end = std::make_unique<EndOfTurn>([&] { ++runs; });
    end->request();
    end.reset();
    endTurn();
    EXPECT_EQ(runs, 0);
}

// Requests per turn, and the runs seen at once and at each turn's end.
struct CoalescingCase {
    std::string name;
    std::vector<int> requestsPerTurn;
    std::vector<int> runsAfterRequests; // cumulative, before each turn ends
    std::vector<int> runsAfterTurnEnds; // cumulative, once each turn ended
    friend void PrintTo(const CoalescingCase& c, std::ostream* os) { *os << c.name; }
};

class CoalescedInTurnTable : public ::testing::TestWithParam<CoalescingCase> {};

TEST_P(CoalescedInTurnTable, ServesTheFirstAtOnceAndTheRestOnceAtTheTurnsEnd) {
    const CoalescingCase& c = GetParam();
    int runs = 0;
    CoalescedInTurn work([&] { ++runs; });
    for (std::size_t turn = 0; turn < c.requestsPerTurn.size(); ++turn) {
        SCOPED_TRACE(turn);
        for (int i = 0; i < c.requestsPerTurn[turn]; ++i) {
            work.request();
        }
        EXPECT_EQ(runs, c.runsAfterRequests[turn]);
        endTurn();
        EXPECT_EQ(runs, c.runsAfterTurnEnds[turn]);
    }
    endTurn();
    EXPECT_EQ(runs, c.runsAfterTurnEnds.back()); // nothing left over
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, CoalescedInTurnTable,
    ::testing::Values(CoalescingCase{"none", {0}, {0}, {0}}, CoalescingCase{"one", {1}, {1}, {1}},
                      CoalescingCase{"two", {2}, {1}, {2}},
                      CoalescingCase{"fiveThousand", {5000}, {1}, {2}},
                      // The run at a burst's end counts as the first of the next turn.
                      CoalescingCase{"burstThenOne", {5000, 1}, {1, 2}, {2, 3}},
                      CoalescingCase{"oneThenBurst", {1, 0, 3}, {1, 1, 2}, {1, 1, 3}}),
    [](const ::testing::TestParamInfo<CoalescingCase>& info) { return info.param.name; });

TEST(CoalescedInTurn, TheWorkAtTheTurnsEndSeesThingsAsTheyThenStand) {
    int value = 0;
    std::vector<int> seen;
    CoalescedInTurn work([&] { seen.push_back(value); });
    for (value = 1; value <= 5000; ++value) {
        work.request();
    }
    value = 5000;
    endTurn();
    EXPECT_EQ(seen, (std::vector<int>{1, 5000}));
}

TEST(CoalescedInTurn, AFlushServesTheWaitingRequestNowAndNothingIsLeftForTheTurnsEnd) {
    int runs = 0;
    CoalescedInTurn work([&] { ++runs; });
    work.flush();
    EXPECT_EQ(runs, 0); // nothing waits
    work.request();
    work.request();
    EXPECT_TRUE(work.isWaiting());
    work.flush();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(work.isWaiting());
    endTurn();
    EXPECT_EQ(runs, 2);
}

TEST(TurnMemo, ReadsOncePerTurnUnlessForgotten) {
    int reads = 0;
    TurnMemo<int> memo;
    const auto read = [&] { return ++reads; };
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(memo.get(read), 1);
    }
    memo.forget();
    EXPECT_EQ(memo.get(read), 2);
    EXPECT_EQ(memo.get(read), 2);
    endTurn();
    EXPECT_EQ(memo.get(read), 3);
    EXPECT_EQ(reads, 3);
}

} // namespace
} // namespace marvolan
