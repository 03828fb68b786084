#include "ax/AXWindowController.h"

#include "core/MarvolanLog.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace marvolan {

bool approximatelyEqual(const Rect& a, const Rect& b) {
    const auto close = [](double x, double y) { return std::abs(x - y) <= 2.0; };
    return close(a.minX(), b.minX()) && close(a.minY(), b.minY()) && close(a.width(), b.width()) &&
           close(a.height(), b.height());
}

namespace AXWindowController {

namespace {

constexpr double kTolerance = 2.0;

std::string operation(std::string_view verb, std::string_view attribute) {
    return std::string(verb) + " " + std::string(attribute);
}

bool isAbsent(AXError code) {
    return code == AXError::noValue || code == AXError::attributeUnsupported;
}

// The value, or nothing when the attribute is absent; other codes fail.
std::optional<AXAttributeValue> read(AXPlatform& platform, std::string_view attribute,
                                     const AXUIElement& from) {
    AXAttributeValue value;
    const AXError code = platform.copyAttributeValue(from, attribute, value);
    if (isAbsent(code)) {
        return std::nullopt;
    }
    check(code, operation("read", attribute));
    return value;
}

AXWindowError invalidType(std::string_view attribute) {
    return AXWindowError::invalidAttributeType(std::string(attribute));
}

bool representableCoordinate(double value) {
    return std::isfinite(value) && std::abs(value) <= kLargestWindowCoordinate;
}

bool representableExtent(double value) {
    return std::isfinite(value) && value > 0 && value <= kLargestWindowCoordinate;
}

void refuseUnrepresentable(Point position) {
    if (!representableCoordinate(position.x) || !representableCoordinate(position.y)) {
        check(AXError::illegalArgument, operation("set", AXName::position));
    }
}

void refuseUnrepresentable(Size size) {
    if (!representableExtent(size.width) || !representableExtent(size.height)) {
        check(AXError::illegalArgument, operation("set", AXName::size));
    }
}

void writeValue(AXPlatform& platform, const AXValue& value, std::string_view attribute,
                const AXUIElement& on) {
    check(platform.setAttributeValue(on, attribute, value), operation("set", attribute));
}

void logInfo(const std::string& message) {
    MarvolanLog::info(message, MarvolanLogCategory::ax);
}

std::string describeOptional(std::optional<bool> value) {
    if (!value) {
        return "nil";
    }
    return *value ? "Optional(true)" : "Optional(false)";
}

// An application's enhanced-user-interface attribute: its value (nothing
// when it holds none) and whether the application has it at all.
struct EnhancedUserInterface {
    std::optional<bool> value;
    bool exists = true;
};

EnhancedUserInterface enhancedUserInterface(AXPlatform& platform, const AXUIElement& application) {
    AXAttributeValue value;
    const AXError code =
        platform.copyAttributeValue(application, AXName::enhancedUserInterface, value);
    if (code == AXError::attributeUnsupported) {
        return {std::nullopt, false};
    }
    if (code == AXError::noValue) {
        return {};
    }
    check(code, operation("read", AXName::enhancedUserInterface));
    if (!value.boolean()) {
        throw invalidType(AXName::enhancedUserInterface);
    }
    return {*value.boolean(), true};
}

void restoreEnhancedUserInterface(AXPlatform& platform, const AXUIElement& application) {
    try {
        setBoolean(platform, true, AXName::enhancedUserInterface, application);
        logInfo("AXEnhancedUserInterface: restored to true");
    } catch (const AXWindowError& error) {
        MarvolanLog::error("Could not restore AXEnhancedUserInterface: " +
                               error.localizedDescription(),
                           MarvolanLogCategory::ax);
    }
}

// One attempt's writes. On the second attempt a window that came out too short
// is first raised by what it lacked, so that growing it cannot run into the
// bottom of the screen, then sized, then put in place.
void writeAttempt(AXPlatform& platform, const Rect& frame, const AXUIElement& window,
                  bool adjustSizeFirst, std::optional<Rect> firstReadBack) {
    const double shortfall = firstReadBack ? frame.height() - firstReadBack->height() : 0;
    if (shortfall > kTolerance) {
        setPosition(platform, {frame.minX(), frame.minY() - shortfall}, window);
        setSize(platform, frame.size, window);
        setPosition(platform, frame.origin, window);
        return;
    }
    if (adjustSizeFirst) {
        setSize(platform, frame.size, window);
    }
    setPosition(platform, frame.origin, window);
    setSize(platform, frame.size, window);
}

// The read-back after an attempt: the frame when it is accepted, nothing when
// the first attempt missed and a second one follows.
std::optional<AXFrameMutation> verify(AXPlatform& platform, const FrameJob& job,
                                      std::int64_t attempt, std::optional<Rect>& firstReadBack) {
    // Position first: argument order is unspecified, so the reads are sequenced here.
    const Point origin = copyPoint(platform, AXName::position, job.window);
    const Rect actual(origin, copySize(platform, AXName::size, job.window));
    if (approximatelyEqual(actual, job.frame)) {
        logInfo("Frame verified on attempt " + std::to_string(attempt) + ": " +
                describe(job.frame));
        return AXFrameMutation{job.before, job.frame, actual, attempt};
    }
    logInfo("Frame read-back differed by more than 2pt; retrying (wanted " + describe(job.frame) +
            ", got " + describe(actual) + ")");
    if (attempt == 1) {
        firstReadBack = actual;
        return std::nullopt;
    }
    // Two attempts left the window where it was: it ignored the request.
    if (approximatelyEqual(actual, job.before)) {
        throw AXWindowError::verificationFailed(job.frame, actual);
    }
    logInfo("App constrained the frame (wanted " + describe(job.frame) + ", got " +
            describe(actual) + "); accepting");
    return AXFrameMutation{job.before, job.frame, actual, 2};
}

// The attempt's writes of every window in play, which the platform may hold
// and send together (AXPlatform::beginFrameWrites). A held write that failed
// on its way out ends its window's write as the write itself would have.
void writeTogether(AXPlatform& platform, const AXPlatform::FrameWriteParty& party,
                   const std::vector<FrameJob>& jobs, std::vector<FrameOutcome>& outcomes,
                   const std::function<void()>& writes) {
    struct Held {
        AXPlatform& platform;
        bool open = true;
        ~Held() {
            if (open) {
                platform.endFrameWrites();
            }
        }
    } held{platform};
    platform.beginFrameWrites(party);
    writes();
    held.open = false;
    for (const AXPlatform::FailedWrite& failed : platform.endFrameWrites()) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].window != failed.element || outcomes[i].mutation || outcomes[i].error) {
                continue;
            }
            try {
                check(failed.error, operation("set", failed.attribute));
            } catch (const AXWindowError& error) {
                outcomes[i].error = error;
            }
        }
    }
}

} // namespace

