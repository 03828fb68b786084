#pragma once

#include <functional>
#include <string>

namespace marvolan {

// The four commands that scripts and desktop actions reach the model through.
// The shell fills them at launch; an unset one makes the call do nothing.
struct MarvolanActionRouter {
    std::function<void()> dealAction;
    std::function<void()> nextGridAction;
    std::function<void()> undoAction;
    std::function<void(const std::string&)> layoutAction;
};

} // namespace marvolan
