/*
 * Recognises a remembered set of displays among the connected ones. A matcher first rejects a
 * display whose sizes or scale are off, then scores the rest by identity, name and arrangement.
 * The search pairs members with displays one to one and keeps the pairing with the highest total,
 * which becomes a mean so that groups can be compared. bestMatch runs this for each group in turn.
 * The JSON conversions at the end store groups with their members and matchers nested inside.
 */
#include "core/DisplayGroup.h"

#include "core/Text.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

DisplayGroupMatcher::DisplayGroupMatcher(std::string name, Size2D logicalSize,
                                         Size2D nativeResolution, double backingScaleFactor,
                                         std::optional<std::uint32_t> vendorID,
                                         std::optional<std::uint32_t> productID,
                                         DisplayArrangement arrangement)
    : name(std::move(name))
    , logicalSize(logicalSize)
    , nativeResolution(nativeResolution)
    , backingScaleFactor(backingScaleFactor >= 1 ? backingScaleFactor : 1)
    , vendorID(vendorID)
    , productID(productID)
    , arrangement(arrangement) {}

DisplayGroupMatcher::DisplayGroupMatcher(const DisplayDescriptor& display)
    : name(display.name)
    , logicalSize(display.logicalSize)
    , nativeResolution(display.nativeResolution)
    , backingScaleFactor(display.backingScaleFactor)
    , vendorID(display.vendorID)
    , productID(display.productID)
    , arrangement(display.arrangement) {}

namespace {

// Each axis has to pass on its own. A NaN difference fails the comparison, so sizes that are not
// numbers do not match.
bool within(const Size2D& a, const Size2D& b, double slack) {
    return std::abs(a.width - b.width) <= slack && std::abs(a.height - b.height) <= slack;
}

} // namespace

std::optional<double> DisplayGroupMatcher::score(const DisplayDescriptor& display) const {
    // Sizes and scale are gates and add nothing to the score. A logical width of 1922 still
    // matches 1920, while 1923 does not. The scale test is written as a negation so that a NaN
    // scale is rejected too.
    if (!within(logicalSize, display.logicalSize, 2) ||
        !within(nativeResolution, display.nativeResolution, 8) ||
        !(std::abs(backingScaleFactor - display.backingScaleFactor) <= 0.1)) {
        return std::nullopt;
    }
    // Agreeing ids raise the base from 0.7 to 0.85; missing or differing ids leave it at 0.7 and
    // do not reject the display. Name and arrangement can add 0.15 more, so the best score without
    // agreeing ids is 0.85 and with them 1.
    double total = 0.7;
    if (vendorID && productID && display.vendorID && display.productID &&
        *vendorID == *display.vendorID && *productID == *display.productID) {
        total = 0.85;
    }
    if (text::normalizedDisplayName(name) == text::normalizedDisplayName(display.name)) {
        total += 0.05;
    }
    if (arrangement == display.arrangement) {
        total += 0.1;
    }
    // The full sum is 0.85 + 0.05 + 0.1, which rounding could carry slightly past 1.
    return std::min(total, 1.0);
}

namespace {

// Backtracking over members in order, displays in order, keeping the first
// mapping with the strictly highest total.
class AssignmentSearch {
public:
    AssignmentSearch(const DisplayGroup& group, const std::vector<DisplayDescriptor>& displays)
        : group_(group)
        , displays_(displays)
        , used_(displays.size(), false)
        , mapping_(group.members.size()) {}

    std::optional<DisplayGroupAssignment> run() {
        visit(0, 0);
        // No total was recorded, so no branch managed to place every member.
        if (!bestTotal_) {
            return std::nullopt;
        }
        // The division relies on the group having members, which assignment() checks before it
        // starts a search. Three members totalling 2.55 give 0.85.
        DisplayGroupAssignment result{group_.id, {}, *bestTotal_ / group_.members.size()};
        for (std::size_t i = 0; i < group_.members.size(); ++i) {
            // The map is keyed by member id, so ids must be distinct within a group for each
            // member to keep its own entry.
            result.displayIndexByMemberID[group_.members[i].id] = bestMapping_[i];
        }
        return result;
    }

private:
    // Places one member per level of recursion. The total is passed by value, so going back up
    // restores it by itself. When all n displays fit all n members, n! mappings are tried: 6 for
    // three displays, 720 for six.
    void visit(std::size_t member, double total) {
        if (member == group_.members.size()) {
            // The strict comparison keeps the earlier mapping on a tie, which makes the order of
            // members and displays decide between identical screens.
            if (!bestTotal_ || total > *bestTotal_) {
                bestTotal_ = total;
                bestMapping_ = mapping_;
            }
            return;
        }
        const auto& matcher = group_.members[member].matcher;
        for (std::size_t d = 0; d < displays_.size(); ++d) {
            if (used_[d]) {
                continue;
            }
            const auto score = matcher.score(displays_[d]);
            if (!score) {
                continue;
            }
            used_[d] = true;
            mapping_[member] = d;
            visit(member + 1, total + *score);
            // Frees the display for the other branches. mapping_ needs no such undo, since this
            // slot is written again before a deeper level can use it.
            used_[d] = false;
        }
    }

