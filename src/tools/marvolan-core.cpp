// A small command that exercises the core model from the shell: it prints the
// geometry profile of every display class as a configuration-style document.
#include "core/DisplayDescriptor.h"
#include "core/GeometryProfile.h"
#include "core/Json.h"

#include <iostream>

int main() {
    using namespace marvolan;
    Json profiles = Json::object();
    for (const auto displayClass : kAllDisplayClasses) {
        profiles[std::string(rawValue(displayClass))] =
            toJson(GeometryProfile::profile(displayClass));
    }
    std::cout << writeDocument(profiles) << '\n';
    return 0;
}
