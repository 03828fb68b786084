/*
 * Talks to the accessibility bus with blocking D-Bus calls and turns the replies into plain values
 * paired with an error. The constructor finds the bus address and opens a private connection;
 * without one, requests end in noBus. Requests pass through call, which sends and classifies, and
 * those that read an answer go through callDecoding, which checks the reply's signature before a
 * small decoder unpacks it. The searches for an application, a menu bar or a press action are
 * built from several such requests, each with the full time-out, so their total time grows with
 * the number of messages.
 */
#include "platform/atspi/AtspiClient.h"

#include "core/Text.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QVariant>

#include <algorithm>
#include <deque>

namespace marvolan {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const AtspiObject kRegistryRoot{QStringLiteral("org.a11y.atspi.Registry"),
                                QStringLiteral("/org/a11y/atspi/accessible/root")};
const AtspiObject kBusDaemon{QStringLiteral("org.freedesktop.DBus"),
                             QStringLiteral("/org/freedesktop/DBus")};
// The path that stands for "no object" in references.
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");

constexpr auto kStateActive = static_cast<std::uint32_t>(AtspiState::active);

// The lower bound matters: Qt takes -1 as a request for its own, much longer default time-out, so
// zero and negative values become 1 ms. The upper bound of one minute also keeps the count within
// an int.
int milliseconds(std::chrono::milliseconds timeout) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, 60'000));
}

// Sorts D-Bus failures by what the caller can conclude: the target is gone, the target lacks the
// feature, or nothing is known. A call that ran out of time falls under the default and becomes
// cannotComplete, so a slow application is not mistaken for one that quit.
AtspiError errorOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return AtspiError::none;
    }
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::Disconnected:
        return AtspiError::invalidObject;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownProperty:
        return AtspiError::unsupported;
    default:
        return AtspiError::cannotComplete;
    }
}

// The reply's single argument when the reply is what the caller expects.
std::optional<QVariant> onlyArgument(const QDBusMessage& reply, const char* signature) {
    if (reply.signature() != QLatin1String(signature) || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    return reply.arguments().constFirst();
}

// The value must hold an array of (service, path) structures; callDecoding has checked that before
// this runs. Entries without a service or with the null path are left out and do not count towards
// the cap.
std::vector<AtspiObject> decodeReferences(const QVariant& value, std::size_t cap) {
    std::vector<AtspiObject> objects;
    // The const matters: QDBusArgument overloads beginStructure and its relatives, and only the
    // const versions read; the others are for writing.
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        // Entries past the cap are still read, just not kept, so that the loop reaches the end of
        // the array and endArray closes it properly.
        if (objects.size() < cap && !service.isEmpty() && path.path() != kNullPath) {
            objects.push_back({service, path.path()});
        }
    }
    argument.endArray();
    return objects;
}

std::string boundedText(const QString& text) {
    return text::sanitizedUtf8(text.toStdString(), AtspiClient::kMaxNameBytes);
}

// Compares the whole name without regard to case: "Click" matches, "double click" does not.
bool isPressAction(const QString& name) {
    return name.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("click"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("activate"), Qt::CaseInsensitive) == 0;
}

// The environment variable wins and spares the session bus a message. An empty result means that
// no address could be had, whether for lack of a session bus or because the lookup failed.
QString busAddress() {
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        return {};
    }
    const auto request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply =
        session.call(request, QDBus::Block, milliseconds(AtspiClient::kBusLookupTimeout));
    const auto address = onlyArgument(reply, "s");
    return address ? address->toString() : QString();
}

} // namespace

