#include "FixturePackage.hpp"

#include "ProductHomeFixture.hpp"
#include "core/collection/session/OBXSession.hpp"

namespace OBXInspectFixtures {

std::filesystem::path makeFullLimitsPackage(const std::filesystem::path& base)
{
    const auto product = OBXFixtures::buildFullLimitsProductHome(base / "product", OBXTimeText::now());
    std::filesystem::create_directories(base / "collections");
    OBXSession session(false, product.home, base / "collections", [] { return std::optional<OBXSecureBytes>(); });
    session.setSystemTemporaryLogs(product.systemTemporaryLogs);
    for (const auto& log : product.serverLogs)
        session.addServerLog(log);
    session.sample();
    session.markStop();
    const auto package = base / "full-limits.cvdiag";
    session.package(package);
    return package;
}

} // namespace OBXInspectFixtures
