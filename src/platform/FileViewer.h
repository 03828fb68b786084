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
    // Whether a file manager would answer now; a short call.
    virtual bool isAvailable() const { return true; }
};

// Records what it was asked to show.
class FakeFileViewer final : public FileViewer {
public:
    void reveal(const std::string& absolutePath) override { revealed.push_back(absolutePath); }
    bool isAvailable() const override { return available; }
    std::vector<std::string> revealed;
    bool available = true;
};

} // namespace marvolan