    // The group and the displays are held by reference and must outlive the search; assignment()
    // uses it as a temporary within one expression.
    const DisplayGroup& group_;
    const std::vector<DisplayDescriptor>& displays_;
    std::vector<bool> used_;
    std::vector<std::size_t> mapping_;
    std::vector<std::size_t> bestMapping_;
    std::optional<double> bestTotal_;
};

} // namespace

std::optional<DisplayGroupAssignment>
DisplayGroupResolver::assignment(const DisplayGroup& group,
                                 const std::vector<DisplayDescriptor>& displays) {
    // Equal counts mean that a complete mapping also uses every display, so a group is not
    // recognised when an extra screen is attached or one is absent.
    if (group.members.empty() || group.members.size() != displays.size()) {
        return std::nullopt;
    }
    return AssignmentSearch(group, displays).run();
}

std::optional<DisplayGroupAssignment>
DisplayGroupResolver::bestMatch(const std::vector<DisplayGroup>& groups,
                                const std::vector<DisplayDescriptor>& displays) {
    std::optional<DisplayGroupAssignment> best;
    for (const auto& group : groups) {
        auto candidate = assignment(group, displays);
        if (!candidate) {
            continue;
        }
        // The tie-break on id text makes the result independent of the order of the groups as long
        // as their ids differ.
        if (!best || candidate->score > best->score ||
            (candidate->score == best->score &&
             candidate->groupID.string() < best->groupID.string())) {
            best = std::move(candidate);
        }
    }
    return best;
}

Json toJson(const DisplayGroupMatcher& value) {
    Json object{{"name", value.name},
                {"logicalSize", toJson(value.logicalSize)},
                {"nativeResolution", toJson(value.nativeResolution)},
                {"backingScaleFactor", value.backingScaleFactor},
                {"arrangement", toJson(value.arrangement)}};
    setOptional(object, "vendorID", value.vendorID);
    setOptional(object, "productID", value.productID);
    return object;
}

DisplayGroupMatcher fromJson(const JsonValue& v, JsonTag<DisplayGroupMatcher>) {
    // The matcher has no default constructor, so it is built with a scale of 1 that is then
    // replaced.
    DisplayGroupMatcher matcher(
        v.get<std::string>("name"), v.get<Size2D>("logicalSize"), v.get<Size2D>("nativeResolution"),
        1, v.getOptional<std::uint32_t>("vendorID"), v.getOptional<std::uint32_t>("productID"),
        v.get<DisplayArrangement>("arrangement"));
    // Stored as it was, without the constructor's clamp.
    matcher.backingScaleFactor = v.get<double>("backingScaleFactor");
    return matcher;
}

Json toJson(const DisplayGroupMember& value) {
    Json object{{"id", toJson(value.id)},
                {"label", value.label},
                {"matcher", toJson(value.matcher)},
                {"gridID", toJson(value.gridID)}};
    setOptional(object, "paletteGridIDs", value.paletteGridIDs);
    setOptional(object, "displayClass", value.displayClass);
    return object;
}

DisplayGroupMember fromJson(const JsonValue& v, JsonTag<DisplayGroupMember>) {
    return {v.get<Uuid>("id"),
            v.get<std::string>("label"),
            v.get<DisplayGroupMatcher>("matcher"),
            v.get<Uuid>("gridID"),
            v.getOptional<std::vector<Uuid>>("paletteGridIDs"),
            v.getOptional<DisplayClass>("displayClass")};
}

Json toJson(const DisplayGroup& value) {
    return Json{{"id", toJson(value.id)},
                {"name", value.name},
                {"members", toJson(value.members)},
                {"modifiedAt", toJson(value.modifiedAt)}};
}

DisplayGroup fromJson(const JsonValue& v, JsonTag<DisplayGroup>) {
    return {v.get<Uuid>("id"), v.get<std::string>("name"),
            v.get<std::vector<DisplayGroupMember>>("members"), v.get<Date>("modifiedAt")};
}

} // namespace marvolan
