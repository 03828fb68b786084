/*
 * Holds the state of the rule form and converts a rule's width between text and WindowLimit.
 * Saving sends the form's fields through parse() to the model; editing goes the other way, through
 * text() into the fields, and changes nothing in the model until the next save. The two
 * conversions must stay in step: what text() writes for a limit within the grammar, parse() has to
 * read back as the same value. The rules themselves live in the model, and summary() words a
 * single rule without using the form.
 */
#include "settings/AppRulesController.h"

#include "core/Text.h"
#include "model/AppModel.h"
#include "settings/SettingsText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace marvolan {

namespace AppRuleWidth {

namespace {

// Digits with an optional "." and digits after it.
std::optional<double> decimal(std::string_view text) {
    // Without a point, find gives npos and the whole text becomes the first part. With several,
    // the split is at the first: "1.2.3" leaves "2.3" as the fraction, which fails the digit
    // check.
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Checked before the conversion because from_chars alone is more lenient: it would take "-5",
    // ".5", "5." and "inf". An empty part counts as no digits, so a blank text fails here too.
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
        return std::nullopt;
    }
    double value = 0;
    // The end is passed explicitly because the view may be a piece of a longer text, such as the
    // "50" of "50%", with no terminator after it.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> positiveUpTo(std::string_view text, double limit) {
    const auto value = decimal(text);
    // Zero is refused and the limit itself is allowed, so "100%" passes and "0%" does not.
    if (!value || *value <= 0 || *value > limit) {
        return std::nullopt;
    }
    return value;
}

// The shortest text of the value, in fixed notation while that stays short.
std::string shortest(double value) {
    char buffer[64];
    const bool fixed = std::isfinite(value) && std::fabs(value) <= 1e15;
    const auto result =
        fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A percentage text that reads back as exactly this fraction when one does:
// 0.07 is "7", not the "7.000000000000001" that 0.07 × 100 is.
std::string percentText(double fraction) {
    const double percent = fraction * 100;
    if (!std::isfinite(percent)) {
        return shortest(percent);
    }
    // Tries ever more significant digits until the text, divided by 100 just as parse() does,
    // gives the same double. For 0.125 the product is 12.5: one digit reads back as 10 and two as
    // 12, and three give 12.5, which matches.
    for (int digits = 1; digits <= 17; ++digits) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, percent,
                                          std::chars_format::general, digits);
        const std::string candidate(buffer, result.ptr);
        double back = 0;
        std::from_chars(candidate.data(), candidate.data() + candidate.size(), back);
        if (back / 100 == fraction) {
            // The number is written anew and not taken from the candidate, which can have an
            // exponent: 0.5 matches at one digit as "5e+01", which the grammar refuses, while this
            // gives "50".
            return shortest(back);
        }
    }
    // Reached when no text of up to 17 digits divides back to the fraction; the product itself is
    // then the closest thing to show.
    return shortest(percent);
}

} // namespace

std::optional<WindowLimit> parse(const std::string& raw) {
    // The name before "::" is looked up among namespaces and types only, so neither the variable
    // declared here nor the function text() gets in its way.
    const std::string text = text::trimmedWhitespaceAndNewlines(raw);
    if (text::localizedCaseInsensitiveCompare(text, "none") == 0) {
        return WindowLimit::none();
    }
    const std::string_view view(text);
    // The percent sign is tested before the colon, so "16:9%" is taken as a percentage and fails
    // on its colon. The limit stores a fraction: "50%" becomes 0.5.
    if (!view.empty() && view.back() == '%') {
        const auto percent = positiveUpTo(view.substr(0, view.size() - 1), 100);
        return percent ? std::optional(WindowLimit::percentage(*percent / 100)) : std::nullopt;
    }
    // Both sides are kept as typed, without reduction, so "32:18" comes back from text() as
    // "32:18". Spaces around the colon are refused, since only the ends of the whole text were
    // trimmed.
    if (const auto colon = view.find(':'); colon != std::string_view::npos) {
        const auto width = positiveUpTo(view.substr(0, colon), kMaximumPoints);
        const auto height = positiveUpTo(view.substr(colon + 1), kMaximumPoints);
        return width && height ? std::optional(WindowLimit::aspectRatio(*width, *height))
                               : std::nullopt;
    }
    const auto points = positiveUpTo(view, kMaximumPoints);
    return points ? std::optional(WindowLimit::points(*points)) : std::nullopt;
}

std::string text(const std::optional<WindowLimit>& limit) {
    if (!limit) {
        return {};
    }
    switch (limit->kind) {
    case WindowLimit::Kind::none:
        return "none";
    case WindowLimit::Kind::points:
        return shortest(limit->value);
    case WindowLimit::Kind::percentage:
        return percentText(limit->value) + "%";
    case WindowLimit::Kind::aspectRatio:
        return shortest(limit->width) + ":" + shortest(limit->height);
    }
    // Reached only if the kind holds a value outside the four cases.
    return {};
}

} // namespace AppRuleWidth

long long saturatingWholeNumber(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exact as a double; anything at or past it saturates.
    constexpr double kBound = 9223372036854775808.0;
    // The largest long long is 2^63 - 1, which a double cannot hold, so the test is against 2^63
    // with "at or above". Casting a double outside the range is undefined, hence both tests come
    // before the cast.
    if (value >= kBound) {
        return std::numeric_limits<long long>::max();
    }
    if (value <= -kBound) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(value);
}

AppRulesController::AppRulesController(AppModel& model)
    : model_(model) {}

bool AppRulesController::canSave() const {
    return !text::trimmedWhitespaceAndNewlines(bundleID).empty();
}

// Does not ask canSave() itself; the caller does that before offering the save. A width that
// parse() cannot read is passed on as no limit. The form keeps its contents.
void AppRulesController::save() {
    model_.saveAppRule(bundleID, AppRuleWidth::parse(maxWidth), excludeFromDeal, ignoreEntirely);
}

void AppRulesController::load(const AppRule& rule) {
    bundleID = rule.bundleID;
    excludeFromDeal = rule.excludeFromDeal;
    ignoreEntirely = rule.ignoreEntirely;
    maxWidth = AppRuleWidth::text(rule.maxWidth);
}

void AppRulesController::remove(const std::string& id) {
    model_.removeAppRule(id);
}

const std::vector<AppRule>& AppRulesController::rules() const {
    return *model_.appRules;
}

QString AppRulesController::summary(const AppRule& rule) {
    QStringList parts;
    if (rule.excludeFromDeal) {
        parts << settingsText("not included in Deal");
    }
    if (rule.ignoreEntirely) {
        parts << settingsText("ignored entirely");
    }
    // The else below belongs to this test, so the text about defaults appears only for a rule with
    // neither a limit nor a switch. One left out of Deal with 900 points reads "not included in
    // Deal · maximum 900 pt".
    if (const auto& limit = rule.maxWidth) {
        switch (limit->kind) {
        case WindowLimit::Kind::points:
            parts << settingsText("maximum %1 pt", saturatingWholeNumber(limit->value));
            break;
        case WindowLimit::Kind::percentage:
            parts << settingsText("maximum %1%", saturatingWholeNumber(limit->value * 100));
            break;
        case WindowLimit::Kind::aspectRatio:
            parts << settingsText("aspect %1:%2")
                         .arg(QString::asprintf("%lf", limit->width),
                              QString::asprintf("%lf", limit->height));
            break;
        case WindowLimit::Kind::none:
            parts << settingsText("no width cap");
            break;
        }
    } else if (parts.isEmpty()) {
        return settingsText("uses class-aware defaults");
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace marvolan
