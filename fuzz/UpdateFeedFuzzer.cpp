// Feeds arbitrary bytes to the update feed reader, the parser of a document
// downloaded from a server. Whatever it accepts must keep the promises the
// update window and the notification rely on: a version text of the allowed
// characters, an https link that reads back as itself, notes within their
// length. Anything other than a refusal or such a feed is a finding.

#include "shell/UpdateFeed.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void checkItem(const marvolan::UpdateItem& item) {
    require(marvolan::isAcceptableVersionText(item.version));
    require(item.build < 1'000'000'000'000'000'000ULL);
    const QString link = QString::fromStdString(item.link);
    const QUrl url(link, QUrl::StrictMode);
    require(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty());
    require(url.toString(QUrl::FullyEncoded) == link); // what is opened is what was checked
    require(QString::fromStdString(item.notes).size() <= 64 * 1024);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marvolan;
    const QByteArray document(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const UpdateFeedReading reading = readUpdateFeed(document);
    require(reading.feed.has_value() != reading.error.has_value());
    if (reading.error) {
        require(!reading.error->message.empty());
        return 0;
    }
    for (const UpdateItem& item : reading.feed->items) {
        checkItem(item);
    }
    for (const std::string& sentence : reading.feed->dropped) {
        require(!sentence.empty());
    }
    // The choice is always one of the items, newer than the running build.
    if (const auto chosen = chooseUpdate(reading.feed->items, 100, 200)) {
        require(chosen->build > 100 && chosen->build != 200);
    }
    return 0;
}
