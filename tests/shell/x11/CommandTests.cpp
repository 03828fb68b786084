// The program's D-Bus object and command line from outside, in a private
// session: gdbus calls and their answers, the interface as introspected,
// and second starts that hand their command over.

#include "ShellProcesses.h"
#include "core/GridPresetLibrary.h"
#include "core/Json.h"
#include "core/MarvolanConfiguration.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

// Starts the built program as a process of its own and works on it from outside, through gdbus,
// dbus-send, further starts of the same program and, for windows, xdotool. A call gives an exit
// status, while what the action did is read back with lastActionMessage(), so the tests check
// both. The program must be answering before the direct calls are made, hence the assertions on
// answers(). Anything it reads at start, such as the saved layouts, has to be written before that.
const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);
TEST(Commands, TheObjectOffersExactlyItsMethodsAndAnswersThem) {
    Started marvolan(kMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();
    const Outcome introspection =
        runFully(QStringLiteral("gdbus"),
                 {QStringLiteral("introspect"), QStringLiteral("--session"),
                  QStringLiteral("--dest"), kService, QStringLiteral("--object-path"), kPath});
    ASSERT_EQ(introspection.status, 0);
    // Cuts the text down to the program's own interface: what follows its header, up to the first
    // closing brace. The standard interfaces listed beside it would otherwise add their methods.
    const QString own =
        introspection.out.section(QStringLiteral("interface app.marvolan.Marvolan {"), 1)
            .section(QLatin1Char('}'), 0, 0);
    QStringList methods;
    for (const QString& line : own.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // A method is a line with a parenthesis that is not an annotation, which gdbus prints with
        // a leading "@". The name is what stands before the parenthesis.
        if (trimmed.contains(QLatin1Char('(')) && !trimmed.startsWith(QLatin1Char('@'))) {
            methods.push_back(trimmed.section(QLatin1Char('('), 0, 0));
        }
    }
    // Sorted so that the order of declaration does not matter. The comparison is of whole lists,
    // so an added method fails here as well as a missing one.
    methods.sort();
    EXPECT_EQ(methods, (QStringList{QStringLiteral("Activate"), QStringLiteral("ApplyLayout"),
                                    QStringLiteral("Deal"), QStringLiteral("NextGrid"),
                                    QStringLiteral("Open"), QStringLiteral("Undo")}))
        << introspection.out.toStdString();
    // The two blanks are gdbus's own alignment of the argument's direction, and the text must
    // match them.
    EXPECT_TRUE(own.contains(QStringLiteral("ApplyLayout(in  s name)")));
    EXPECT_TRUE(own.contains(QStringLiteral("Open(in  as arguments)")));

    EXPECT_EQ(gdbusCall(QStringLiteral("app.marvolan.Marvolan.Undo")).status, 0);
    // gdbus prints the answer as a tuple of one variant, which explains the brackets and the comma
    // around the message.
    EXPECT_EQ(lastActionMessage(), QStringLiteral("(<'Nothing to undo'>,)"));

    const Outcome empty =
        gdbusCall(QStringLiteral("app.marvolan.Marvolan.ApplyLayout"), {QStringLiteral("")});
    // An empty name is an error of the call itself, with a name of its own that a caller can test
    // for.
    EXPECT_NE(empty.status, 0);
    EXPECT_TRUE(
        empty.error.contains(QStringLiteral("app.marvolan.Marvolan.Error.LayoutNameRequired")))
        << empty.error.toStdString();
    EXPECT_TRUE(empty.error.contains(QStringLiteral("A saved layout name is required.")));

    // An unknown name, unlike an empty one, is a call that succeeds: the status is 0 and the
    // message alone tells that nothing was found.
    EXPECT_EQ(
        gdbusCall(QStringLiteral("app.marvolan.Marvolan.ApplyLayout"), {QStringLiteral("Nope")})
            .status,
        0);
    EXPECT_EQ(lastActionMessage(), QStringLiteral("(<'No layout named “Nope” was found'>,)"));

    // gdbus would convert the argument to the introspected type.
    const Outcome wrong =
        runFully(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                  QStringLiteral("--dest=") + kService, kPath,
                  QStringLiteral("app.marvolan.Marvolan.ApplyLayout"), QStringLiteral("int32:7")});
    // The number does not fit the signature of one string, so the call is turned down as an
    // unknown method instead of being converted, and the program keeps running.
    EXPECT_NE(wrong.status, 0);
    EXPECT_TRUE(wrong.error.contains(QStringLiteral("UnknownMethod"))) << wrong.error.toStdString();
    EXPECT_TRUE(marvolan.isRunning());
}

