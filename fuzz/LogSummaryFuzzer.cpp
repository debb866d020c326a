// Feeds arbitrary bytes as a log line to the log summary and holds it to the plain computation.
#include "LogSummaryReference.hpp"
#include "PrivacyInvariants.hpp"

#include "core/privacy/LogSummary.hpp"
#include "core/support/Json.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Every line either yields nothing or a writable record equal to the plain computation's, in
// which no string holds a credential.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto record = OBXPrivacy::logSummary(line);
    if (record != LogSummaryReference::logSummary(line))
        std::abort();
    if (record && PrivacyInvariants::firstLeak(*record, ""))
        std::abort();
    if (record)
        (void)OBXJson::compact(*record);
    return 0;
}
