/*
 * Turns an identifier into a program with arguments by way of the desktop entry index, and starts
 * such a program detached. The identifier is checked first, then looked up as an id and after that
 * as a window class; the Exec line is split before anything is handed to launch.
 */
#include "platform/freedesktop/DesktopEntryLauncher.h"

#include <QProcess>
#include <QStringList>

namespace marvolan {

namespace {

std::optional<LaunchableApplication> launchable(const std::optional<InstalledDesktopEntry>& found) {
    if (!found || !found->isLaunchable()) {
        return std::nullopt;
    }
    auto arguments = splitExec(found->entry.exec);
    if (!arguments) {
        return std::nullopt;
    }
    LaunchableApplication application;
    application.identifier = found->id;
    // An entry without a Name is shown under its id.
    application.name = found->entry.name.empty() ? found->id : found->entry.name;
    // A successful split holds at least the program, so front() is valid here.
    application.program = arguments->front();
    application.arguments.assign(arguments->begin() + 1, arguments->end());
    return application;
}

} // namespace

// An empty identifier fails too. "org.gnome.Nautilus" passes, as only a leading dot is refused;
// "file:x" fails on its colon. Bytes from 0x80 up pass, so UTF-8 names are accepted.
bool DesktopEntryLauncher::isPlainIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.front() == '.') {
        return false;
    }
    for (const char c : identifier) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::optional<LaunchableApplication>
DesktopEntryLauncher::application(std::string_view identifier) const {
    if (!isPlainIdentifier(identifier)) {
        return std::nullopt;
    }
    // An entry that exists but is hidden or not installed gives nothing here, so the window class
    // still gets its turn.
    if (auto exact = launchable(index_->find(identifier))) {
        return exact;
    }
    return launchable(index_->findByStartupWMClass(identifier));
}

LaunchError DesktopEntryLauncher::launch(const LaunchableApplication& application) {
    QStringList arguments;
    for (const std::string& argument : application.arguments) {
        arguments.push_back(QString::fromStdString(argument));
    }
    QProcess process;
    process.setProgram(QString::fromStdString(application.program));
    process.setArguments(arguments);
    // The application's output does not belong in Marvolan's streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The detached program outlives the local QProcess. Only a failure to start is reported; how
    // the program ends later is not.
    if (process.startDetached()) {
        return std::nullopt;
    }
    return "“" + application.name +
           "” could not be started: " + process.errorString().toStdString();
}

} // namespace marvolan
