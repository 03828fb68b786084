#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace marvolan {

// Entries by token, visited safely while the visitor adds or removes entries
// (its own included): entries added during a visit are not visited, removed
// ones are skipped.
template <class Entry> class ListenerSet {
public:
    using Token = std::uint64_t;

    Token add(Entry entry) {
        const Token token = next_++;
        entries_.emplace(token, std::move(entry));
        return token;
    }
    bool remove(Token token) { return entries_.erase(token) > 0; }
    bool empty() const { return entries_.empty(); }

    template <class Visit> void forEach(Visit visit) const {
        for (const auto& [token, entry] : entries_) {
            visit(entry);
        }
    }
    // Each entry is copied before it is visited, since the visit may erase it.
    template <class Visit> void visitSafely(Visit visit) {
        std::vector<Token> tokens;
        tokens.reserve(entries_.size());
        for (const auto& [token, entry] : entries_) {
            tokens.push_back(token);
        }
        for (const Token token : tokens) {
            if (const auto it = entries_.find(token); it != entries_.end()) {
                Entry copy = it->second;
                visit(copy);
            }
        }
    }

private:
    std::map<Token, Entry> entries_;
    Token next_ = 1;
};

} // namespace marvolan