// Qt keeps connections by name for the whole process, so the name includes the object's address,
// which no two living clients share. The empty-named connection is a placeholder that is not
// connected, needed because QDBusConnection has no default constructor. On failure the client
// stays usable and answers noBus.
AtspiClient::AtspiClient()
    : connectionName_(
          QStringLiteral("marvolan-atspi-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
    , connection_(QString()) {
    const QString address = busAddress();
    if (address.isEmpty()) {
        return;
    }
    connection_ = QDBusConnection::connectToBus(address, connectionName_);
    connected_ = connection_.isConnected();
}

AtspiClient::~AtspiClient() {
    // Qt closes a connection only when the last QDBusConnection referring to it is gone, so the
    // member lets go of its reference before the name is disconnected.
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(connectionName_);
}

AtspiResult<QDBusMessage> AtspiClient::call(const AtspiObject& object, const QString& interface,
                                            const QString& method, const QList<QVariant>& arguments,
                                            Timeout timeout) const {
    // This flag is set once, in the constructor. A bus lost later shows up as a Disconnected
    // reply, which errorOf turns into invalidObject, not noBus.
    if (!connected_) {
        return AtspiResult<QDBusMessage>::failure(AtspiError::noBus);
    }
    auto message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = connection_.call(message, QDBus::Block, milliseconds(timeout));
    // The error is worked out first because the next statement moves the reply away.
    const AtspiError error = errorOf(reply);
    return {std::move(reply), error};
}

// Calls the method and decodes its single argument of the given signature;
// a reply of another shape counts as a failure of the application.
template <typename T, typename Decode>
AtspiResult<T> AtspiClient::callDecoding(const AtspiObject& object, const QString& interface,
                                         const QString& method, const QList<QVariant>& arguments,
                                         const char* signature, Timeout timeout,
                                         Decode decode) const {
    const auto reply = call(object, interface, method, arguments, timeout);
    if (!reply.ok()) {
        return AtspiResult<T>::failure(reply.error);
    }
    // Decoders run only once the signature matches, so they can unpack without checking the outer
    // type. What a variant ("v") contains is not covered by this check, and its decoder must look
    // for itself.
    const auto argument = onlyArgument(reply.value, signature);
    if (!argument) {
        return AtspiResult<T>::failure(AtspiError::cannotComplete);
    }
    return {decode(*argument), AtspiError::none};
}

AtspiResult<std::vector<AtspiObject>> AtspiClient::children(const AtspiObject& object,
                                                            Timeout timeout) const {
    return callDecoding<std::vector<AtspiObject>>(
        object, kAccessible, QStringLiteral("GetChildren"), {}, "a(so)", timeout,
        [](const QVariant& v) { return decodeReferences(v, kMaxChildren); });
}

AtspiResult<std::optional<AtspiObject>> AtspiClient::parent(const AtspiObject& object,
                                                            Timeout timeout) const {
    return callDecoding<std::optional<AtspiObject>>(
        object, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Parent")}, "v",
        timeout, [](const QVariant& v) -> std::optional<AtspiObject> {
            // Properties.Get wraps the value in a variant. A structure inside it arrives as a
            // QDBusArgument still to be read, so its signature is checked here before unpacking. A
            // missing or null parent, or a value of another shape, gives an empty optional with no
            // error: the call worked, but there is no parent to name.
            const QVariant inner = v.value<QDBusVariant>().variant();
            if (!inner.canConvert<QDBusArgument>()) {
                return std::nullopt;
            }
            const auto argument = inner.value<QDBusArgument>();
            if (argument.currentSignature() != QLatin1String("(so)")) {
                return std::nullopt;
            }
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            if (service.isEmpty() || path.path() == kNullPath) {
                return std::nullopt;
            }
            return AtspiObject{service, path.path()};
        });
}

AtspiResult<std::string> AtspiClient::textProperty(const AtspiObject& object,
                                                   const QString& property, Timeout timeout) const {
    // A decoder has no way to report an error, so a property that is not a string comes back as an
    // empty optional and is turned into cannotComplete below. An empty string is a valid answer
    // and stays a success.
    auto result = callDecoding<std::optional<std::string>>(
        object, kProperties, QStringLiteral("Get"), {kAccessible, property}, "v", timeout,
        [](const QVariant& v) -> std::optional<std::string> {
            const QVariant inner = v.value<QDBusVariant>().variant();
            if (inner.metaType() != QMetaType::fromType<QString>()) {
                return std::nullopt;
            }
            return boundedText(inner.toString());
        });
    if (result.ok() && !result.value) {
        return AtspiResult<std::string>::failure(AtspiError::cannotComplete);
    }
    // After a failed call the optional is empty; value_or supplies an empty string while the
    // original error is passed on.
    return {result.value.value_or(std::string()), result.error};
}

AtspiResult<std::string> AtspiClient::name(const AtspiObject& object, Timeout timeout) const {
    return textProperty(object, QStringLiteral("Name"), timeout);
}

AtspiResult<std::string> AtspiClient::description(const AtspiObject& object,
                                                  Timeout timeout) const {
    return textProperty(object, QStringLiteral("Description"), timeout);
}

AtspiResult<std::string> AtspiClient::text(const AtspiObject& object, Timeout timeout) const {
    // From the first character to the end (-1).
    return callDecoding<std::string>(object, kText, QStringLiteral("GetText"), {0, -1}, "s",
                                     timeout,
                                     [](const QVariant& v) { return boundedText(v.toString()); });
}

AtspiResult<std::uint32_t> AtspiClient::role(const AtspiObject& object, Timeout timeout) const {
    return callDecoding<std::uint32_t>(object, kAccessible, QStringLiteral("GetRole"), {}, "u",
                                       timeout, [](const QVariant& v) { return v.toUInt(); });
}

AtspiResult<std::vector<std::uint32_t>> AtspiClient::state(const AtspiObject& object,
                                                           Timeout timeout) const {
    return callDecoding<std::vector<std::uint32_t>>(
        object, kAccessible, QStringLiteral("GetState"), {}, "au", timeout, [](const QVariant& v) {
            std::vector<std::uint32_t> words;
            const auto argument = v.value<QDBusArgument>();
            argument.beginArray();
            while (!argument.atEnd()) {
                std::uint32_t word = 0;
                argument >> word;
                // Eight words cover state numbers 0 to 255. Further words are read but dropped, so
                // an oversized reply cannot grow the list.
                if (words.size() < 8) {
                    words.push_back(word);
                }
            }
            argument.endArray();
            return words;
        });
}

namespace {

// States are packed 32 to a word, lowest bit first: state 30 is bit 30 of word 0, and state 40
// would be bit 8 of word 1. A state beyond the words received counts as not set.
bool hasStateBit(const std::vector<std::uint32_t>& words, std::uint32_t bit) {
    const std::size_t index = bit / 32;
    return index < words.size() && (words[index] & (1u << (bit % 32))) != 0;
}

} // namespace

AtspiResult<bool> AtspiClient::enabled(const AtspiObject& object, Timeout timeout) const {
    return hasState(object, AtspiState::enabled, timeout);
}

AtspiResult<bool> AtspiClient::hasState(const AtspiObject& object, AtspiState which,
                                        Timeout timeout) const {
    const auto words = state(object, timeout);
    // A failed read gives false together with its error, so a caller that must tell "off" from
    // "unknown" has to check ok().
    return {words.ok() && hasStateBit(words.value, static_cast<std::uint32_t>(which)), words.error};
}

// Two answers in one: ok() says that the application replied, the value says whether it took the
// focus.
AtspiResult<bool> AtspiClient::focus(const AtspiObject& object, Timeout timeout) const {
    return callDecoding<bool>(object, kComponent, QStringLiteral("GrabFocus"), {}, "b", timeout,
                              [](const QVariant& v) { return v.toBool(); });
}

// Fetches the action names first, because DoAction takes a position in that list and not a name.
// As in focus, a successful result can still hold false when the application declines.
AtspiResult<bool> AtspiClient::press(const AtspiObject& object, Timeout timeout) const {
    const auto actions =
        callDecoding<std::vector<QString>>(object, kAction, QStringLiteral("GetActions"), {},
                                           "a(sss)", timeout, [](const QVariant& v) {
                                               std::vector<QString> names;
                                               const auto argument = v.value<QDBusArgument>();
                                               argument.beginArray();
                                               while (!argument.atEnd()) {
                                                   QString name, description, keys;
                                                   argument.beginStructure();
                                                   argument >> name >> description >> keys;
                                                   argument.endStructure();
                                                   // Names are kept in order with none skipped, since
                                                   // their positions become action indexes; the cap
                                                   // only cuts the tail.
                                                   if (names.size() < kMaxChildren) {
                                                       names.push_back(name);
                                                   }
                                               }
                                               argument.endArray();
                                               return names;
                                           });
    if (!actions.ok()) {
        return AtspiResult<bool>::failure(actions.error);
    }
    // For the actions "SetFocus" and "Toggle" nothing matches here, the second search finds
    // position 1, and DoAction is sent 1. A press name anywhere in the list wins over a toggle
    // that stands before it.
    auto found = std::find_if(actions.value.begin(), actions.value.end(), isPressAction);
    // A check box or toggle button offers its toggle beside focusing.
    if (found == actions.value.end()) {
        found = std::find_if(actions.value.begin(), actions.value.end(), [](const QString& name) {
            return name.compare(QLatin1String("toggle"), Qt::CaseInsensitive) == 0;
        });
    }
    int index = static_cast<int>(found - actions.value.begin());
    if (found == actions.value.end()) {
        // With no known name, a single action such as "expand" is run as index 0. Two or more
        // unknown actions, or none at all, give unsupported, because choosing one would be a
        // guess.
        if (actions.value.size() != 1) {
            return AtspiResult<bool>::failure(AtspiError::unsupported);
        }
        index = 0;
    }
    return callDecoding<bool>(object, kAction, QStringLiteral("DoAction"), {index}, "b", timeout,
                              [](const QVariant& v) { return v.toBool(); });
}

// The registry lists applications by bus name only, so the bus daemon is asked for the process
// behind each name until one matches. That is one message for the list and up to one per
// application.
AtspiResult<AtspiObject> AtspiClient::application(std::int64_t processIdentifier,
                                                  Timeout timeout) const {
    const auto registered = callDecoding<std::vector<AtspiObject>>(
        kRegistryRoot, kAccessible, QStringLiteral("GetChildren"), {}, "a(so)", timeout,
        [](const QVariant& v) { return decodeReferences(v, kMaxApplications); });
    if (!registered.ok()) {
        // A registry failure must not come out as invalidObject, which from this method means that
        // the process has no application on the bus.
        return AtspiResult<AtspiObject>::failure(
            registered.error == AtspiError::noBus ? AtspiError::noBus : AtspiError::cannotComplete);
    }
    for (const AtspiObject& candidate : registered.value) {
        const auto pid = callDecoding<std::int64_t>(
            kBusDaemon, kBusDaemon.service, QStringLiteral("GetConnectionUnixProcessID"),
            {candidate.service}, "u", timeout, [](const QVariant& v) { return v.toLongLong(); });
        // An application that quit since the list was read fails this lookup and is passed over;
        // the search goes on with the rest.
        if (pid.ok() && pid.value == processIdentifier) {
            return {candidate, AtspiError::none};
        }
    }
    return AtspiResult<AtspiObject>::failure(AtspiError::invalidObject);
}

// Searches breadth first from the application's children, so a shallow menu bar is found before a
// deeper one; window order decides between bars at the same depth.
AtspiResult<std::optional<AtspiObject>> AtspiClient::menuBar(const AtspiObject& application,
                                                             Timeout timeout) const {
    using Answer = AtspiResult<std::optional<AtspiObject>>;
    const auto windows = children(application, timeout);
    if (!windows.ok()) {
        return Answer::failure(windows.error);
    }
    // The active window's menu bar is the one the user sees.
    std::vector<AtspiObject> ordered = windows.value;
    // Stable, so windows keep their order within the active and the inactive group. Each window
    // costs one state request, and a window whose state cannot be read counts as inactive.
    std::stable_partition(ordered.begin(), ordered.end(), [&](const AtspiObject& window) {
        const auto words = state(window, timeout);
        return words.ok() && hasStateBit(words.value, kStateActive);
    });
    std::deque<std::pair<AtspiObject, int>> queue;
    for (const AtspiObject& window : ordered) {
        // Windows start at depth 1. With a limit of 6, an object at depth 6 still has its role
        // checked, but its children are not queued.
        queue.emplace_back(window, 1);
    }
    std::size_t visited = 0;
    // The bound counts objects examined, not queued. Each costs at most two messages, one for the
    // role and one for the children.
    while (!queue.empty() && visited < kMenuBarSearchNodes) {
        // Taken as a copy, because pop_front destroys the queue's element.
        const auto [object, depth] = queue.front();
        queue.pop_front();
        ++visited;
        const auto objectRole = role(object, timeout);
        if (objectRole.ok() && objectRole.value == static_cast<std::uint32_t>(AtspiRole::menuBar)) {
            return {object, AtspiError::none};
        }
        // An object whose role could not be read is still descended into, since a menu bar may lie
        // below it; only a missing bus or the depth limit stops that.
        if (objectRole.error == AtspiError::noBus || depth >= kMenuBarSearchDepth) {
            continue;
        }
        const auto below = children(object, timeout);
        // A failed request carries an empty list, so that branch simply ends and the rest of the
        // queue is still searched.
        for (const AtspiObject& child : below.value) {
            queue.emplace_back(child, depth + 1);
        }
    }
    // Finding nothing is a success with an empty value. Running out of the node allowance ends
    // here too, so the result does not prove that the application has no menu bar.
    return {std::nullopt, AtspiError::none};
}

} // namespace marvolan
