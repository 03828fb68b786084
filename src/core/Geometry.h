#pragma once

#include <string>

namespace marvolan {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle in doubles with the desktop geometry rules the rest of the model
// is written against: extents are those of the standardised rectangle, the null
// rectangle (infinite origin) is the result of a missed intersection, and
// rectangles that only touch intersect in a zero-width or zero-height rectangle.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s)
        : origin(o)
        , size(s) {}
    Rect(double x, double y, double width, double height)
        : origin{x, y}
        , size{width, height} {}

    static Rect null();
    static Rect zero() { return {}; }
    static Rect infinite();

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;
    Point center() const { return {midX(), midY()}; }

    bool isNull() const;
    // Null, or zero (or NaN) width or height.
    bool isEmpty() const;
    bool isInfinite() const;

    Rect standardized() const;
    Rect integral() const;
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    Rect offsetBy(double dx, double dy) const;
    Rect insetBy(double dx, double dy) const;

    // True when the rectangles share any point, touching edges included.
    bool intersects(const Rect& other) const;
    // True only for an overlap of positive area.
    bool overlaps(const Rect& other) const;
    // Half-open: min <= p < max on both axes.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;

    // Exact field equality; every null rectangle equals every other.
    friend bool operator==(const Rect& a, const Rect& b);
};

// Shortest decimal form that reads back to the same double; whole numbers keep
// a trailing ".0" ("1440.0", "0.5", "-3.0").
std::string formatNumber(double value);

// "(x, y, w, h)" with each number in formatNumber's form. Used by log lines and
// user-facing sentences alike.
std::string describe(const Rect& rect);
std::string describe(Point point);
std::string describe(Size size);

} // namespace marvolan
