// The General and Help & Diagnostics pages of the running program, driven
// over the accessibility bus and xdotool in a private X session: launch at
// login writes the autostart entry (and a folder that cannot be written
// leaves it off), importing a document of a later version shows the red line
// and leaves the configuration alone, and the support report reaches the
// CLIPBOARD selection, read by another program.

#include "SettingsWindowSession.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

using Role = AtspiRole;

const QString kAutostartEntry = QStringLiteral("autostart/app.marvolan.Marvolan.desktop");

TEST(SettingsPages, LaunchAtLoginWritesTheAutostartEntryAndAnUnwritableFolderLeavesItOff) {
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const auto box = session.find("Launch Marvolan at login", Role::checkBox);
    ASSERT_TRUE(box);
    const QString entry = SettingsWindowSession::configPath(kAutostartEntry);
    EXPECT_FALSE(session.checked(*box));

    // Toggling answers once the program has handled it.
    ASSERT_TRUE(session.press(*box));
    EXPECT_TRUE(session.checked(*box));
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(SettingsWindowSession::contents(entry).contains("Exec="));

    ASSERT_TRUE(session.press(*box));
    EXPECT_FALSE(session.checked(*box));
    EXPECT_FALSE(QFile::exists(entry));

    // A file where the autostart folder belongs: nothing can be written
    // (even by root), and the box stays off.
    const QString folder = SettingsWindowSession::configPath(QStringLiteral("autostart"));
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(session.press(*box));
    EXPECT_FALSE(session.checked(*box));
    EXPECT_FALSE(QFileInfo(folder).isDir());
}

TEST(SettingsPages, ImportingALaterVersionShowsTheRedLineAndChangesNothing) {
    QTemporaryDir fixtures;
    const QString future = fixtures.filePath(QStringLiteral("future.json"));
    {
        QFile file(future);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 2, "grids": [], "appRules": []})");
    }
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const QString configuration = SettingsWindowSession::configurationFile();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(configuration); }));
    const QByteArray before = SettingsWindowSession::contents(configuration);

    ASSERT_TRUE(session.press("Import…", Role::pushButton));
    const QString panel = visibleWindowTitled(QStringLiteral("Import Configuration"));
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), panel}),
              0);
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), future}),
              0);
    // The typed keys reach the panel over X, a press over the accessibility
    // bus: Open is enabled from the first key on, so only the last key seen
    // in the field makes the press safe. On a busy desktop the field can
    // lose the keyboard focus for a moment while the path is typed; the
    // panel then writes the name of the file it selected into the field,
    // which holds the file's name alone, and Open reads the same file.
    const auto field = session.find("File name:", Role::text);
    ASSERT_TRUE(field);
    const std::string whole = future.toStdString();
    const std::string name = QFileInfo(future).fileName().toStdString();
    std::string typed;
    ASSERT_TRUE(waitUntil([&] {
        typed = session.text(*field);
        return typed == whole || typed == name;
    })) << "the field holds \""
        << typed << "\"";
    // The panel's own button, whatever a completion list shows meanwhile.
    const auto open = session.find("Open", Role::pushButton);
    ASSERT_TRUE(open);
    ASSERT_TRUE(waitUntil([&] { return session.enabled(*open); }));
    ASSERT_TRUE(session.press(*open));

    const std::string expected = "The configuration could not be imported: This Marvolan "
                                 "configuration version is not supported.";
    std::optional<AtspiObject> line;
    ASSERT_TRUE(waitUntil([&] {
        line =
            session.findNow([&](const std::string& name) { return name == expected; }, Role::label);
        return line.has_value();
    }));
    EXPECT_EQ(SettingsWindowSession::contents(configuration), before);
}

// The support report as another program reads it from the clipboard, once
// it holds the start line; empty when it never does.
QString supportReport(SettingsWindowSession& session) {
    if (!session.press("Help & Diagnostics", Role::pageTab) ||
        !session.press("Copy support report", Role::pushButton)) {
        return {};
    }
    Started reader(QStringLiteral(MARVOLAN_TEST_WINDOW_PROGRAM));
    QString text;
    waitUntil([&] {
        reader.write(QStringLiteral("clipboard"));
        const auto answer = reader.readLine();
        if (!answer || !answer->startsWith(QStringLiteral("clipboard"))) {
            return false;
        }
        text = QString::fromUtf8(QByteArray::fromHex(answer->mid(10).toLatin1()));
        return text.contains(QStringLiteral("Marvolan started"));
    });
    return text.contains(QStringLiteral("Marvolan started")) ? text : QString();
}

TEST(SettingsPages, TheSupportReportReachesTheClipboardAsIsoLines) {
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const QString text = supportReport(session);
    ASSERT_FALSE(text.isEmpty());
    const QRegularExpression line(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\[(ax|grid|layout|update)\\] .+$"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& each : lines) {
        EXPECT_TRUE(line.match(each).hasMatch()) << each.toStdString();
    }
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

// Every tested manager switches desktops with Control-Alt-Left, as their own
// configurations do (the session's openbox configuration binds it too), so
// the left-half shortcut's default cannot be grabbed: the General page says
// so beside the combination, and the log names it as the user types it.
TEST(SettingsPages, TheLeftHalfCombinationTheWindowManagerHoldsShowsAsTaken) {
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const AtspiClient& client = session.client();
    const auto taken = session.find("Another program uses this shortcut.", Role::label);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(client.hasState(*taken, AtspiState::showing).value);
    const auto row = client.parent(*taken).value;
    ASSERT_TRUE(row);
    EXPECT_EQ(client.name(*row).value, "Left half");
    EXPECT_TRUE(session.findNow(
        *row, [](const std::string& name) { return name == "Ctrl+Alt+←"; }, Role::label));

    const QString report = supportReport(session);
    EXPECT_TRUE(report.contains(
        QStringLiteral("\"moveFocusedWindowLeftHalf\" (Ctrl+Alt+←) is held by another program")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("key code"))) << report.toStdString();
}

// Where the window manager's title bars have no minimize button (metacity's
// own default, GNOME's appmenu:close; the others all have one by default and
// are given a layout without it the way a user gives it), the hover
// palette's section says why the palette cannot open, in one line, and the
// log says so once, at start.
TEST(SettingsPages, WhereTheTitleBarsLackTheTriggersButtonThePageAndTheLogSaySo) {
    const QString layout = qgetenv("MARVOLAN_TEST_WM") == "metacity"
                               ? QStringLiteral("default")
                               : QStringLiteral("menu:maximize,close");
    ASSERT_EQ(
        run(QStringLiteral(MARVOLAN_TEST_DATA_DIR "/../../scripts/x11-title-layout"), {layout}), 0);
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const std::string line =
        "This window manager’s title bars have no minimize button, so the palette cannot open.";
    const auto note = session.find(line, Role::label);
    ASSERT_TRUE(note);
    EXPECT_TRUE(session.client().hasState(*note, AtspiState::showing).value);

    const QString report = supportReport(session);
    EXPECT_EQ(report.count(QStringLiteral("title bars have no minimize button")), 1)
        << report.toStdString();
}

} // namespace
} // namespace marvolan::testing
