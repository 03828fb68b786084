// The X11 layer's pure parts: integer checks before the wire, title-button
// estimates, EDID identity, coordinate conversions, strut cuts and the record
// of each window's latest write.
#include "platform/DisplayService.h"
#include "platform/Edid.h"
#include "platform/TitleButtonLayout.h"
#include "platform/x11/WindowWrites.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/XInteger.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>

using namespace marvolan;

// Values are rounded to the nearest integer before the range is checked, so -32768.4 still fits as
// -32768 and 65535.2 as 65535. The two conversions refuse different values: 32768 is too large for
// a coordinate but fits an extent, while 0 is a coordinate but no extent, since an extent must be
// at least 1.
TEST(XInteger, RefusesWhatWouldWrapOrIsNotANumber) {
    struct Case {
        double value;
        std::optional<std::int16_t> coordinate;
        std::optional<std::uint16_t> extent;
    };
    const Case cases[] = {
        {12.4, 12, 12},
        {-5.6, -6, std::nullopt},
        {32767, 32767, 32767},
        {32768, std::nullopt, 32768},
        {-32768.4, -32768, std::nullopt},
        {65535.2, std::nullopt, 65535},
        {65536, std::nullopt, std::nullopt},
        {0, 0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xCoordinate(c.value), c.coordinate) << c.value;
        EXPECT_EQ(xExtent(c.value), c.extent) << c.value;
    }
}

// The server's clock counts milliseconds in 32 bits and wraps, so the age of a stamp is a
// difference modulo 2^32. From 0xFFFFFFF0 there are 16 steps to zero and 5 more to now, which
// makes 21. A stamp 10 ahead of now comes out as 2^32 - 10, far beyond the bound, and so gives no
// age.
TEST(XInteger, TellsHowLongBeforeNowTheServerStampedAnEvent) {
    using std::chrono::milliseconds;
    // The bound itself still counts: an age of 5000 is told, 5001 is not.
    const milliseconds bound{5000};
    struct Case {
        const char* name;
        std::uint32_t stamp;
        std::uint32_t now;
        std::optional<milliseconds> before;
    };
    const Case cases[] = {
        {"stamped now", 1'000'000, 1'000'000, milliseconds{0}},
        {"a press that waited", 1'000'000, 1'000'037, milliseconds{37}},
        {"across the wrap of the server's clock", 0xFFFF'FFF0u, 5, milliseconds{21}},
        {"as far back as the bound", 1'000'000, 1'005'000, milliseconds{5000}},
        {"further back: another clock", 1'000'000, 1'005'001, std::nullopt},
        {"ahead of now: another clock", 1'000'010, 1'000'000, std::nullopt},
        {"CurrentTime", 0, 1'000'000, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xTimeBefore(c.stamp, c.now, bound), c.before) << c.name;
    }
}

// L stands for the title and parts the letters into a left and a right group. Each list runs from
// the window's edge inwards, so the right group is read backwards: in "ILMC" the M and C after the
// title become close, then maximize.
TEST(TitleButtonLayout, ReadsOpenboxLetters) {
    const auto layout = TitleButtonLayout::fromOpenboxTitleLayout("ILMC");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->left, std::vector<TitleButton>{TitleButton::minimize});
    EXPECT_EQ(layout->right, (std::vector<TitleButton>{TitleButton::close, TitleButton::maximize}));

    // The N before the title takes a place as a button of another kind. It must stay in the list,
    // because the position of each later button is counted from the edge.
    const auto standardLike = TitleButtonLayout::fromOpenboxTitleLayout("NLIMC");
    ASSERT_TRUE(standardLike);
    EXPECT_EQ(standardLike->left, std::vector<TitleButton>{TitleButton::other});
    EXPECT_EQ(standardLike->right, TitleButtonLayout::standard().right);

    // An empty string, or one with characters outside the notation, gives no layout at all instead
    // of one made from the letters that could be read.
    EXPECT_FALSE(TitleButtonLayout::fromOpenboxTitleLayout(""));
    EXPECT_FALSE(TitleButtonLayout::fromOpenboxTitleLayout("IL;rm"));
}

