// Writes the saved prompt benchmarks' product home: two full stores of large records.
#include "PromptHome.hpp"

#include "SealedStore.hpp"

#include <chrono>
#include <string>

namespace OBXPromptHome {

using namespace std::chrono_literals;

namespace {
constexpr std::size_t textBytesPerSide = 25'000;
} // namespace

// The index goes only into the id. Both texts are the same string, and the fixed session name must
// match the one in the home's usage report.
Json largeRecord(OBXTime stamp, int index)
{
    std::string prompt;
    // Whole sentences of 78 bytes are added until the limit is reached, so 321 of them give 25,038
    // bytes a side.
    while (prompt.size() < textBytesPerSide)
        prompt += "Refactor the request handler so that streaming responses close their sockets. ";
    return Json { { "id", "record-" + std::to_string(index) },
        { "timestamp", OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(stamp)) },
        { "sessionID", "KNOWN" }, { "model", "example-model" },
        { "input", { { "encoding", "utf8" }, { "text", prompt } } },
        { "output", { { "encoding", "utf8" }, { "text", prompt } } } };
}

Home::Home()
{
    const OBXTime now = OBXTimeText::now();
    writeFile(home_.path() / "Library/Application Support/Corvantide/session-report.jsonl",
        Json { { "sessionID", "KNOWN" }, { "timestamp", OBXTimeText::iso8601(now - 1h) } }.dump() + "\n");
    const auto key = OBXSealedStore::testKey();
    // The index runs on across both stores, 0 to 299 and then 300 to 599, so no id repeats and
    // every record is one second younger than the last. The youngest is still about 1 hour 50
    // minutes old.
    int index = 0;
    for (const char* store : { "Library/Application Support/Corvantide/input-output-logging/records.jsonl.enc",
             ".config/corvantide/input-output-logging/records.jsonl.enc" }) {
        std::string content;
        for (int line = 0; line < linesPerStore; ++line, ++index)
            content
                += OBXSealedStore::sealedLine(largeRecord(now - 2h + std::chrono::seconds(index), index).dump(), key)
                + "\n";
        writeFile(home_.path() / store, content);
    }
}

} // namespace OBXPromptHome
