/*
 * Tests the functions that read and write desktop entries. parseDesktopEntry turns file text into
 * a DesktopEntry, and splitExec cuts its exec value into arguments; execEntryValue and
 * quotedExecArgument go the opposite way. Two layers of escaping are involved: parsing undoes the
 * string escapes of the file, and splitting undoes the quoting of the command line, so a written
 * value has to survive both in that order. The last test checks TryExec against real files.
 */
#include "platform/freedesktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using Arguments = std::vector<std::string>;

TEST(DesktopEntryTest, ReadsTheMainGroupOnly) {
    // Blanks around an equals sign are dropped, the first of two Name keys counts, and the keys of
    // the action group must not overwrite those of the main group.
    const auto entry = parseDesktopEntry("# a comment\n"
                                         "[Desktop Entry]\n"
                                         "Type = Application\n"
                                         "Name=Text Editor\n"
                                         "Exec=editor --new-window %U\n"
                                         "TryExec=editor\n"
                                         "StartupWMClass=Editor\n"
                                         "NoDisplay=true\n"
                                         "Hidden=false\n"
                                         "Name=Second Name Ignored\n"
                                         "\n"
                                         "[Desktop Action new]\n"
                                         "Name=New Window\n"
                                         "Exec=other\n",
                                         "");
    ASSERT_TRUE(entry.has_value());
    // The last two values stand for Hidden and NoDisplay in that order, the reverse of the input:
    // Hidden=false gives false, NoDisplay=true gives true.
    EXPECT_EQ(*entry, (DesktopEntry{"Application", "Text Editor", "editor --new-window %U",
                                    "editor", "Editor", false, true}));
}

TEST(DesktopEntryTest, RefusesWhatIsNoDesktopEntry) {
    // The bytes ff and fe never occur in UTF-8. In the last case the name alone is as long as the
    // limit, so the header pushes the text over it.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"no main group", "[Desktop Action x]\nName=A\n"},
        {"keys without a group", "Name=A\nExec=a\n"},
        {"invalid UTF-8", "[Desktop Entry]\nName=\xff\xfe\n"},
        {"too long", "[Desktop Entry]\nName=" + std::string(kMaxDesktopEntryBytes, 'a') + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseDesktopEntry(c.text, "").has_value()) << c.label;
    }
}

TEST(DesktopEntryTest, NameFollowsTheLocaleFromMostToLeastSpecific) {
    const std::string text = "[Desktop Entry]\n"
                             "Name=Files\n"
                             "Name[de]=Dateien\n"
                             "Name[de_AT]=Dateien (AT)\n"
                             "Name[sr@latin]=Datoteke\n"
                             "Name[sr_RS.UTF-8@latin]=Datoteke (RS)\n";
    // The encoding plays no part on either side: de_AT.UTF-8 finds the key de_AT, and sr_RS@latin
    // finds the key that has UTF-8 in it. Without an entry for the country, the language decides,
    // with its modifier if there is one: sr_ME with latin falls back to sr@latin, and de_DE to de.
    // A language without any entry gets the plain Name.
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"", "Files"},
        {"fr_FR.UTF-8", "Files"},
        {"de_DE.UTF-8", "Dateien"},
        {"de_AT.UTF-8", "Dateien (AT)"},
        {"de", "Dateien"},
        {"sr_RS@latin", "Datoteke (RS)"},
        {"sr_ME.UTF-8@latin", "Datoteke"},
    };
    for (const auto& c : cases) {
        const auto entry = parseDesktopEntry(text, c.locale);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name, c.name) << c.locale;
    }
}

TEST(DesktopEntryTest, StringEscapesAreUndone) {
    const auto entry = parseDesktopEntry(
        "[Desktop Entry]\nName=Tab\\there\\sand\\\\back\\x\nExec=\"a\\\\\\\\b\"\n", "");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Tab\there and\\back\\x");
    EXPECT_EQ(entry->exec, "\"a\\\\b\"");
    EXPECT_EQ(splitExec(entry->exec), (Arguments{"a\\b"}));
}

