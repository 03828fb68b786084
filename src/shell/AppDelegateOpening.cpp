// Opened URLs and configuration files.

#include "core/MarvolanLog.h"
#include "shell/AppDelegate.h"

#include <QFile>

namespace marvolan {

namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks the handler by
// the type classifyArgument returned; an alternative that no lambda accepts fails to compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

// Takes the arguments one at a time, in order. A rejected argument or a failed import is logged
// and the loop goes on, so one bad entry doesn't hold up the rest.
void AppDelegate::open(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        std::visit(Overloaded{
                       [this](const OpenedURL& opened) { handleMarvolanURL(opened.url); },
                       [this, &argument](const OpenedFile& file) {
                           if (!isConfigurationFile(file.path)) {
                               return; // other files are not Marvolan's
                           }
                           // A relative path would be looked up from this process's working
                           // directory, not that of the start that named it. Command-line files
                           // have passed through absoluteArguments by then.
                           if (file.path.front() != '/') {
                               MarvolanLog::error("Ignored the relative path “" +
                                                      escapedForLog(argument) + "”",
                                                  MarvolanLogCategory::layout);
                               return;
                           }
                           try {
                               model_->importConfiguration(
                                   QFile::decodeName(QByteArray::fromStdString(file.path)), true);
                           } catch (const std::exception& error) {
                               MarvolanLog::error(std::string("Configuration import failed: ") +
                                                      error.what(),
                                                  MarvolanLogCategory::layout);
                           }
                           // Reached after a failed import as well as a successful one; the early
                           // returns above skip it.
                           showSettings();
                       },
                       [&argument](const IgnoredArgument& ignored) {
                           // The size counts the raw argument's bytes, so it can differ from the
                           // length of the escaped text.
                           MarvolanLog::error("Ignored the argument “" + escapedForLog(argument) +
                                                  "” (" + std::to_string(argument.size()) +
                                                  " bytes): " + ignored.reason,
                                              MarvolanLogCategory::layout);
                       },
                   },
                   classifyArgument(argument));
    }
}

void AppDelegate::handleMarvolanURL(const MarvolanURL& url) {
    if (!url.host) {
        return;
    }
    const std::string& host = *url.host;
    if (host == "settings") {
        showSettings();
    } else if (host == "deal") {
        model_->deal();
    } else if (host == "grid") {
        if (url.path == "/next") {
            model_->cycleGrid();
        }
    } else if (host == "layout") {
        model_->applyLayout(url.layoutName());
    } else if (host == "place") {
        model_->placeFocusedWindowInCell(url.cellIndex());
    }
}

} // namespace marvolan
