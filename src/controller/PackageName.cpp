// Makes fresh package names and adds the ".cvdiag" extension to a chosen name.
#include "controller/PackageName.hpp"

#include "core/support/UUID.hpp"

#include <ctime>

namespace OBXPackageName {

std::string make(OBXTime now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[32] {};
    // The stamp takes 15 characters plus the terminator, well within the 32 bytes.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return "Corvantide-OBX-" + std::string(stamp) + "-" + OBXUUID::random().text().substr(0, 6) + ".cvdiag";
}

std::filesystem::path withExtension(const std::filesystem::path& chosen)
{
    constexpr std::string_view extension = ".cvdiag";
    // The comparison is case-sensitive: "a.CVDIAG" becomes "a.CVDIAG.cvdiag".
    if (chosen.filename().native().ends_with(extension))
        return chosen;
    auto named = chosen;
    // Appends text without a separator and keeps an existing extension, so "run.zip" becomes
    // "run.zip.cvdiag".
    named += extension;
    return named;
}

} // namespace OBXPackageName
