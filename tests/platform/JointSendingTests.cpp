#include "platform/x11/JointSending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace marvolan {
namespace {

using namespace std::chrono_literals;

// What each party of a group does: hands its part over, leaves (before or
// after the others came), leaves and then hands a part over all the same,
// or never comes.
enum class Act { send, leave, leaveThenSend, absent };

struct Case {
    const char* name;
    std::vector<Act> parties;
    bool jointSendingFails;
    std::chrono::milliseconds wait;
    // The parts of each sending, in no particular order of the sendings.
    std::vector<std::vector<int>> sendings;
};

// A party's part is its number; the answer to a part is ten times it.
TEST(JointSendingTest, EveryPartyGetsTheAnswerToItsOwnPartFromTheSendingItWentOutIn) {
    // Against hangs only: a group whose parties all come never waits it out.
    constexpr auto kLong = 20s;
    const Case cases[] = {
        {"every party hands its part over: one sending",
         {Act::send, Act::send, Act::send},
         false,
         kLong,
         {{0, 1, 2}}},
        {"one party alone", {Act::send}, false, kLong, {{0}}},
        {"a party leaves: the others go out together without it",
         {Act::send, Act::leave, Act::send},
         false,
         kLong,
         {{0, 2}}},
        {"a party hands a part over after it left: that part goes out alone",
         {Act::send, Act::leaveThenSend, Act::send},
         false,
         kLong,
         {{0, 2}, {1}}},
        {"the joint sending fails: each party sends its own part",
         {Act::send, Act::send, Act::send},
         true,
         kLong,
         {{0}, {1}, {2}}},
        {"a party never comes: each of the others sends its own part once its wait ran out",
         {Act::send, Act::absent, Act::send},
         false,
         50ms,
         {{0}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JointSending<int, int> sending(c.parties.size(), c.wait);
        std::mutex lock;
        std::vector<std::vector<int>> sendings;
        const JointSending<int, int>::Send sendNow = [&](std::vector<int> parts) {
            std::lock_guard guard(lock);
            if (c.jointSendingFails && parts.size() > 1) {
                throw std::runtime_error("the sending failed");
            }
            sendings.push_back(parts);
            std::vector<int> answers;
            for (const int part : parts) {
                answers.push_back(part * 10);
            }
            return answers;
        };
        std::vector<std::future<int>> answers(c.parties.size());
        for (std::size_t i = 0; i < c.parties.size(); ++i) {
            const Act act = c.parties[i];
            if (act == Act::leave) {
                sending.leave(i);
                continue;
            }
            if (act == Act::absent) {
                continue;
            }
            answers[i] = std::async(std::launch::async, [&, i, act] {
                if (act == Act::leaveThenSend) {
                    sending.leave(i);
                }
                return sending.send(i, static_cast<int>(i), sendNow);
            });
        }
        for (std::size_t i = 0; i < c.parties.size(); ++i) {
            if (answers[i].valid()) {
                EXPECT_EQ(answers[i].get(), static_cast<int>(i) * 10) << "party " << i;
            }
        }
        for (std::vector<int>& parts : sendings) {
            std::sort(parts.begin(), parts.end());
        }
        std::sort(sendings.begin(), sendings.end());
        EXPECT_EQ(sendings, c.sendings);
    }
}

} // namespace
} // namespace marvolan
