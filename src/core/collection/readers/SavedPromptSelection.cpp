// Where the saved record stores lie, which of their records are kept, and the prompt status sentence.
#include "core/collection/readers/SavedPromptSelection.hpp"

#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/TextLines.hpp"

#include <algorithm>

namespace OBXSavedPrompts {
namespace {

std::optional<std::filesystem::path> externalStoreFolder(const std::optional<Bytes>& recordingSettings)
{
    if (!recordingSettings)
        return std::nullopt;
    const auto settings = OBXJson::parseObject(*recordingSettings);
    if (!settings)
        return std::nullopt;
    const auto enabled = settings->find("externalStorageEnabled");
    const auto folder = settings->find("externalStoragePath");
    // The order matters: the end check guards the dereference, and the type check guards `get`,
    // which throws for another type. A value of 1 or "true" does not count as enabled.
    if (enabled == settings->end() || !enabled->is_boolean() || !enabled->get<bool>())
        return std::nullopt;
    if (folder == settings->end() || !folder->is_string())
        return std::nullopt;
    // Refers to the string inside `settings`; the path returned below is a copy, so it outlives
    // them.
    const auto& text = folder->get_ref<const std::string&>();
    // A path with a NUL byte cannot name a file; the system calls would silently cut it short.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(text);
}

} // namespace

std::vector<std::filesystem::path> candidateStores(
    const std::filesystem::path& home, const std::optional<Bytes>& recordingSettings)
{
    std::vector<std::filesystem::path> stores {
        home / OBXProductFiles::applicationSupportRecordStore,
        home / OBXProductFiles::configurationRecordStore,
    };
    // Added last, which keeps the two stores under `home` ahead of it in reading order.
    if (const auto folder = externalStoreFolder(recordingSettings))
        stores.push_back(*folder / OBXProductFiles::recordStoreName);
    return stores;
}

std::filesystem::path requiredParent(const std::filesystem::path& store, const std::filesystem::path& home)
{
    // The closing slash stops a sibling from matching: with home "/Users/a", the store
    // "/Users/ab/store" must not count as lying under it.
    std::string homePrefix = home.native();
    if (homePrefix.empty() || homePrefix.back() != '/')
        homePrefix += '/';
    if (store.native().starts_with(homePrefix))
        return home;
    return store.parent_path();
}

std::vector<std::string_view> lastLines(std::string_view text, std::size_t count)
{
    return OBXTextLines::lastRawLines(text, count);
}

std::string statusText(std::size_t selected, std::int64_t undecodable)
{
    std::string status = selected > 0
        ? "Included " + std::to_string(selected)
            + " saved records from the most recent/reproduced sessions, within 24 hours."
        : "No eligible saved records were available for the selected/reproduced sessions. Recording preferences "
          "were unchanged.";
    // Added to either sentence, so undecodable lines are reported even when no record was
    // selected.
    if (undecodable > 0)
        status += " " + std::to_string(undecodable) + " records could not be decoded.";
    return status;
}

} // namespace OBXSavedPrompts

// `sessionIDs` is kept by reference, so the caller's set must outlive the selection. The look-back
// counts from `startedAt`, not from `now`.
OBXSavedPromptSelection::OBXSavedPromptSelection(
    OBXTime startedAt, OBXTime now, const std::set<std::string>& sessionIDs)
    : startedAt_(startedAt)
    , windowOpens_(startedAt - OBXSavedPrompts::lookBack)
    , windowCloses_(now)
    , sessionIDs_(sessionIDs)
{ }

void OBXSavedPromptSelection::consider(const OBXJsonMembers::Values& keys, std::string record)
{
    // These positions follow the order of `keyMembers`; changing that array means changing them as
    // well.
    const auto& timestamp = keys.at(0);
    const auto& sessionID = keys.at(1);
    const auto& id = keys.at(2);
    if (!timestamp)
        return;
    const auto time = OBXTimeText::parseInternetDateTime(*timestamp);
    // Both ends are inclusive. A collection started at 12:00 with `now` at 12:10 accepts times
    // from 12:00 the day before to 12:10.
    if (!time || *time < windowOpens_ || *time > windowCloses_)
        return;

    // A record with no session ID, or one not in the set, has to date from `startedAt_` or later;
    // a diagnosed session may use the whole look-back.
    const bool diagnosedSession = sessionID && sessionIDs_.contains(*sessionID);
    if (!diagnosedSession && *time < startedAt_)
        return;

    // Without an ID the timestamp text serves as the key. The key is stored after the checks
    // above, so a rejected record does not block a later one with the same key.
    if (!seenKeys_.insert(id ? *id : *timestamp).second)
        return;

    selected_.push_back(std::move(record));
    // Drops the record kept earliest, which need not have the earliest time. Its key stays in
    // `seenKeys_`, so a repeat of it is still refused.
    if (selected_.size() > OBXSavedPrompts::maximumRecords)
        selected_.pop_front();
}