TEST(Commands, ASecondStartHandsItsCommandOverAndReportsTheError) {
    Started marvolan(kMarvolan);
    // Started as soon as the first has its name, likely before it offers
    // its object: the second waits for it.
    ASSERT_TRUE(waitUntil([] {
        return gdbusCall(QStringLiteral("org.freedesktop.DBus.NameHasOwner"), {kService})
            .out.contains(QStringLiteral("true"));
    }));
    // The status is that of the second process, while the effect shows in the first, whose message
    // is read below.
    const Outcome early = runFully(kMarvolan, {QStringLiteral("--undo")});
    EXPECT_EQ(early.status, 0) << early.error.toStdString();
    // Asserted after the early start and not before it, since waiting here first would remove the
    // very situation under test.
    ASSERT_TRUE(answers());
    EXPECT_EQ(lastActionMessage(), QStringLiteral("(<'Nothing to undo'>,)"));

    const Outcome missing =
        runFully(kMarvolan, {QStringLiteral("--layout"), QStringLiteral("Nope")});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(lastActionMessage(), QStringLiteral("(<'No layout named “Nope” was found'>,)"));

    // The equals sign gives the option an empty value, so the command reaches the same error as
    // the direct call. It comes back as status 1 with the text on standard error.
    const Outcome empty = runFully(kMarvolan, {
                                                  QStringLiteral("--layout="),
                                              });
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.error.contains(QStringLiteral("A saved layout name is required.")))
        << empty.error.toStdString();

    // The name is decoded twice: "%2520" becomes "%20", and that becomes a blank, giving "Team
    // Board".
    const Outcome url = runFully(kMarvolan, {QStringLiteral("marvolan://layout/Team%2520Board")});
    EXPECT_EQ(url.status, 0);
    // Polled for, so the message need not be there yet when the second start ends.
    EXPECT_TRUE(waitUntil([] {
        return lastActionMessage() ==
               QStringLiteral("(<'No layout named “Team Board” was found'>,)");
    }));

    const Outcome usage = runFully(kMarvolan, {QStringLiteral("--frobnicate")});
    // A command line that is not understood gives 2, apart from the 1 of a command that was
    // refused.
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(usage.error.contains(QStringLiteral("Usage: marvolan")));
    EXPECT_TRUE(marvolan.isRunning()) << marvolan.standardError().toStdString();
}

// Leaves out the first line, which names the window, and keeps position and size as text. That is
// enough to see whether a window changed.
QString geometry(const QString& window) {
    return output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window})
        .section(QLatin1Char('\n'), 1);
}

// The caller must hold the result for as long as the window is needed. The size in the geometry is
// in character cells and the offsets are in pixels.
std::unique_ptr<Started> xterm(const QString& windowClass, const QString& where) {
    return std::make_unique<Started>(
        QStringLiteral("xterm"),
        QStringList{QStringLiteral("-class"), windowClass, QStringLiteral("-geometry"), where});
}

// The saved layout "Work": one window of the class WorkTerm at a fixed
// place, in the configuration the program reads at start.
void writeConfigurationWithWork() {
    // The class and the frame must agree with the test below, which opens a WorkTerm window
    // elsewhere and expects its corner at 300, 200.
    Layout work;
    work.id = Uuid::parse("0B5C2A3E-6A39-4C1E-9D2F-4B8A1F0E7C11").value();
    work.name = "Work";
    work.entries.push_back(LayoutEntry{"WorkTerm", WindowMatcher::any(),
                                       LayoutTarget::absoluteFrame(Rect(300, 200, 500, 400))});
    const MarvolanConfiguration configuration(GridPresetLibrary::all(), {work}, {}, {}, {}, {},
                                              std::nullopt, Date{800'000'000});
    // XDG_CONFIG_HOME must be set: with an empty value the path would start at the root of the
    // file system.
    const QString folder =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/app.marvolan.Marvolan");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/configuration.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope at the end, before the program is
    // started.
    file.write(QByteArray::fromStdString(writeDocument(toJson(configuration))));
}

