/*
 * Turns an application's menu bar into a flat list of commands and later presses the item a
 * command names. No element handle is kept in between: press reads the tree afresh and follows the
 * command's path. This works because walk, which builds paths, and find, which follows them, take
 * titles through the same trimming helper and both let untitled elements through without a path
 * step. Depth and the number of visited elements bound both, and the coroutines at the end run the
 * blocking functions on a worker thread.
 */
#include "ax/AXMenuReader.h"

#include "ax/AXAttributeReads.h"
#include "ax/AXMessagingTimeout.h"
#include "ax/AXWorkerFallback.h"
#include "core/Text.h"

#include <optional>
#include <span>

namespace marvolan {

namespace {

// Space, U+203A SINGLE RIGHT-POINTING ANGLE QUOTATION MARK, space.
constexpr std::string_view kPathSeparator = " \xE2\x80\xBA ";

// Counts the elements one walk or search has visited.
class VisitBudget {
public:
    // Refuses without counting once 4000 visits are used up, so the 4000th element is still read
    // and each later one returns at once; a walk then ends with what it has gathered.
    bool take() {
        if (visited_ >= AXMenuReader::kMaxVisitedElements) {
            return false;
        }
        ++visited_;
        return true;
    }

private:
    std::size_t visited_ = 0;
};

// An unreadable title becomes the empty string and is then treated like a missing one.
std::string trimmedTitle(AXPlatform& platform, const AXUIElement& element) {
    return text::trimmedWhitespaceAndNewlines(
        AXAttributeReads::string(platform, AXName::title, element).value_or(std::string()));
}

void walk(AXPlatform& platform, const AXUIElement& element, const std::vector<std::string>& path,
          int depth, std::vector<AXMenuCommand>& result, VisitBudget& budget) {
    // Depth is tested first, so an element that is too deep takes nothing from the budget. The
    // menu bar has depth 0, so the limit of 11 allows twelve levels.
    if (depth > AXMenuReader::kMaxDepth || !budget.take()) {
        return;
    }
    const std::string title = trimmedTitle(platform, element);
    const std::string role =
        AXAttributeReads::string(platform, AXName::role, element).value_or(std::string());
    std::vector<std::string> elementPath = path;
    // An untitled menu between File and Open adds no step, so the item's path is File, Open.
    if (!title.empty()) {
        elementPath.push_back(title);
    }
    if (role == AXName::menuItemRole && !title.empty()) {
        const bool enabled =
            AXAttributeReads::boolean(platform, AXName::enabled, element).value_or(true);
        // Added before the children are walked, so an item that opens a submenu is listed too and
        // stands ahead of that submenu's items.
        result.push_back({elementPath, title, enabled});
    }
    for (const AXUIElement& child :
         AXAttributeReads::elements(platform, AXName::children, element)) {
        walk(platform, child, elementPath, depth + 1, result, budget);
    }
}

std::optional<AXUIElement> find(AXPlatform& platform, const AXUIElement& element,
                                std::span<const std::string> remainingPath, int depth,
                                VisitBudget& budget) {
    if (depth > AXMenuReader::kMaxDepth || !budget.take()) {
        return std::nullopt;
    }
    const std::string title = trimmedTitle(platform, element);
    std::span<const std::string> rest = remainingPath;
    // For the path File, Open the element File leaves Open to find, an untitled menu passes that
    // on unchanged, and Open uses up the rest and is returned. A differing title also passes the
    // path on unchanged. With duplicates the first in depth-first order wins, and an empty path
    // matches nothing.
    if (!title.empty() && !remainingPath.empty() && title == remainingPath.front()) {
        rest = remainingPath.subspan(1);
        if (rest.empty()) {
            return element;
        }
    }
    for (const AXUIElement& child :
         AXAttributeReads::elements(platform, AXName::children, element)) {
        if (auto found = find(platform, child, rest, depth + 1, budget)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace

std::string AXMenuCommand::id() const {
    std::string joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            joined += kPathSeparator;
        }
        joined += path[i];
    }
    return joined;
}

namespace AXMenuReader {

std::vector<AXMenuCommand> readCommands(AXPlatform& platform, std::int32_t processIdentifier) {
    const AXUIElement application = platform.createApplication(processIdentifier);
    const ScopedMessagingTimeout timeout(platform, application, kWorkerMessagingTimeout);
    std::vector<AXMenuCommand> result;
    const auto menuBar = AXAttributeReads::element(platform, AXName::menuBar, application);
    if (!menuBar) {
        return result;
    }
    VisitBudget budget;
    walk(platform, *menuBar, {}, 0, result, budget);
    return result;
}

bool press(AXPlatform& platform, const AXMenuCommand& command, std::int32_t processIdentifier) {
    const AXUIElement application = platform.createApplication(processIdentifier);
    const ScopedMessagingTimeout timeout(platform, application, kWorkerMessagingTimeout);
    const auto menuBar = AXAttributeReads::element(platform, AXName::menuBar, application);
    if (!menuBar) {
        return false;
    }
    VisitBudget budget;
    const auto item = find(platform, *menuBar, command.path, 0, budget);
    return item && platform.performAction(*item, AXName::press) == AXError::success;
}

// The bodies are made here, outside any coroutine frame, so that they never
// capture a coroutine's parameter.
QCoro::Task<std::vector<AXMenuCommand>> commands(std::shared_ptr<AXPlatform> platform,
                                                 std::int32_t processIdentifier) {
    std::function<std::vector<AXMenuCommand>(AXPlatform&)> body =
        [processIdentifier](AXPlatform& p) { return readCommands(p, processIdentifier); };
    return runOnWorkerThreadOr<std::vector<AXMenuCommand>>(
        std::move(platform), std::move(body), [] { return std::vector<AXMenuCommand>(); });
}

QCoro::Task<bool> perform(std::shared_ptr<AXPlatform> platform, AXMenuCommand command,
                          std::int32_t processIdentifier) {
    // The body owns the command, because find works on a span into its path while the worker runs.
    std::function<bool(AXPlatform&)> body = [command = std::move(command),
                                             processIdentifier](AXPlatform& p) {
        return press(p, command, processIdentifier);
    };
    return runOnWorkerThreadOr<bool>(std::move(platform), std::move(body), [] { return false; });
}

} // namespace AXMenuReader

} // namespace marvolan

// Mixes in the same three fields that the defaulted equality compares, so equal commands get equal
// hashes.
std::size_t std::hash<marvolan::AXMenuCommand>::operator()(
    const marvolan::AXMenuCommand& command) const noexcept {
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) {
        // Shifting the running seed into each step makes the result depend on order, so the paths
        // A, B and B, A will as a rule differ.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (const std::string& component : command.path) {
        combine(std::hash<std::string>{}(component));
    }
    combine(std::hash<std::string>{}(command.title));
    combine(std::hash<bool>{}(command.isEnabled));
    return seed;
}
