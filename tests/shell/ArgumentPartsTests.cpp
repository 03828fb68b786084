// How a second start splits its URLs and files over calls to the running
// program: in order, none lost, none empty, none over the part size.
#include "shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvolan::testing {
namespace {

struct PartsCase {
    std::size_t arguments;
    std::size_t perPart;
    std::vector<int> sizes;
};

TEST(ArgumentParts, KeepTheOrderAndSplitAtThePartSize) {
    const std::vector<PartsCase> cases = {
        {0, 250, {}},
        {1, 250, {1}},
        {250, 250, {250}},
        {251, 250, {250, 1}},
        {5000, 250, std::vector<int>(20, 250)},
        {3, 1, {1, 1, 1}},
        {3, 0, {1, 1, 1}}, // a part holds one at least
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.arguments) + " in parts of " + std::to_string(c.perPart));
        std::vector<std::string> arguments;
        for (std::size_t i = 0; i < c.arguments; ++i) {
            arguments.push_back("marvolan://place?cell=" + std::to_string(i));
        }
        const auto parts = SingleInstance::argumentParts(arguments, c.perPart);
        std::vector<int> sizes;
        QStringList joined;
        for (const QStringList& part : parts) {
            sizes.push_back(static_cast<int>(part.size()));
            joined += part;
        }
        EXPECT_EQ(sizes, c.sizes);
        ASSERT_EQ(static_cast<std::size_t>(joined.size()), arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            EXPECT_EQ(joined[static_cast<qsizetype>(i)].toStdString(), arguments[i]);
        }
    }
}

} // namespace
} // namespace marvolan::testing