TEST(Commands, DealAndASavedLayoutByNameMoveRealWindows) {
    writeConfigurationWithWork();
    auto first = xterm(QStringLiteral("DealTerm"), QStringLiteral("40x10+60+60"));
    auto second = xterm(QStringLiteral("DealTerm"), QStringLiteral("40x10+90+90"));
    // A window without size increments, so that the set's frame fits exactly.
    Started work(QStringLiteral(MARVOLAN_TEST_WINDOW_PROGRAM));
    work.write(QStringLiteral("window work 700 500 300 200 class=workterm,WorkTerm"));
    ASSERT_TRUE(work.readLine().value_or(QString()).startsWith(QStringLiteral("window work ")));
    // Windows appear some time after their processes start. Waiting for all three also ensures
    // that the front() calls below have an element to take.
    ASSERT_TRUE(waitUntil([] {
        return windowsOfClass(QStringLiteral("DealTerm")).size() == 2 &&
               windowsOfClass(QStringLiteral("WorkTerm")).size() == 1;
    }));
    // The pointer picks the display Deal works on: the terminals' one.
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")}),
              0);
    const QString dealt = windowsOfClass(QStringLiteral("DealTerm")).front();
    // Read before the program starts, so a move made by it cannot be missed.
    const QString before = geometry(dealt);
    Started marvolan(kMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();

    EXPECT_EQ(gdbusCall(QStringLiteral("app.marvolan.Marvolan.Deal")).status, 0);
    // The windows are moved after the call may have returned, so the message is waited for. Its
    // beginning is enough, as the rest depends on what was dealt.
    EXPECT_TRUE(waitUntil([] {
        return lastActionMessage().startsWith(QStringLiteral("(<'Dealt "));
    })) << lastActionMessage().toStdString();
    EXPECT_NE(geometry(dealt).toStdString(), before.toStdString())
        << lastActionMessage().toStdString();

    const QString workWindow = windowsOfClass(QStringLiteral("WorkTerm")).front();
    // Asked for as "work" while the layout is saved as "Work": the name is found regardless of
    // case.
    EXPECT_EQ(
        gdbusCall(QStringLiteral("app.marvolan.Marvolan.ApplyLayout"), {QStringLiteral("work")})
            .status,
        0);
    // The layout has one entry and one window matches it, hence 1 of 1.
    EXPECT_TRUE(waitUntil([] {
        return lastActionMessage().startsWith(QStringLiteral("(<'Layout “Work” restored — 1 of 1"));
    })) << lastActionMessage().toStdString();
    // The set holds the frame with the manager's decoration, which X reports
    // around the client: the corner the user sees stands where the set says.
    const QPoint corner = visibleCorner(workWindow);
    // One pixel of difference is allowed in each direction.
    EXPECT_LE(std::abs(corner.x() - 300), 1) << corner.x() << "," << corner.y();
    EXPECT_LE(std::abs(corner.y() - 200), 1) << corner.x() << "," << corner.y();
}

TEST(Commands, NextGridMovesTheMenusCheck) {
    TrayHost host;
    // The host is there before the program starts, so that the program finds a tray to put its
    // item in.
    ASSERT_TRUE(host.isReady());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
    // Gives the label of the first checked row in the submenu, or an empty string while the menu
    // has not arrived or no row is checked.
    const auto checked = [&host]() -> QString {
        for (const auto& row : childrenOf(host.layout(), QStringLiteral("Grid for this display"))) {
            if (row.toggle == 1) {
                return row.label;
            }
        }
        return {};
    };
    QString before;
    // The assignment inside the condition keeps the label that ended the wait, for the comparison
    // after the call.
    ASSERT_TRUE(waitUntil([&] { return !(before = checked()).isEmpty(); }));
    ASSERT_TRUE(answers());
    EXPECT_EQ(gdbusCall(QStringLiteral("app.marvolan.Marvolan.NextGrid")).status, 0);
    // An empty label is not taken for a change, as it could come from a menu read in the middle of
    // an update.
    EXPECT_TRUE(waitUntil([&] {
        const QString now = checked();
        return !now.isEmpty() && now != before;
    }));
    EXPECT_TRUE(lastActionMessage().startsWith(QStringLiteral("(<'Grid: ")));
}

} // namespace
} // namespace marvolan::testing