void check(AXError code, std::string_view operationText) {
    if (code == AXError::success) {
        return;
    }
    const std::string text(operationText);
    if (isAbsent(code)) {
        throw AXWindowError::unsupportedAttribute(text);
    }
    if (code == AXError::cannotComplete) {
        throw AXWindowError::cannotComplete(text);
    }
    throw AXWindowError::cannotComplete(text + " (AX error " + std::to_string(rawValue(code)) +
                                        ")");
}

std::optional<AXUIElement> copyElement(AXPlatform& platform, std::string_view attribute,
                                       const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    if (!value || !value->hasValue()) {
        return std::nullopt;
    }
    if (!value->element()) {
        throw invalidType(attribute);
    }
    return *value->element();
}

AXValue copyAXValue(AXPlatform& platform, std::string_view attribute, const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    if (!value) {
        throw AXWindowError::unsupportedAttribute(std::string(attribute));
    }
    if (!value->axValue()) {
        throw invalidType(attribute);
    }
    return *value->axValue();
}

Point copyPoint(AXPlatform& platform, std::string_view attribute, const AXUIElement& from) {
    if (const auto point = copyAXValue(platform, attribute, from).pointValue()) {
        return *point;
    }
    throw invalidType(attribute);
}

Size copySize(AXPlatform& platform, std::string_view attribute, const AXUIElement& from) {
    if (const auto size = copyAXValue(platform, attribute, from).sizeValue()) {
        return *size;
    }
    throw invalidType(attribute);
}

std::optional<std::string> copyString(AXPlatform& platform, std::string_view attribute,
                                      const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    if (!value || !value->hasValue()) {
        return std::nullopt;
    }
    if (!value->string()) {
        throw invalidType(attribute);
    }
    return *value->string();
}

std::optional<bool> boolean(AXPlatform& platform, std::string_view attribute,
                            const AXUIElement& on) {
    const auto value = read(platform, attribute, on);
    if (!value) {
        return std::nullopt;
    }
    if (!value->boolean()) {
        throw invalidType(attribute);
    }
    return *value->boolean();
}

void requireSettable(AXPlatform& platform, std::string_view attribute, const AXUIElement& on) {
    bool settable = false;
    check(platform.isAttributeSettable(on, attribute, settable), operation("check", attribute));
    if (!settable) {
        throw AXWindowError::attributeNotSettable(std::string(attribute));
    }
}

void setBoolean(AXPlatform& platform, bool value, std::string_view attribute,
                const AXUIElement& on) {
    check(platform.setAttributeValue(on, attribute, value), operation("set", attribute));
}

