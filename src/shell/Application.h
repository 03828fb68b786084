#pragma once

namespace marvolan {

// The whole program: chooses the platform, keeps to one instance, builds the
// object graph, runs the launch sequence and then the event loop. Returns
// the exit status.
int runMarvolan(int argc, char** argv);

} // namespace marvolan
