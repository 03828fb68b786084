/*
 * Implements rectangle arithmetic and the text form of numbers, points, sizes and rectangles.
 * Stored sizes may be negative; the edge accessors go through standardized(), and the operations
 * build on those accessors, so they see real edges whatever the sign. Null is a separate state
 * marked by an infinite origin, which most operations check first because arithmetic on it would
 * be meaningless. An empty rectangle still has a position and is not the same as null.
 */
#include "core/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace marvolan {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kInfiniteExtent = std::numeric_limits<double>::max();
} // namespace

Rect Rect::null() {
    return Rect(kInfinity, kInfinity, 0, 0);
}

Rect Rect::infinite() {
    // Starting at minus half the largest double keeps the far edge finite, at plus half of it. An
    // infinite origin would make the rectangle null.
    return Rect(-kInfiniteExtent / 2, -kInfiniteExtent / 2, kInfiniteExtent, kInfiniteExtent);
}

bool Rect::isNull() const {
    return std::isinf(origin.x) || std::isinf(origin.y);
}

// A negative size is not empty, since it still spans an area once standardised.
bool Rect::isEmpty() const {
    return isNull() || size.width == 0 || size.height == 0 || std::isnan(size.width) ||
           std::isnan(size.height);
}

bool Rect::isInfinite() const {
    return *this == infinite();
}

Rect Rect::standardized() const {
    if (isNull()) {
        return null();
    }
    Rect r = *this;
    // An x of 10 with a width of -4 becomes an x of 6 with a width of 4, covering the same span.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const {
    return standardized().origin.x;
}
double Rect::minY() const {
    return standardized().origin.y;
}
double Rect::width() const {
    return std::abs(size.width);
}
double Rect::height() const {
    return std::abs(size.height);
}
double Rect::maxX() const {
    return minX() + width();
}
double Rect::maxY() const {
    return minY() + height();
}
double Rect::midX() const {
    return minX() + width() / 2;
}
double Rect::midY() const {
    return minY() + height() / 2;
}

Rect Rect::integral() const {
    if (isNull()) {
        return null();
    }
    // Rounds outward so that the result covers the original: a span from 0.5 to 10.2 becomes 0 to
    // 11. The size is taken from the rounded edges, because rounding the width of 9.7 by itself
    // would give 10 and fall short.
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    const double x1 = std::ceil(maxX());
    const double y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) {
        return null();
    }
    const double x0 = std::max(minX(), other.minX());
    const double y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX());
    const double y1 = std::min(maxY(), other.maxY());
    // Touching edges give a degenerate rectangle, not null.
    if (!(x0 <= x1) || !(y0 <= y1)) {
        return null();
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Sharing just an edge or a corner counts here, unlike in overlaps(): spans of 0 to 10 and 10 to
// 20 intersect but do not overlap.
bool Rect::intersects(const Rect& other) const {
    return !intersection(other).isNull();
}

bool Rect::overlaps(const Rect& other) const {
    const Rect i = intersection(other);
    return !i.isNull() && i.size.width > 0 && i.size.height > 0;
}

Rect Rect::unionWith(const Rect& other) const {
    // Null acts as the neutral element, so a running union can start from null(). An empty
    // rectangle that is not null still stretches the result to its position.
    if (isNull()) {
        return other.standardized();
    }
    if (other.isNull()) {
        return standardized();
    }
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    const double x1 = std::max(maxX(), other.maxX());
    const double y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) {
        return null();
    }
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) {
        return null();
    }
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Insetting a width of 10 by 5 on each side leaves a valid width of 0, while 6 would leave -2
    // and gives null. Negative insets enlarge the rectangle.
    if (!(r.size.width >= 0) || !(r.size.height >= 0)) {
        return null();
    }
    return r;
}

bool Rect::contains(Point p) const {
    if (isEmpty()) {
        return false;
    }
    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on the
    // border between two adjoining rectangles falls in only one of them.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) {
        return false;
    }
    // Here both ends are inclusive, so a rectangle contains itself, and an empty one that is not
    // null can be contained too.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

bool operator==(const Rect& a, const Rect& b) {
    // All null rectangles are equal whatever their fields hold. Others are compared as stored, so
    // a rectangle with a negative size differs from its standardised form.
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    return a.origin == b.origin && a.size == b.size;
}

std::string formatNumber(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // independent of the locale: 0.1 stays "0.1" and 3 gives "3", which becomes "3.0" below.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // to_chars may choose exponent form for large or tiny magnitudes; a whole
    // number in plain form gets the ".0" that marks it as a double.
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

namespace {

// Appends rather than chaining operator+ on a literal: GCC 12 reports a false
// -Wrestrict on "(" + std::string at -O2.
std::string parenthesized(std::initializer_list<double> values) {
    std::string text = "(";
    for (const double value : values) {
        if (text.size() > 1) {
            text += ", ";
        }
        text += formatNumber(value);
    }
    text += ')';
    return text;
}

} // namespace

std::string describe(const Rect& rect) {
    // Prints the stored fields and not the standardised edges, so a negative size stays visible.
    return parenthesized({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
}

std::string describe(Point point) {
    return parenthesized({point.x, point.y});
}

std::string describe(Size size) {
    return parenthesized({size.width, size.height});
}

} // namespace marvolan
