// The marvolan: URL splitter, argument classification and the command line,
// as tables of outside input.

#include "shell/CommandLine.h"
#include "shell/MarvolanURL.h"

#include <gtest/gtest.h>

#include <limits>

namespace marvolan::testing {
namespace {

struct URLCase {
    std::string text;
    bool valid = true;
    std::optional<std::string> host;
    std::string path;
    std::string layoutName;
    std::int64_t cellIndex = 0;
};

TEST(MarvolanURL, SplitsStrictlyAndReadsHostPathNameAndCell) {
    const std::string bigger = "9223372036854775808";
    const std::vector<URLCase> cases = {
        {"marvolan://settings?x=1", true, "settings", "", "", 0},
        {"marvolan://grid/next", true, "grid", "/next", "next", 0},
        {"marvolan://grid/next/", true, "grid", "/next", "next", 0},
        {"marvolan://grid", true, "grid", "", "", 0},
        {"marvolan://Deal", true, "Deal", "", "", 0},
        {"marvolan://layout/Work%20Desk", true, "layout", "/Work Desk", "Work Desk", 0},
        {"marvolan://layout/", true, "layout", "/", "", 0},
        {"marvolan://layout//Work", true, "layout", "//Work", "Work", 0},
        {"marvolan://layout/Team%2520Board", true, "layout", "/Team%20Board", "Team Board", 0},
        {"marvolan://layout/100%25", true, "layout", "/100%", "", 0},
        {"marvolan://layout/B%C3%BCro", true, "layout", "/Büro", "Büro", 0},
        // Bytes that are not text: the path reads as empty, so does the name.
        {"marvolan://layout/%FF%FE", true, "layout", "", "", 0},
        {"marvolan://layout/%2580", true, "layout", "/%80", "", 0},
        // Malformed escapes and characters outside the grammar: no URL.
        {"marvolan://layout/100%", false, {}, "", "", 0},
        {"marvolan://layout/1%2", false, {}, "", "", 0},
        {"marvolan://layout/a b", false, {}, "", "", 0},
        {"marvolan://layout/Büro", false, {}, "", "", 0},
        {"marvolan://deal:x", false, {}, "", "", 0},
        {"marvolan://de%zzal", false, {}, "", "", 0},
        // User information and port are not part of the host.
        {"marvolan://someone:secret@deal:8080", true, "deal", "", "", 0},
        {"marvolan://deal:", true, "deal", "", "", 0},
        {"marvolan://[::1]/x", true, "[::1]", "/x", "x", 0},
        // Without a host.
        {"marvolan:deal", true, std::nullopt, "deal", "deal", 0},
        {"marvolan:///deal", true, std::nullopt, "/deal", "deal", 0},
        // Cells: 1-based, first item wins, anything unreadable is the first.
        {"marvolan://place?cell=3", true, "place", "", "", 2},
        {"marvolan://place", true, "place", "", "", 0},
        {"marvolan://place?cell=0", true, "place", "", "", 0},
        {"marvolan://place?cell=-4", true, "place", "", "", 0},
        {"marvolan://place?cell=x", true, "place", "", "", 0},
        {"marvolan://place?cell=2&cell=5", true, "place", "", "", 1},
        {"marvolan://place?other=9&cell=4", true, "place", "", "", 3},
        {"marvolan://place?Cell=4", true, "place", "", "", 0},
        {"marvolan://place?cell", true, "place", "", "", 0},
        {"marvolan://place?cell=", true, "place", "", "", 0},
        {"marvolan://place?cell=+7", true, "place", "", "", 6},
        {"marvolan://place?cell=%33", true, "place", "", "", 2},
        {"marvolan://place?cell=3x", true, "place", "", "", 0},
        {"marvolan://place?cell=+-3", true, "place", "", "", 0},
        {"marvolan://place?cell=" + bigger, true, "place", "", "", 0},
        {"marvolan://place?cell=-" + bigger, true, "place", "", "", 0},
        {"marvolan://place?cell=9223372036854775807", true, "place", "", "",
         std::numeric_limits<std::int64_t>::max() - 1},
        {"marvolan://place?cell=-9223372036854775808", true, "place", "", "", 0},
        {"marvolan://place?cell=%FF", true, "place", "", "", 0},
        {"marvolan://place?%FF=1&cell=6", true, "place", "", "", 5},
        {"marvolan://place?", true, "place", "", "", 0},
        {"marvolan://place?&&cell=%2B3", true, "place", "", "", 2},
        {"marvolan://place?cell=4#cell=9", true, "place", "", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = MarvolanURL::parse(c.text);
        ASSERT_EQ(url.has_value(), c.valid);
        if (!url) {
            continue;
        }
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->layoutName(), c.layoutName);
        EXPECT_EQ(url->cellIndex(), c.cellIndex);
    }
}

TEST(MarvolanURL, ArgumentsAreURLsFileURIsOrPaths) {
    struct Case {
        std::string argument;
        std::string kind; // url, file, ignored
        std::string path;
    };
    const std::vector<Case> cases = {
        {"marvolan://deal", "url", ""},
        {"MARVOLAN://deal", "file", "MARVOLAN://deal"}, // the scheme is compared exactly
        {"marvolan://layout/100%", "ignored", ""},
        {"file:///tmp/a%20b.marvolanconfig", "file", "/tmp/a b.marvolanconfig"},
        {"file://localhost/tmp/x.marvolanconfig", "file", "/tmp/x.marvolanconfig"},
        {"file://elsewhere/tmp/x.marvolanconfig", "ignored", ""},
        {"file:relative.marvolanconfig", "ignored", ""},
        {"file:///tmp/%00.marvolanconfig", "ignored", ""},
        {"/home/me/My Setup.marvolanconfig", "file", "/home/me/My Setup.marvolanconfig"},
        {"relative.marvolanconfig", "file", "relative.marvolanconfig"},
        {"", "ignored", ""},
        {std::string(4096, 'a'), "file", std::string(4096, 'a')},
        {std::string(4097, 'a'), "ignored", ""},
        {"marvolan://layout/" + std::string(5000, 'x'), "ignored", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.substr(0, 60));
        const OpenedArgument argument = classifyArgument(c.argument);
        if (c.kind == "url") {
            EXPECT_TRUE(std::holds_alternative<OpenedURL>(argument));
        } else if (c.kind == "file") {
            ASSERT_TRUE(std::holds_alternative<OpenedFile>(argument));
            EXPECT_EQ(std::get<OpenedFile>(argument).path, c.path);
        } else {
            EXPECT_TRUE(std::holds_alternative<IgnoredArgument>(argument));
        }
    }
}

TEST(MarvolanURL, ConfigurationFilesByTheirExactExtension) {
    EXPECT_TRUE(isConfigurationFile("/a/b.marvolanconfig"));
    EXPECT_TRUE(isConfigurationFile("b.c.marvolanconfig"));
    EXPECT_FALSE(isConfigurationFile("/a/.marvolanconfig"));
    EXPECT_FALSE(isConfigurationFile("/a/b.MarvolanConfig"));
    EXPECT_FALSE(isConfigurationFile("/a/b.json"));
    EXPECT_FALSE(isConfigurationFile("/a.marvolanconfig/b"));
    EXPECT_FALSE(isConfigurationFile("/a/b.marvolanconfig/"));
}

TEST(MarvolanURL, LogTextsAreShortAndEscaped) {
    EXPECT_EQ(escapedForLog("a\nb\\c\xff"
                            "é"),
              "a\\x0ab\\x5cc\\xffé");
    EXPECT_EQ(escapedForLog(std::string(300, 'x'), 10), std::string(10, 'x') + "…");
    // A character cut at the limit is escaped, not torn.
    EXPECT_EQ(escapedForLog("ab\xc3\xa9", 3), "ab\\xc3…");
}

TEST(CommandLine, OneCommandThenArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<CommandLineCommand> command;
        std::string layoutName;
        std::vector<std::string> rest;
        bool error = false;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, "", {}},
        {{"--deal"}, CommandLineCommand::deal, "", {}},
        {{"--next-grid"}, CommandLineCommand::nextGrid, "", {}},
        {{"--undo", "marvolan://settings"}, CommandLineCommand::undo, "", {"marvolan://settings"}},
        {{"--layout", "Work Desk"}, CommandLineCommand::applyLayout, "Work Desk", {}},
        {{"--layout=Work"}, CommandLineCommand::applyLayout, "Work", {}},
        {{"--layout", ""}, CommandLineCommand::applyLayout, "", {}},
        {{"--layout", "--deal"}, CommandLineCommand::applyLayout, "--deal", {}},
        {{"a.marvolanconfig", "--", "--deal"}, std::nullopt, "", {"a.marvolanconfig", "--deal"}},
        {{"-"}, std::nullopt, "", {"-"}},
        {{"--layout"}, std::nullopt, "", {}, true},
        {{"--deal", "--undo"}, std::nullopt, "", {}, true},
        {{"--deal=1"}, std::nullopt, "", {}, true},
        {{"--frobnicate"}, std::nullopt, "", {}, true},
    };
    for (const auto& c : cases) {
        const auto parsed = CommandLine::parse(c.arguments);
        if (c.error) {
            EXPECT_TRUE(std::holds_alternative<CommandLine::Error>(parsed));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
        const auto& line = std::get<CommandLine>(parsed);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.layoutName, c.layoutName);
        EXPECT_EQ(line.arguments, c.rest);
    }
}

TEST(CommandLine, PathsBecomeAbsoluteInTheStartsFolder) {
    EXPECT_EQ(absoluteArguments({"a.marvolanconfig", "../b.marvolanconfig", "/c.marvolanconfig",
                                 "marvolan://deal", "file:///d.marvolanconfig"},
                                "/home/me"),
              (std::vector<std::string>{"/home/me/a.marvolanconfig", "/home/me/../b.marvolanconfig",
                                        "/c.marvolanconfig", "marvolan://deal",
                                        "file:///d.marvolanconfig"}));
    EXPECT_EQ(absoluteArguments({"a"}, "/"), std::vector<std::string>{"/a"});
}

} // namespace
} // namespace marvolan::testing
