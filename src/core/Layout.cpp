/*
 * Compares layout targets and converts layouts, their entries and their targets to and from JSON.
 * The conversions nest: a layout writes its entries and an entry its matcher and target, and
 * reading goes down the same path through get. The key names are spelled out once on each side, so
 * a key renamed in a toJson must be renamed in its fromJson too.
 */
#include "core/Layout.h"

namespace marvolan {

// Compares just the fields that the kind uses, so two cell targets stay equal whatever their
// frames hold. The defaulted comparisons of LayoutEntry and Layout end up here.
bool operator==(const LayoutTarget& a, const LayoutTarget& b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == LayoutTarget::Kind::cell) {
        return a.gridID == b.gridID && a.path == b.path;
    }
    return a.frame == b.frame;
}

Json toJson(const LayoutTarget& target) {
    if (target.kind == LayoutTarget::Kind::absoluteFrame) {
        // The frame goes under "_0", the key the reader asks for in this case, while a cell has
        // named keys.
        return enumObject("absoluteFrame", Json{{"_0", toJson(target.frame)}});
    }
    return enumObject("cell",
                      Json{{"gridID", toJson(target.gridID)}, {"path", toJson(target.path)}});
}

LayoutTarget fromJson(const JsonValue& v, JsonTag<LayoutTarget>) {
    const std::string name = v.enumCase({"cell", "absoluteFrame"}).first;
    // The case name decides which keys are looked up in the payload, so a frame is never asked for
    // a gridID.
    return v.with(name, [&](const JsonValue& payload) {
        if (name == "absoluteFrame") {
            return LayoutTarget::absoluteFrame(payload.get<Rect>("_0"));
        }
        return LayoutTarget::cell(payload.get<Uuid>("gridID"), payload.get<CellPath>("path"));
    });
}

Json toJson(const LayoutEntry& entry) {
    return Json{{"appBundleID", entry.appBundleID},
                {"windowMatcher", toJson(entry.windowMatcher)},
                {"target", toJson(entry.target)}};
}

LayoutEntry fromJson(const JsonValue& v, JsonTag<LayoutEntry>) {
    return {v.get<std::string>("appBundleID"), v.get<WindowMatcher>("windowMatcher"),
            v.get<LayoutTarget>("target")};
}

Json toJson(const Layout& layout) {
    Json object = Json::object();
    object["id"] = toJson(layout.id);
    object["name"] = layout.name;
    object["sourceDisplayClass"] = toJson(layout.sourceDisplayClass);
    setOptional(object, "sourceDisplayFingerprint", layout.sourceDisplayFingerprint);
    setOptional(object, "sourceSpaceID", layout.sourceSpaceID);
    object["entries"] = toJson(layout.entries);
    object["launchMissingApps"] = layout.launchMissingApps;
    object["ignoreMissingApps"] = layout.ignoreMissingApps;
    object["applyOnDisplayChange"] = layout.applyOnDisplayChange;
    object["applyOnWake"] = layout.applyOnWake;
    return object;
}

Layout fromJson(const JsonValue& v, JsonTag<Layout>) {
    Layout layout;
    layout.id = v.get<Uuid>("id");
    layout.name = v.get<std::string>("name");
    layout.sourceDisplayClass = v.get<DisplayClass>("sourceDisplayClass");
    layout.sourceDisplayFingerprint = v.getOptional<DisplayFingerprint>("sourceDisplayFingerprint");
    layout.sourceSpaceID = v.getOptional<std::string>("sourceSpaceID");
    layout.entries = v.get<std::vector<LayoutEntry>>("entries");
    // The false defaults in the struct are no fallback here: each of the four flags is read
    // without one and overwritten.
    layout.launchMissingApps = v.get<bool>("launchMissingApps");
    layout.ignoreMissingApps = v.get<bool>("ignoreMissingApps");
    layout.applyOnDisplayChange = v.get<bool>("applyOnDisplayChange");
    layout.applyOnWake = v.get<bool>("applyOnWake");
    return layout;
}

} // namespace marvolan