// Every notation ends up in the same form, two lists that run from the window's edge inwards. The
// right side is therefore the reverse of what is written: "SHMC" becomes close, maximize,
// minimize, other. A side may be empty, but a layout without a button on either side is refused.
TEST(TitleButtonLayout, ReadsEachManagersOwnNotation) {
    using B = TitleButton;
    const auto xfwm4 = [](std::string_view v) {
        return TitleButtonLayout::fromXfwm4ButtonLayout(v);
    };
    const auto gnome = [](std::string_view v) {
        return TitleButtonLayout::fromGnomeButtonLayout(v);
    };
    const struct {
        const char* notation;
        // The parsers run while the table is built, so rows for parsers with different arguments
        // can share the one loop below.
        std::optional<TitleButtonLayout> read;
        std::optional<TitleButtonLayout> expected;
    } cases[] = {
        // xfwm4's default: menu at the left; shade, hide, maximize, close at the right.
        {"xfwm4 O|SHMC", xfwm4("O|SHMC"),
         TitleButtonLayout{{B::other}, {B::close, B::maximize, B::minimize, B::other}}},
        {"xfwm4 H|MC", xfwm4("H|MC"), TitleButtonLayout{{B::minimize}, {B::close, B::maximize}}},
        {"xfwm4 CMH|", xfwm4("CMH|"), TitleButtonLayout{{B::close, B::maximize, B::minimize}, {}}},
        {"xfwm4 unknown letter", xfwm4("O|X"), std::nullopt},
        {"xfwm4 title only", xfwm4("|"), std::nullopt},
        // metacity's default has no minimize button at all.
        {"gnome appmenu:close", gnome("appmenu:close"), TitleButtonLayout{{B::other}, {B::close}}},
        {"gnome left side", gnome("close,minimize,maximize:"),
         TitleButtonLayout{{B::close, B::minimize, B::maximize}, {}}},
        {"gnome spacers take no place", gnome("icon:minimize,spacer,maximize,close"),
         TitleButtonLayout{{B::other}, {B::close, B::maximize, B::minimize}}},
        {"gnome without a colon", gnome("close"), std::nullopt},
        {"fluxbox default",
         TitleButtonLayout::fromFluxboxTitlebar("Stick", "Minimize Maximize Close"),
         TitleButtonLayout{{B::other}, {B::close, B::maximize, B::minimize}}},
        {"fluxbox shade and close", TitleButtonLayout::fromFluxboxTitlebar("", "Shade  Close"),
         TitleButtonLayout{{}, {B::close, B::other}}},
        {"fluxbox nothing known", TitleButtonLayout::fromFluxboxTitlebar("Stick", ""),
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read, c.expected) << c.notation;
    }
}

// These functions only cut the raw value out of a configuration text. Turning that value into
// buttons is left to the layout parsers.
TEST(TitleButtonLayout, FindsTheValueInXfconfAndFluxboxFiles) {
    const std::string channel = R"(<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="box_move" type="bool" value="false"/>
    <property name="button_layout" type="string" value="CMH|O"/>
  </property>
</channel>)";
    EXPECT_EQ(xfwm4ButtonLayout(channel), "CMH|O");
    // The property closes itself without a value, and the value= that follows lies outside the
    // tag. It must not be taken for the property's own.
    EXPECT_EQ(xfwm4ButtonLayout(R"(<property name="button_layout" type="string"/> value="x")"),
              std::nullopt);
    EXPECT_EQ(xfwm4ButtonLayout("<channel/>"), std::nullopt);

    // The values are surrounded by a tab, a trailing space and a carriage return, all of which
    // have to go. The last key begins with the name of the one before it, so a search by prefix
    // alone could pick the wrong line.
    const std::string init = "session.screen0.titlebar.left:\tStick \n"
                             "session.screen0.titlebar.right: Shade Close\r\n"
                             "session.screen0.titlebar.rightish: Minimize\n";
    EXPECT_EQ(fluxboxResource(init, "session.screen0.titlebar.left"), "Stick");
    EXPECT_EQ(fluxboxResource(init, "session.screen0.titlebar.right"), "Shade Close");
    // The same resource for another screen does not stand in for a missing one.
    EXPECT_EQ(fluxboxResource(init, "session.screen1.titlebar.right"), std::nullopt);
}

