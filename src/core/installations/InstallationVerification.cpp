// Verifies a copy's signature and notarization with the system tools, and the default tool runner.
#include "core/installations/InstallationScanner.hpp"
#include "core/installations/InstallationSettings.hpp"

#include <algorithm>

namespace OBXInstallationScanner {
namespace {

constexpr const char* assessmentTool = "/usr/sbin/spctl";
constexpr const char* signatureTool = "/usr/bin/codesign";

// Whether some non-empty line of `output` is exactly `expected`: no trimming, case-sensitive.
bool hasLine(std::string_view output, std::string_view expected)
{
    // Ends once `start` passes the size. A trailing line break leaves an empty last line, which is
    // skipped.
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        // The whole line must match: a plain search for "Identifier=" would also hit inside a
        // "TeamIdentifier=" line.
        if (end > start && output.substr(start, end - start) == expected)
            return true;
        start = end + 1;
    }
    return false;
}

// Works on its own copy and leaves the other fields, including an earlier `checkedAt`, as they
// were.
OBXInstallation unreadable(OBXInstallation installation)
{
    installation.verified = false;
    installation.status = unreadableStatus;
    return installation;
}

// A second reading that fails counts as a change.
bool isUnchanged(const std::optional<OBXInstallation>& again, const OBXInstallation& fresh)
{
    return again && again->version == fresh.version && again->build == fresh.build && again->bundleID == fresh.bundleID;
}

} // namespace

OBXToolRunner defaultToolRunner()
{
    return [](const std::string& executable, const std::vector<std::string>& arguments) {
        return OBXCommand::run(executable, arguments, verificationToolTimeoutSeconds);
    };
}

// Reads the bundle, runs the three tools, then reads it again; the order matters because the
// second reading must cover the time the tools ran. An unaccepted identifier or failed first
// reading returns before any tool starts.
OBXInstallation verify(const OBXInstallation& installation, const OBXToolRunner& runner, const OBXBundleReader& reader)
{
    if (!isCorvantide(installation.bundleID))
        return unreadable(installation);
    const auto fresh = reader(installation.path);
    if (!fresh || !isCorvantide(fresh->bundleID))
        return unreadable(installation);

    // Starts from the new reading, so the result carries the version and build found on disk now,
    // not those passed in.
    OBXInstallation result = *fresh;
    result.verified = false;
    result.checkedAt = OBXTimeText::now();

    const auto assessment
        = runner(assessmentTool, { "--assess", "--type", "execute", "--verbose=2", installation.path });
    const auto display = runner(signatureTool, { "-d", "--verbose=4", installation.path });
    const auto strict = runner(signatureTool, { "--verify", "--deep", "--strict", installation.path });

    const bool signedByTeam
        = hasLine(display.output, "TeamIdentifier=" + std::string(OBXInstallationSettings::expectedTeamIdentifier));
    const bool identifierMatches = hasLine(display.output, "Identifier=" + fresh->bundleID);
    const bool notarized = hasLine(assessment.output, "source=Notarized Developer ID");
    const bool unchanged = isUnchanged(reader(installation.path), *fresh);

    // Every condition must hold, as exit statuses alone do not say who signed: a notarized copy
    // signed by another team can pass all three tools, yet `signedByTeam` is false and the result
    // stays unverified.
    result.verified = assessment.status == 0 && display.status == 0 && strict.status == 0 && signedByTeam
        && identifierMatches && notarized && unchanged;
    result.status = result.verified ? verifiedStatus : unverifiedStatus;
    return result;
}

} // namespace OBXInstallationScanner
