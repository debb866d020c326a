// Packages a fixture home with the collector itself: a sample, a marked stall and, if asked, saved prompts.
#include "FixturePackage.hpp"

#include "ProductHomeFixture.hpp"
#include "SealedStore.hpp"
#include "TestSupport.hpp"
#include "core/collection/session/Session.hpp"

#include <thread>

namespace OBXInspectFixtures {
namespace {

using namespace std::chrono_literals;

// Saved records of the collection's own period, with prompt bodies that hold ordinary prose, a
// path under the home and a credential the collector must redact. Records stamped at the
// collection's first whole second are eligible once it has passed.
void addSavedPrompts(const std::filesystem::path& home, const OBXSession& session)
{
    const auto stamp = std::chrono::ceil<std::chrono::seconds>(session.startedAt());
    std::string store;
    for (int index = 0; index < 3; ++index) {
        const Json record { { "id", "record-" + std::to_string(index) }, { "timestamp", OBXTimeText::iso8601(stamp) },
            { "sessionID", "KNOWN" }, { "model", "example-model" },
            { "input",
                { { "encoding", "utf8" },
                    { "text",
                        "Refactor " + (home / "project/handler.cpp").string()
                            + " so that streaming responses close; api_key=abcd1234efgh5678" } } },
            { "output", { { "encoding", "utf8" }, { "text", "Done: the socket now closes after the last chunk." } } } };
        store += OBXSealedStore::sealedLine(record.dump(), OBXSealedStore::testKey()) + "\n";
    }
    writeFile(home / "Library/Application Support/Corvantide/input-output-logging/records.jsonl.enc", store);
    while (OBXTimeText::now() <= stamp)
        std::this_thread::sleep_for(20ms);
}

} // namespace

std::filesystem::path makeCollectorPackage(const std::filesystem::path& base, FixtureHome home)
{
    const OBXTime now = OBXTimeText::now();
    const auto mix = home == FixtureHome::everyLineRecorded ? OBXFixtures::LineMix::everyLineRecorded
                                                            : OBXFixtures::LineMix::typical;
    const auto product = OBXFixtures::buildFullLimitsProductHome(base / "product", now, mix);
    const auto productHome = home == FixtureHome::empty ? base / "empty-home" : product.home;
    std::filesystem::create_directories(productHome);
    std::filesystem::create_directories(base / "collections");
    OBXSession session(home == FixtureHome::promptsCollected, productHome, base / "collections",
        [] { return std::optional<OBXSecureBytes>(OBXSealedStore::testKey()); });
    if (home == FixtureHome::promptsCollected)
        addSavedPrompts(productHome, session);
    if (home != FixtureHome::empty) {
        session.setSystemTemporaryLogs(product.systemTemporaryLogs);
        for (const auto& log : product.serverLogs)
            session.addServerLog(log);
    }
    session.sample();
    session.markStop();
    const auto package = base / "full-limits.cvdiag";
    session.package(package);
    return package;
}

} // namespace OBXInspectFixtures