TEST(TitleButtonLayout, ReadsIcewmsPreferencesAndLetters) {
    // Each line tries one trap: a commented-out setting, a remark after the value, a value without
    // quotes behind an indent, and two names that only begin like the ones asked for.
    const std::string preferences = "# TitleButtonsLeft=\"s\"\n"
                                    "TitleButtonsLeft=\"i\" # minimize at the left\n"
                                    "  TitleButtonsRight = xm\n"
                                    "TitleButtonsRightX=\"q\"\n"
                                    "TitleButtonsSupported=\"xmis\"\n";
    EXPECT_EQ(icewmPreference(preferences, "TitleButtonsLeft"), "i");
    EXPECT_EQ(icewmPreference(preferences, "TitleButtonsRight"), "xm");
    // The later of two settings wins. Its empty value is returned as an empty string, which is
    // different from a setting that is not there.
    EXPECT_EQ(icewmPreference(preferences + "TitleButtonsRight=\"\"\n", "TitleButtonsRight"), "");
    // A quote that is never closed makes the value unusable, so nothing is returned, not even the
    // part up to the line's end.
    EXPECT_EQ(icewmPreference("TitleButtonsLeft=\"s\n", "TitleButtonsLeft"), std::nullopt);
    EXPECT_EQ(icewmPreference(preferences, "TitleBarHeight"), std::nullopt);

    using B = TitleButton;
    // icewm's own default: the menu at the left; close, maximize, minimize
    // and rollup from the right edge inwards.
    EXPECT_EQ(TitleButtonLayout::fromIcewmTitleButtons("s", "xmir"),
              (TitleButtonLayout{{B::other}, {B::close, B::maximize, B::minimize, B::other}}));
    // As with the other notations, the right-hand letters come out from the edge inwards. Here
    // they are already written in that order, so "xm" is close, then maximize, without a reversal.
    EXPECT_EQ(TitleButtonLayout::fromIcewmTitleButtons("i", "xm"),
              (TitleButtonLayout{{B::minimize}, {B::close, B::maximize}}));
    // An empty side is fine as long as the other one holds a button.
    EXPECT_EQ(TitleButtonLayout::fromIcewmTitleButtons("", "x"),
              (TitleButtonLayout{{}, {B::close}}));
    // Letters are case-sensitive: "x" is close, but "X" is unknown and refuses the whole layout,
    // although the left side could be read.
    EXPECT_EQ(TitleButtonLayout::fromIcewmTitleButtons("s", "X"), std::nullopt);
}

TEST(TitleButtonLayout, EstimatesSquaresInTheTitleStrip) {
    const auto layout = *TitleButtonLayout::fromOpenboxTitleLayout("ILMC");
    // The right edge is at 100 + 402 = 502, from which the buttons on the right are counted.
    const Rect outer(100, 100, 402, 326);
    // A 20-pixel strip holds 12-pixel buttons, 4 from the top, 5 from the side.
    EXPECT_EQ(layout.buttonFrame(TitleButton::minimize, outer, 20), Rect(105, 104, 12, 12));
    // The first button from the right starts at 502 - 5 - 12 = 485.
    EXPECT_EQ(layout.buttonFrame(TitleButton::close, outer, 20), Rect(485, 104, 12, 12));
    // Each further button lies 16 pixels inwards, 12 for its width and 4 for the gap: 485 - 16 =
    // 469.
    EXPECT_EQ(layout.buttonFrame(TitleButton::maximize, outer, 20), Rect(469, 104, 12, 12));
    // The standard layout has minimize as the third button from the right, another 16 pixels in:
    // 469 - 16 = 453.
    EXPECT_EQ(TitleButtonLayout::standard().buttonFrame(TitleButton::minimize, outer, 20),
              Rect(453, 104, 12, 12));
    // No strip (undecorated or full screen): no buttons.
    EXPECT_FALSE(layout.buttonFrame(TitleButton::minimize, outer, 0));
    // This layout holds no button of another kind, so there is no place to report for one.
    EXPECT_FALSE(layout.buttonFrame(TitleButton::other, outer, 20));
}

