/*
 * Stands between the accessibility layer and the platform given to it, and returns that platform's
 * answers unchanged. An attribute read first runs a hook; an attribute write is first noted in a
 * list, then shown to a hook, and only then forwarded. Whatever a hook does, such as killing a
 * client, has thus happened before the inner platform sees the call. The list is guarded by a
 * mutex but the hooks are not, so they have to be set before a batch starts.
 */
#pragma once

// Forwards every call to the real X11 element interface and records the
// attribute writes, so that tests can see the write order on a real server and
// act at a chosen moment of a batch.
#include "platform/AXPlatform.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace marvolan::testing {

// A virtual method with a default body in AXPlatform must be overridden here too, or calls to it
// would get the default and never reach inner_.
class RecordingPlatform final : public AXPlatform {
public:
    explicit RecordingPlatform(std::shared_ptr<AXPlatform> inner)
        : inner_(std::move(inner)) {}

    // Called before each attribute write, with the element and the attribute.
    std::function<void(const AXUIElement&, std::string_view)> beforeWrite;
    // Called before each attribute read, likewise.
    std::function<void(const AXUIElement&, std::string_view)> beforeRead;

    // Returns a copy made under the lock, so it can be compared while other threads go on writing.
    // It holds attribute names in the order of the calls, without their elements.
    std::vector<std::string> writes() const {
        std::lock_guard lock(lock_);
        return writes_;
    }

    bool isProcessTrusted(bool prompt) override { return inner_->isProcessTrusted(prompt); }
    AXUIElement createSystemWide() override { return inner_->createSystemWide(); }
    AXUIElement createApplication(std::int32_t pid) override {
        return inner_->createApplication(pid);
    }
    AXError copyAttributeValue(const AXUIElement& e, std::string_view a,
                               AXAttributeValue& v) override {
        if (beforeRead) {
            beforeRead(e, a);
        }
        return inner_->copyAttributeValue(e, a, v);
    }
    AXError isAttributeSettable(const AXUIElement& e, std::string_view a, bool& s) override {
        return inner_->isAttributeSettable(e, a, s);
    }
    AXError setAttributeValue(const AXUIElement& e, std::string_view a,
                              const AXAttributeValue& v) override {
        {
            // The name is noted before the outcome is known, so failed writes are listed too. The
            // lock ends with this block: a hook may then call writes() without a deadlock, and a
            // slow hook does not hold up writes from other threads.
            std::lock_guard lock(lock_);
            writes_.emplace_back(a);
        }
        if (beforeWrite) {
            beforeWrite(e, a);
        }
        return inner_->setAttributeValue(e, a, v);
    }
    AXError performAction(const AXUIElement& e, std::string_view a) override {
        return inner_->performAction(e, a);
    }
    AXError copyElementAtPosition(const AXUIElement& e, float x, float y, AXUIElement& r) override {
        return inner_->copyElementAtPosition(e, x, y, r);
    }
    AXError getPid(const AXUIElement& e, std::int32_t& pid) override {
        return inner_->getPid(e, pid);
    }
    AXError getWindow(const AXUIElement& e, std::uint32_t& n) override {
        return inner_->getWindow(e, n);
    }
    AXError setMessagingTimeout(const AXUIElement& e, double s) override {
        return inner_->setMessagingTimeout(e, s);
    }
    std::optional<std::vector<WindowListEntry>> copyOnScreenWindowList() override {
        return inner_->copyOnScreenWindowList();
    }
    std::optional<std::int32_t> dockProcessIdentifier() override {
        return inner_->dockProcessIdentifier();
    }
    ListingToken readWindowListsAhead(const std::vector<AXUIElement>& applications) override {
        return inner_->readWindowListsAhead(applications);
    }
    void readWindowsAheadOfWrites(const AXUIElement& application,
                                  const std::vector<std::uint32_t>& windows,
                                  ListingToken plannedFrom) override {
        inner_->readWindowsAheadOfWrites(application, windows, plannedFrom);
    }
    bool settlesWritesTogether() override { return inner_->settlesWritesTogether(); }
    std::shared_ptr<FrameWriteGroup> frameWriteGroup(std::size_t parties) override {
        return inner_->frameWriteGroup(parties);
    }
    void beginFrameWrites(const FrameWriteParty& party) override {
        inner_->beginFrameWrites(party);
    }
    std::vector<FailedWrite> endFrameWrites() override { return inner_->endFrameWrites(); }

private:
    std::shared_ptr<AXPlatform> inner_;
    mutable std::mutex lock_;
    std::vector<std::string> writes_;
};

} // namespace marvolan::testing
