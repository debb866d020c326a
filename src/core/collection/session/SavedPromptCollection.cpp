// Collects the saved prompts at packaging: opens the stores' lines, picks records and writes their output.
#include "core/collection/session/Session.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/SavedPromptSelection.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/privacy/PromptReader.hpp"
#include "core/privacy/PromptSanitiser.hpp"
#include "core/support/Error.hpp"
#include "core/support/SafeIO.hpp"

#include <system_error>

namespace {

constexpr const char* promptOutputName = OBXPackageLayout::promptOutput;

std::vector<std::filesystem::path> existingStores(const std::filesystem::path& home)
{
    const auto settings
        = OBXSafeIO::readTail(home / OBXProductFiles::recordingSettings, home, OBXProductFiles::settingsReadLimit);
    std::vector<std::filesystem::path> stores;
    for (auto& candidate : OBXSavedPrompts::candidateStores(home, settings)) {
        std::error_code ignored;
        if (std::filesystem::exists(candidate, ignored))
            stores.push_back(std::move(candidate));
    }
    return stores;
}

} // namespace

void OBXSession::collectSavedPrompts()
{
    if (!collectPrompts_)
        return;
    const auto stores = existingStores(home_);
    if (stores.empty()) {
        promptStatus_ = OBXSavedPrompts::noStoreStatus;
        return;
    }

    std::optional<OBXSecureBytes> key;
    try {
        key = keyLoader_();
    } catch (...) {
        // Whatever went wrong stays out of the package; only the fixed sentence is reported.
        promptStatus_ = OBXSavedPrompts::keyLookupFailedStatus;
        return;
    }
    if (!key) {
        promptStatus_ = OBXSavedPrompts::keyUnavailableStatus;
        return;
    }

    OBXSavedPromptSelection selection(startedAt_, OBXTimeText::now(), sessionIDs_);
    // Every line is checked as its parse would check it, but only the kept records are parsed.
    OBXJsonMembers keyReader({ OBXSavedPrompts::keyMembers.begin(), OBXSavedPrompts::keyMembers.end() });
    for (const auto& store : stores) {
        const auto content = OBXSafeIO::readTail(
            store, OBXSavedPrompts::requiredParent(store, home_), OBXProductFiles::recordStoreReadLimit);
        if (!content)
            continue;
        // Lines go to the reader as raw bytes: a line with bytes that are not UTF-8 is not Base64
        // either, so it fails exactly as its lossily decoded text would.
        for (const auto line : OBXSavedPrompts::lastLines(*content, OBXSavedPrompts::linesPerStore)) {
            try {
                std::string record = OBXPromptReader::openLine(line, *key);
                if (const auto keys = keyReader.read(record))
                    selection.consider(*keys, std::move(record));
                else
                    selection.countUndecodable();
            } catch (const OBXError&) {
                selection.countUndecodable();
            }
        }
    }

    const auto& selected = selection.selected();
    promptCount_ = static_cast<std::int64_t>(selected.size());
    promptStatus_ = OBXSavedPrompts::statusText(selected.size(), selection.undecodable());
    if (selected.empty())
        return;
    // Only the kept records are sanitised: the sanitiser is pure, so dropping the older ones
    // first gives the same output for a fraction of the work.
    std::string output;
    for (const auto& text : selected) {
        // The key reader accepted the text, so it parses.
        const Json record = OBXJson::parseObject(text).value_or(Json::object());
        Json sanitised = OBXPrivacy::sanitizedPromptRecord(record, home_.native());
        OBXPrivacy::admitIdentifiers(sanitised, record, id_);
        output += compactJSON(sanitised);
        output += '\n';
    }
    write(output, promptOutputName);
}