TEST(DesktopEntryTest, SplitsCommandLines) {
    // A field code on its own leaves no argument, but --file=%f keeps its prefix and becomes
    // --file=. A doubled percent sign gives a single one, inside quotes too. An unknown code, a
    // lone percent sign at the end or an open quote refuses the whole line. The line must also
    // yield a program that is not empty: %U alone and a leading \"\" are refused, although \"\" is
    // a valid later argument.
    const struct {
        const char* exec;
        std::optional<Arguments> arguments;
    } cases[] = {
        {"app", Arguments{"app"}},
        {"  app   -a\t-b  ", Arguments{"app", "-a", "-b"}},
        {R"(app "two words" "semi;colon")", Arguments{"app", "two words", "semi;colon"}},
        {R"(app "q\"uote" "back\\slash" "\$HOME" "\`x\`")",
         Arguments{"app", "q\"uote", "back\\slash", "$HOME", "`x`"}},
        {R"(app "" x)", Arguments{"app", "", "x"}},
        {"app 'single $quoted' plain\\ blank", Arguments{"app", "single $quoted", "plain blank"}},
        {"app %f %F %u %U %d %D %n %N %i %c %k %v %m", Arguments{"app"}},
        {"app --file=%f 100%% \"50%%\"", Arguments{"app", "--file=", "100%", "50%"}},
        {"app a;b|c>d", Arguments{"app", "a;b|c>d"}}, // no shell: taken literally
        {"\"/opt/My App/run\" -x", Arguments{"/opt/My App/run", "-x"}},
        {"app \"unterminated", std::nullopt},
        {"app 'unterminated", std::nullopt},
        {"app %z", std::nullopt},
        {"app %", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"%U", std::nullopt},
        {"\"\" arg", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitExec(c.exec), c.arguments) << c.exec;
    }
}

TEST(DesktopEntryTest, QuotedArgumentsSurviveTheFileAndTheSplit) {
    // The list gathers characters that one of the two layers treats specially, besides an empty
    // argument and plain words. Each must come back unchanged from writing, parsing and splitting.
    const Arguments arguments = {"/home/u/My Apps/marvolan",
                                 "--flag",
                                 "",
                                 "semi;colon and blank",
                                 "quote\" back\\slash $dollar `tick`",
                                 "100%",
                                 "tab\tnewline\nreturn\r",
                                 "'single'",
                                 "~user",
                                 "plain"};
    const std::string value = execEntryValue(arguments);
    // A raw line end would finish the Exec line early and cut off the rest of the value, so the
    // one among the arguments has to be written as an escape.
    EXPECT_EQ(value.find('\n'), std::string::npos);
    const auto entry = parseDesktopEntry("[Desktop Entry]\nExec=" + value + "\n", "");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(splitExec(entry->exec), arguments) << value;
    EXPECT_EQ(quotedExecArgument("plain"), "plain");
    EXPECT_EQ(quotedExecArgument("a b"), "\"a b\"");
    // A percent sign is doubled but does not by itself call for quotes.
    EXPECT_EQ(quotedExecArgument("50%"), "50%%");
}

TEST(DesktopEntryTest, TryExecNeedsAnExecutableProgram) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath("program");
    const QString plain = folder.filePath("plain");
    // Both files get the same content, so the execute permission set below is the only difference
    // between them.
    for (const QString& path : {program, plain}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    // An entry without TryExec sets no condition and counts as installed.
    EXPECT_TRUE(isTryExecInstalled(""));
    EXPECT_TRUE(isTryExecInstalled(program.toStdString()));
    EXPECT_FALSE(isTryExecInstalled(plain.toStdString()));
    EXPECT_FALSE(isTryExecInstalled(folder.filePath("missing").toStdString()));
    EXPECT_FALSE(isTryExecInstalled(folder.path().toStdString())); // a folder
    // A bare name is looked up, so this needs sh to be installed on the machine running the test.
    EXPECT_TRUE(isTryExecInstalled("sh"));
    // A relative path with a slash is neither a bare name nor an absolute path, and is refused.
    EXPECT_FALSE(isTryExecInstalled("bin/sh"));
    EXPECT_FALSE(isTryExecInstalled("marvolan-no-such-program"));
}

} // namespace
} // namespace marvolan