TEST(TitleButtonLayout, FindsTheValueInAConfigurationDocument) {
    EXPECT_EQ(openboxTitleLayout("<theme><name>x</name><titleLayout>NLIMC</titleLayout></theme>"),
              "NLIMC");
    EXPECT_EQ(openboxTitleLayout("<theme></theme>"), std::nullopt);
    // Without the closing tag there is no telling where the value ends, so nothing is returned.
    EXPECT_EQ(openboxTitleLayout("<titleLayout>NLIMC"), std::nullopt);
    // Well-formed, yet a run of 100 letters is refused where the five of "NLIMC" are taken.
    EXPECT_EQ(openboxTitleLayout("<titleLayout>" + std::string(100, 'I') + "</titleLayout>"),
              std::nullopt);
}

namespace {

// Builds a base block with just the fields the parser is asked for. The tests below change single
// bytes of their own copy, so the offsets here and there have to agree.
std::array<std::uint8_t, 128> sampleEdid() {
    std::array<std::uint8_t, 128> edid{};
    // The fixed pattern that opens each EDID base block. Without it the parser refuses the data.
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[8] = 0x10; // "DEL": D=4, E=5, L=12 -> 0 00100 00101 01100
    edid[9] = 0xAC;
    edid[10] = 0x34; // product 0x1234, little-endian
    edid[11] = 0x12;
    edid[12] = 0x78; // serial 0x12345678
    edid[13] = 0x56;
    edid[14] = 0x34;
    edid[15] = 0x12;
    // Descriptor 2: product name, descriptor 3: serial text.
    const char name[] = "DELL U2720Q\n ";
    // Descriptors are 18 bytes long and start at 54, 72, 90 and 108. Byte 3 tells the kind and the
    // text starts at byte 5.
    edid[72 + 3] = 0xFC;
    std::copy(name, name + 13, edid.begin() + 72 + 5);
    const char serial[] = "ABC123\n      ";
    edid[90 + 3] = 0xFF;
    std::copy(serial, serial + 13, edid.begin() + 90 + 5);
    // A timing starts with a pixel clock that is not zero, whereas the text descriptors have zeros
    // there. The parser has to pass over this one to find the names.
    edid[54] = 0x01; // descriptor 1 is a detailed timing
    return edid;
}

} // namespace

TEST(Edid, ReadsIdentityAndNames) {
    const auto edid = sampleEdid();
    const auto identity = parseEdid(edid);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->manufacturer, "DEL");
    // The manufacturer's two bytes are read high byte first, 0x10 then 0xAC, unlike the product
    // code and the serial number, which are little-endian.
    EXPECT_EQ(identity->manufacturerID, 0x10AC);
    EXPECT_EQ(identity->productCode, 0x1234);
    EXPECT_EQ(identity->serialNumber, 0x12345678u);
    // The text ends at its newline, so neither that nor the padding shows up in the name.
    EXPECT_EQ(identity->name, "DELL U2720Q");
    EXPECT_EQ(identity->serialText, "ABC123");
}

TEST(Edid, RefusesWhatIsNotABaseBlock) {
    auto edid = sampleEdid();
    // One byte short of a base block is already too little, even with every field in place.
    EXPECT_FALSE(parseEdid(std::span<const std::uint8_t>(edid).first(127)));
    // A single wrong byte in the header is enough for a refusal.
    edid[0] = 0x01;
    EXPECT_FALSE(parseEdid(edid));
}

