#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace marvolan {

// What an element handle stands for. Backends use it to route a call; code above
// the platform reads it only in tests.
enum class AXElementKind : std::uint8_t {
    none,
    systemWide,
    application,
    window,
    titleBarButton,
    menuNode,
    other,
};

// A handle to one accessibility element of another application (or the
// system-wide element). A plain value: copies name the same element and share
// its messaging time-out, like retained references of one element would.
//
// Identity is (kind, process identifier, id, detail); the meaning of `id` and
// `detail` belongs to the backend that made the handle (an X11 window id, an
// AT-SPI bus name and object path, a fake desktop's node number).
//
// The messaging time-out lives in the handle, never in the backend: a handle
// that a backend derives from another one (a window read from an application's
// "AXWindows", the element at a position under the system-wide element) shares
// the time-out of the handle it was read through, and handles created afresh
// (createSystemWide, createApplication) start with their own at 0, the default.
// So concurrent workers, each with handles of its own, never change each
// other's time-outs.
class AXUIElement {
public:
    AXUIElement() = default;
    AXUIElement(AXElementKind kind, std::int32_t processIdentifier, std::uint64_t id,
                std::string detail = {});

    // A handle for another element that shares this handle's messaging time-out.
    AXUIElement derive(AXElementKind kind, std::int32_t processIdentifier, std::uint64_t id,
                       std::string detail = {}) const;

    bool isValid() const { return kind_ != AXElementKind::none; }
    AXElementKind kind() const { return kind_; }
    std::int32_t processIdentifier() const { return processIdentifier_; }
    std::uint64_t id() const { return id_; }
    const std::string& detail() const { return detail_; }

    // Seconds; 0 means the backend's default (kDefaultMessagingTimeout).
    double messagingTimeout() const;
    // The bound a backend applies to one message sent through this handle.
    double effectiveMessagingTimeout() const;
    // Called by AXPlatform::setMessagingTimeout; callers above the platform go
    // through the platform so that the change is seen (and recorded) there.
    void storeMessagingTimeout(double seconds) const;

    // Same element (not same handle): the time-out is not compared.
    friend bool operator==(const AXUIElement& a, const AXUIElement& b);

private:
    AXElementKind kind_ = AXElementKind::none;
    std::int32_t processIdentifier_ = 0;
    std::uint64_t id_ = 0;
    std::string detail_;
    std::shared_ptr<std::atomic<double>> timeout_;
};

// The bound of one message when a handle's time-out is 0.
inline constexpr double kDefaultMessagingTimeout = 6.0;

} // namespace marvolan
