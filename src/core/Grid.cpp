/*
 * Builds a Grid from its parts and converts it to and from JSON. Both directions treat the root,
 * gaps and overlay cells as nested values with their own conversions, and reading goes through the
 * constructor before restoring the one number the constructor may alter.
 */
#include "core/Grid.h"

#include <algorithm>

namespace marvolan {

Grid::Grid(Uuid id, std::string name, GridNode root, std::int64_t fineSubdivision,
           std::set<DisplayClass> suitableFor, GridGaps gaps, double overlapOffset,
           std::optional<std::vector<GridOverlayCell>> overlappingCells)
    : id(id)
    , name(std::move(name))
    , root(std::move(root))
    , fineSubdivision(std::max<std::int64_t>(fineSubdivision, 1))
    , suitableFor(std::move(suitableFor))
    , gaps(gaps)
    , overlapOffset(overlapOffset)
    , overlappingCells(std::move(overlappingCells)) {}

Json toJson(const Grid& value) {
    Json classes = Json::array();
    // The set iterates in sorted order, so equal grids list their classes in the same order.
    for (const auto displayClass : value.suitableFor) {
        classes.push_back(toJson(displayClass));
    }
    Json json{{"id", toJson(value.id)},
              {"name", value.name},
              {"root", toJson(value.root)},
              {"fineSubdivision", value.fineSubdivision},
              {"suitableFor", classes},
              {"gaps", toJson(value.gaps)},
              {"overlapOffset", value.overlapOffset}};
    setOptional(json, "overlappingCells", value.overlappingCells);
    return json;
}

Grid fromJson(const JsonValue& v, JsonTag<Grid>) {
    // Read as a list and then put in a set, so a class listed twice is kept once.
    const auto classes = v.get<std::vector<DisplayClass>>("suitableFor");
    // The constructor raises a subdivision below 1, so it is given 1 here and the assignment below
    // then restores, say, a stored 0.
    Grid grid(v.get<Uuid>("id"), v.get<std::string>("name"), v.get<GridNode>("root"), 1,
              std::set<DisplayClass>(classes.begin(), classes.end()), v.get<GridGaps>("gaps"),
              v.get<double>("overlapOffset"),
              v.getOptional<std::vector<GridOverlayCell>>("overlappingCells"));
    // Stored values read back exactly as written, below 1 included.
    grid.fineSubdivision = v.get<std::int64_t>("fineSubdivision");
    return grid;
}

} // namespace marvolan