// Bytes that are not printable ASCII are replaced one for one, so the name keeps its length: the
// first two letters of "DELL" become question marks and the rest stays.
TEST(Edid, MasksControlBytesInNames) {
    auto edid = sampleEdid();
    edid[72 + 5] = 0x1B; // an escape byte
    edid[72 + 6] = 0xE9; // not ASCII
    EXPECT_EQ(parseEdid(edid)->name, "??LL U2720Q");
}

// Root coordinates become accessibility coordinates by taking off the primary screen's origin and
// dividing by the scale. Accessibility and screen coordinates differ in the direction of y, which
// is flipped about the primary screen's height.
TEST(CoordinateSpace, ConvertsBetweenRootAccessibilityAndScreen) {
    // Primary 1280x1440 at root (1280, 0); another screen to its left.
    const CoordinateSpace space{{1280, 0}, 1440, 1};
    // Only x moves, as the primary screen's origin is (1280, 0): 0 - 1280 = -1280.
    EXPECT_EQ(space.rootToAccessibility(Rect(0, 100, 400, 300)), Rect(-1280, 100, 400, 300));
    EXPECT_EQ(space.accessibilityToRoot(Rect(-1280, 100, 400, 300)), Rect(0, 100, 400, 300));
    EXPECT_EQ(space.accessibilityToScreen(Rect(0, 0, 1280, 1440)), Rect(0, 0, 1280, 1440));
    // The flip needs the height of the rectangle too, since its lower edge becomes its origin:
    // 1440 - 40 - 200 = 1200.
    EXPECT_EQ(space.accessibilityToScreen(Rect(10, 40, 100, 200)), Rect(10, 1200, 100, 200));
    EXPECT_EQ(space.screenToAccessibility(Rect(10, 1200, 100, 200)), Rect(10, 40, 100, 200));
    // A point has no height, so its y is just 1440 - 1440 = 0.
    EXPECT_EQ(space.accessibilityToScreen(Point{5, 1440}), (Point{5, 0}));

    // At a scale of 2 positions and sizes are both halved on the way from the root and doubled on
    // the way back.
    const CoordinateSpace doubled{{0, 0}, 720, 2};
    EXPECT_EQ(doubled.rootToAccessibility(Rect(200, 100, 800, 600)), Rect(100, 50, 400, 300));
    EXPECT_EQ(doubled.accessibilityToRoot(Point{100, 50}), (Point{200, 100}));
}

TEST(VisibleRootFrame, CutsOnlyStrutsThatOverlapTheScreen) {
    const Rect left(0, 0, 1280, 1440);
    const Rect right(1280, 0, 1280, 1440);
    // A bottom panel under the left screen only, and a top bar over both.
    const std::vector<StrutArea> struts = {
        {StrutArea::Edge::bottom, Rect(0, 1400, 1280, 40)},
        {StrutArea::Edge::top, Rect(0, 0, 2560, 25)},
        {StrutArea::Edge::right, Rect(2500, 0, 60, 1440)},
    };
    // The top bar takes 25 and the bottom panel 40: 1440 - 25 - 40 = 1375. The strut at the right
    // starts at 2500, beyond this screen.
    EXPECT_EQ(visibleRootFrame(left, struts), Rect(0, 25, 1280, 1375));
    // The bottom panel ends where this screen begins, so only the top bar shortens it, to 1415.
    // The strut at the right leaves a width of 2500 - 1280 = 1220.
    EXPECT_EQ(visibleRootFrame(right, struts), Rect(1280, 25, 1220, 1415));
    EXPECT_EQ(visibleRootFrame(left, {}), left);
}

