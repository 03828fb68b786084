/*
 * Answers two read-only properties afresh at each read: one through the callback given at
 * construction, the other from the shared log store.
 */
#include "shell/testing/MarvolanTestingInterface.h"

#include "core/MarvolanLog.h"

namespace marvolan {

MarvolanTestingInterface::MarvolanTestingInterface(MarvolanService* service,
                                                   std::function<QString()> lastActionMessage)
    : QDBusAbstractAdaptor(service)
    , lastActionMessage_(std::move(lastActionMessage)) {}

QString MarvolanTestingInterface::lastActionMessage() const {
    // Calling an empty std::function would throw, so a missing callback reads as an empty string.
    return lastActionMessage_ ? lastActionMessage_() : QString();
}

QString MarvolanTestingInterface::lastLogMessage() const {
    const auto entries = MarvolanLogStore::shared().entries();
    return entries.empty() ? QString() : QString::fromStdString(entries.back().message);
}

} // namespace marvolan