void setPosition(AXPlatform& platform, Point position, const AXUIElement& on) {
    refuseUnrepresentable(position);
    writeValue(platform, AXValue::point(position), AXName::position, on);
}

void setSize(AXPlatform& platform, Size size, const AXUIElement& on) {
    refuseUnrepresentable(size);
    writeValue(platform, AXValue::size(size), AXName::size, on);
}

// 1. Refuse a frame no window system can take, before anything is written.
// 2. Both attributes must be settable.
// 3. Switch the enhanced user interface off when the mode asks for it; from here
//    on it is switched back on every way out when the mode is disableEnable.
// 4. Write, read back, accept within 2 points; retry once; accept a frame the
//    application constrained; fail when the window did not move at all.
// Each step runs for every window still in play before the next step starts.
std::vector<FrameOutcome> setFrames(AXPlatform& platform, const std::vector<FrameJob>& jobs,
                                    const AXUIElement& application, EnhancedUIMode mode,
                                    const std::function<void()>& written,
                                    const AXPlatform::FrameWriteParty& party) {
    // The others need not wait for writes this window's application never
    // sends; after its hold ended in the group, leaving changes nothing.
    struct Leaving {
        const AXPlatform::FrameWriteParty& party;
        ~Leaving() {
            if (party.group) {
                party.group->leave(party.party);
            }
        }
    } leaving{party};
    std::vector<FrameOutcome> outcomes(jobs.size());
    // A failure ends its own window's write only.
    const auto step = [&](const std::function<void(std::size_t)>& body) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (outcomes[i].mutation || outcomes[i].error) {
                continue;
            }
            try {
                body(i);
            } catch (const AXWindowError& error) {
                outcomes[i].error = error;
            }
        }
    };
    const auto inPlay = [&] {
        return std::any_of(outcomes.begin(), outcomes.end(),
                           [](const FrameOutcome& o) { return !o.mutation && !o.error; });
    };
    step([&](std::size_t i) {
        refuseUnrepresentable(jobs[i].frame.origin);
        refuseUnrepresentable(jobs[i].frame.size);
        requireSettable(platform, AXName::position, jobs[i].window);
        requireSettable(platform, AXName::size, jobs[i].window);
    });
    if (!inPlay()) {
        return outcomes;
    }

    EnhancedUserInterface enhanced;
    try {
        enhanced = enhancedUserInterface(platform, application);
    } catch (const AXWindowError& error) {
        step([&](std::size_t) { throw error; });
        return outcomes;
    }
    const bool switchOff = mode != EnhancedUIMode::frontmostDisable && enhanced.value == true;
    if (switchOff) {
        try {
            setBoolean(platform, false, AXName::enhancedUserInterface, application);
        } catch (const AXWindowError& error) {
            step([&](std::size_t) { throw error; });
            return outcomes;
        }
        logInfo("AXEnhancedUserInterface: true → false before frame write");
    } else if (enhanced.exists) {
        // An attribute the application does not have at all (none has it
        // on X11) is not news at every write: the platform says so once.
        logInfo("AXEnhancedUserInterface: " + describeOptional(enhanced.value) +
                "; no per-write change");
    }
    const bool restore = switchOff && mode == EnhancedUIMode::disableEnable;
    try {
        std::vector<std::optional<Rect>> firstReadBack(jobs.size());
        for (std::int64_t attempt = 1; attempt <= 2 && inPlay(); ++attempt) {
            // Every window's writes before the first read-back: an asynchronous
            // platform then answers the read-backs after one wait, not one each.
            writeTogether(platform, attempt == 1 ? party : AXPlatform::FrameWriteParty{}, jobs,
                          outcomes, [&] {
                              step([&](std::size_t i) {
                                  writeAttempt(platform, jobs[i].frame, jobs[i].window,
                                               jobs[i].adjustSizeFirst, firstReadBack[i]);
                              });
                          });
            if (attempt == 1 && written) {
                written();
            }
            step([&](std::size_t i) {
                outcomes[i].mutation = verify(platform, jobs[i], attempt, firstReadBack[i]);
            });
        }
    } catch (...) {
        if (restore) {
            restoreEnhancedUserInterface(platform, application);
        }
        throw;
    }
    if (restore) {
        restoreEnhancedUserInterface(platform, application);
    }
    return outcomes;
}

AXFrameMutation setFrame(AXPlatform& platform, const Rect& frame, const AXUIElement& window,
                         const AXUIElement& application, const Rect& before, bool adjustSizeFirst,
                         EnhancedUIMode mode) {
    auto outcome =
        setFrames(platform, {{window, frame, before, adjustSizeFirst}}, application, mode).front();
    if (outcome.error) {
        throw *outcome.error;
    }
    return *outcome.mutation;
}

} // namespace AXWindowController

} // namespace marvolan