// One work area covers all monitors, so it cannot say which of them a panel belongs to. The frames
// of the unmanaged windows decide: if some panel stands in the band cut from an edge, only the
// monitors with such a panel lose the band.
TEST(WorkAreaOf, TakesAnEdgeOffOnlyTheMonitorsWhereAPanelStandsInIt) {
    const Rect left(0, 0, 1280, 1440);
    const Rect right(1280, 0, 1280, 1440);
    struct Case {
        const char* name;
        std::optional<Rect> workArea;
        std::vector<Rect> unmanaged;
        Rect expectedLeft, expectedRight;
    };
    // With no panel in a band, the cut is kept for the monitors at that edge. The area from 10 to
    // 2550 thus leaves the left monitor 10 to 1280 and the right one 1280 to 2550, each 1270 wide.
    // A monitor that lies wholly outside the area keeps its full frame.
    const Case cases[] = {
        {"no work area", std::nullopt, {}, left, right},
        {"a toolbar under the left monitor only, the area over both",
         Rect(0, 0, 2560, 1420),
         {Rect(0, 1420, 1280, 20), Rect(-10, -10, 10, 10)},
         Rect(0, 0, 1280, 1420),
         right},
        {"a panel over the right monitor reaching into the band is no panel",
         Rect(0, 0, 2560, 1420),
         {Rect(0, 1420, 1280, 20), Rect(1280, 0, 1280, 1440)},
         Rect(0, 0, 1280, 1420),
         right},
        {"a toolbar under the right monitor only",
         Rect(0, 0, 2560, 1420),
         {Rect(1300, 1420, 600, 20)},
         left,
         Rect(1280, 0, 1280, 1420)},
        {"a top bar over both",
         Rect(0, 30, 2560, 1410),
         {Rect(0, 0, 2560, 30)},
         Rect(0, 30, 1280, 1410),
         Rect(1280, 30, 1280, 1410)},
        {"the manager's own margins, no panel",
         Rect(10, 10, 2540, 1420),
         {},
         Rect(10, 10, 1270, 1420),
         Rect(1280, 10, 1270, 1420)},
        {"an area that leaves the right monitor out",
         Rect(0, 0, 1280, 1400),
         {Rect(0, 1400, 1280, 40)},
         Rect(0, 0, 1280, 1400),
         right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11DisplayService::workAreaOf(left, c.workArea, c.unmanaged), c.expectedLeft);
        EXPECT_EQ(X11DisplayService::workAreaOf(right, c.workArea, c.unmanaged), c.expectedRight);
    }
}

// A reading of a window counts only while nothing was written to it since:
// the record never tells of a write older than the window's latest, also
// once it held too many windows and forgot them.
TEST(WindowWrites, NeverTellsOfAWriteOlderThanTheWindowsLatest) {
    WindowWrites writes;
    // Zero means that no write is known for the window.
    EXPECT_EQ(writes.latest(7), 0u);
    writes.wrote(7, 3);
    writes.wrote(8, 4);
    writes.wrote(7, 2); // a number given earlier, recorded late
    EXPECT_EQ(writes.latest(7), 3u);
    EXPECT_EQ(writes.latest(8), 4u);
    EXPECT_EQ(writes.latest(9), 0u);

    const xcb_window_t first = 100;
    // Windows 7 and 8 are already recorded, so this many more take the record past its limit and
    // force it to forget.
    const auto count = static_cast<xcb_window_t>(WindowWrites::kMaxWindows);
    for (xcb_window_t window = first; window < first + count; ++window) {
        writes.wrote(window, 10 + window);
    }
    for (const xcb_window_t window : {xcb_window_t{7}, xcb_window_t{8}, first, first + count - 1}) {
        SCOPED_TRACE(window);
        // For a forgotten window the answer may be too high but not too low. Too high a number
        // only discards a good reading, while too low a one would let a stale reading count.
        // Window 7 itself got no further than 3, but at least 4 is asked, the highest number given
        // before the fill.
        EXPECT_GE(writes.latest(window), window < first ? 4u : 10u + window);
    }
    // The window written last must be told exactly, so forgetting may not lose the newest write.
    EXPECT_EQ(writes.latest(first + count - 1), 10u + first + count - 1);
}
