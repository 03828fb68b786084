#pragma once

#include <functional>

namespace marvolan {

class AppModel;
class MarvolanService;

// What a build of the program adds to the standard one.
struct LaunchExtras {
    // Called once the model and the D-Bus object stand, before the object is
    // exported: adaptors added here are exported with it.
    std::function<void(MarvolanService&, AppModel&)> extendService;
};

// The whole program: chooses the platform, keeps to one instance, builds the
// object graph, runs the launch sequence and then the event loop. Returns
// the exit status.
int runMarvolan(int argc, char** argv, const LaunchExtras& extras = {});

} // namespace marvolan
