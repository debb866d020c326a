// A reader of chosen string members of JSON objects, for picking records before parsing them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads chosen string members of JSON objects without building the documents, so that a reader
// can pick records by their members and parse only those it keeps. Keeps its buffers from one
// text to the next; not thread-safe.
class OBXJsonMembers {
public:
    using Values = std::vector<std::optional<std::string>>;

    explicit OBXJsonMembers(std::vector<std::string> names);
    ~OBXJsonMembers();
    OBXJsonMembers(const OBXJsonMembers&) = delete;
    OBXJsonMembers& operator=(const OBXJsonMembers&) = delete;

    // For each name, in order, the value of that member of the object `text`, or no value when
    // the member is absent or not a string; a repeated name gives its last value, as
    // OBXJson::parse keeps. No result exactly when OBXJson::parseObject gives none.
    std::optional<Values> read(std::string_view text);

private:
    struct Reader;
    std::vector<std::string> names_;
    std::unique_ptr<Reader> reader_;
};
