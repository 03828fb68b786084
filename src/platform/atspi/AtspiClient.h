#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// One object of an application on the accessibility bus: the application's
// bus name and the object's path.
struct AtspiObject {
    QString service;
    QString path;

    friend bool operator==(const AtspiObject&, const AtspiObject&) = default;
};

// How a call on the accessibility bus ended.
enum class AtspiError {
    none,
    // No accessibility bus in this session, or it cannot be reached.
    noBus,
    // The application or object is gone (it quit, or the object was destroyed).
    invalidObject,
    // The object does not offer this (no such interface, method or action).
    unsupported,
    // No answer within the time-out, or a failure the application reported.
    cannotComplete,
};

template <typename T> struct AtspiResult {
    T value{};
    AtspiError error = AtspiError::none;

    bool ok() const { return error == AtspiError::none; }
    static AtspiResult failure(AtspiError e) { return AtspiResult{T{}, e}; }
};

// The roles of the accessibility bus that menus and forms are made of.
enum class AtspiRole : std::uint32_t {
    checkBox = 7,
    checkMenuItem = 8,
    comboBox = 11,
    dialog = 16,
    frame = 23,
    label = 29,
    menu = 33,
    menuBar = 34,
    menuItem = 35,
    pageTab = 37,
    popupMenu = 41,
    pushButton = 43,
    radioMenuItem = 45,
    separator = 50,
    tearoffMenuItem = 59,
    text = 61,
    application = 75,
};

// States an object can be in (a few of the bus's numbers).
enum class AtspiState : std::uint32_t {
    active = 1,
    checked = 4,
    enabled = 8,
    focused = 12,
    selected = 23,
    showing = 25,
    visible = 30,
};

// A client of the session's accessibility bus (the desktop's AT-SPI bus, found
// through org.a11y.Bus on the session bus, or AT_SPI_BUS_ADDRESS when set).
//
// The client has a private connection of its own and keeps no other state, so
// any number of threads may call it at once. Every message is bounded by the
// time-out given with the call, so an application that does not answer costs
// at most that long per message. Strings read from applications are repaired
// and capped; lists are capped.
class AtspiClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{250};
    // Finding the bus may start its launcher, which can take longer than one
    // message to an application should.
    static constexpr std::chrono::milliseconds kBusLookupTimeout{1000};
    static constexpr std::size_t kMaxNameBytes = 1024;
    static constexpr std::size_t kMaxChildren = 4096;
    static constexpr std::size_t kMaxApplications = 512;
    // The search for a menu bar below the application's windows.
    static constexpr int kMenuBarSearchDepth = 6;
    static constexpr std::size_t kMenuBarSearchNodes = 600;

    using Timeout = std::chrono::milliseconds;

    AtspiClient();
    ~AtspiClient();
    AtspiClient(const AtspiClient&) = delete;
    AtspiClient& operator=(const AtspiClient&) = delete;

    // Asked of the connection each time: a bus that went away (its launcher
    // restarted with the session's accessibility) is noticed, and the owner
    // makes a new client.
    bool isConnected() const { return connected_ && connection_.isConnected(); }

    // The root object of the application that the process registered on the
    // bus; invalidObject when the process has none.
    AtspiResult<AtspiObject> application(std::int64_t processIdentifier,
                                         Timeout timeout = kDefaultTimeout) const;
    // The menu bar of the application's windows, the active window's first;
    // nothing when none is found within the search bounds.
    AtspiResult<std::optional<AtspiObject>> menuBar(const AtspiObject& application,
                                                    Timeout timeout = kDefaultTimeout) const;

    AtspiResult<std::vector<AtspiObject>> children(const AtspiObject& object,
                                                   Timeout timeout = kDefaultTimeout) const;
    AtspiResult<std::optional<AtspiObject>> parent(const AtspiObject& object,
                                                   Timeout timeout = kDefaultTimeout) const;
    AtspiResult<std::string> name(const AtspiObject& object,
                                  Timeout timeout = kDefaultTimeout) const;
    AtspiResult<std::string> description(const AtspiObject& object,
                                         Timeout timeout = kDefaultTimeout) const;
    // What a text field, label or other text object holds (not its name);
    // unsupported for an object without text.
    AtspiResult<std::string> text(const AtspiObject& object,
                                  Timeout timeout = kDefaultTimeout) const;
    AtspiResult<std::uint32_t> role(const AtspiObject& object,
                                    Timeout timeout = kDefaultTimeout) const;
    AtspiResult<bool> enabled(const AtspiObject& object, Timeout timeout = kDefaultTimeout) const;
    AtspiResult<bool> hasState(const AtspiObject& object, AtspiState state,
                               Timeout timeout = kDefaultTimeout) const;
    // Whether a check box, toggle or checkable item is on.
    AtspiResult<bool> checked(const AtspiObject& object, Timeout timeout = kDefaultTimeout) const {
        return hasState(object, AtspiState::checked, timeout);
    }
    // Runs the object's press action ("press", "click" or "activate"; else
    // "toggle"; else its only action).
    AtspiResult<bool> press(const AtspiObject& object, Timeout timeout = kDefaultTimeout) const;
    // Moves the keyboard focus to the object inside its window; false when
    // the object cannot take it.
    AtspiResult<bool> focus(const AtspiObject& object, Timeout timeout = kDefaultTimeout) const;

private:
    AtspiResult<QDBusMessage> call(const AtspiObject& object, const QString& interface,
                                   const QString& method, const QList<QVariant>& arguments,
                                   Timeout timeout) const;
    template <typename T, typename Decode>
    AtspiResult<T> callDecoding(const AtspiObject& object, const QString& interface,
                                const QString& method, const QList<QVariant>& arguments,
                                const char* signature, Timeout timeout, Decode decode) const;
    AtspiResult<std::vector<std::uint32_t>> state(const AtspiObject& object, Timeout timeout) const;
    AtspiResult<std::string> textProperty(const AtspiObject& object, const QString& property,
                                          Timeout timeout) const;

    QString connectionName_;
    QDBusConnection connection_;
    bool connected_ = false;
};

} // namespace marvolan
