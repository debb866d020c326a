// A cache of the values that the lines of a file read again every sample gave in its last two runs.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// What each line of a file gave when it was last read, for files that are read again every
// sample and mostly hold the same lines, turned into values by pure functions. Lines are keyed by
// views into the texts the cache holds, so a line seen in the previous run costs a hash and a
// compare, not a copy and an insert. The cache holds the texts and values of two runs at most.
template <typename Value> class OBXLineCache {
public:
    // Keeps `text` until the end of the run after this one and returns a view of it, for the
    // lines given to `lookup`.
    std::string_view hold(std::string text)
    {
        currentTexts_.push_back(std::move(text));
        return currentTexts_.back();
    }

    // The value of `line` read in `mode`, made by `make(line)` unless this or the previous run
    // made it. `line` must lie in text held during this run, or otherwise outlive the next run.
    template <typename Make> const Value& lookup(std::string_view line, int mode, Make&& make)
    {
        const Key key { line, mode, std::hash<std::string_view>()(line) ^ static_cast<std::size_t>(mode) };
        if (const auto found = current_.find(key); found != current_.end())
            return found->second;
        if (auto node = previous_.extract(key)) {
            // The previous key points into a text that goes away when the next run ends.
            node.key() = key;
            return current_.insert(std::move(node)).position->second;
        }
        return current_.emplace(key, std::forward<Make>(make)(line)).first->second;
    }

    // Forgets the lines and texts not seen since the previous call.
    void endRun()
    {
        previous_ = std::move(current_);
        current_ = Entries();
        current_.reserve(previous_.size());
        previousTexts_ = std::move(currentTexts_);
        currentTexts_.clear();
    }

private:
    // The hash is taken once per line, not again by each of the lookup, the extraction and the
    // insertion.
    struct Key {
        std::string_view line;
        int mode = 0;
        std::size_t hash = 0;
        bool operator==(const Key& other) const noexcept
        {
            return hash == other.hash && mode == other.mode && line == other.line;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept { return key.hash; }
    };
    using Entries = std::unordered_map<Key, Value, KeyHash>;
    Entries previous_;
    Entries current_;
    // The texts that the keys of `previous_` and `current_` point into; a deque never moves them,
    // which matters to texts short enough to live inside their string object.
    std::deque<std::string> previousTexts_;
    std::deque<std::string> currentTexts_;
};
