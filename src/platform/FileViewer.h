#pragma once

#include <string>
#include <vector>

namespace marvolan {

// Shows a file selected in the user's file manager.
class FileViewer {
public:
    virtual ~FileViewer() = default;
    // Best effort: nothing happens, and nothing is reported, when no file
    // manager answers.
    virtual void reveal(const std::string& absolutePath) = 0;
};

// Records what it was asked to show.
class FakeFileViewer final : public FileViewer {
public:
    void reveal(const std::string& absolutePath) override { revealed.push_back(absolutePath); }
    std::vector<std::string> revealed;
};

} // namespace marvolan
