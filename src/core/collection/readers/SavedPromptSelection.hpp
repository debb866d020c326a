// The choice of the saved prompt records a package takes: stores, time window, sessions and limits.
#pragma once

#include "core/collection/PackageLayout.hpp"
#include "core/support/Bytes.hpp"
#include "core/support/Json.hpp"
#include "core/support/JsonMembers.hpp"
#include "core/support/TimeText.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The rules of saved prompt collection, apart from reading files and the keychain.
namespace OBXSavedPrompts {

inline constexpr std::size_t linesPerStore = 300;
inline constexpr std::size_t maximumRecords = OBXPackageLayout::promptRecords;
inline constexpr std::chrono::seconds lookBack { 86'400 };
// The members a record is picked by, in the order OBXSavedPromptSelection::consider takes them.
inline constexpr std::array<std::string_view, 3> keyMembers { "timestamp", "sessionID", "id" };

inline constexpr std::string_view noStoreStatus
    = "No saved prompt/output store was found. Corvantide recording was not enabled or changed by this utility.";
inline constexpr std::string_view keyLookupFailedStatus
    = "Saved records could not be unlocked. No credentials were exported.";
inline constexpr std::string_view keyUnavailableStatus
    = "Saved records could not be unlocked; the recording key was unavailable.";

// The store locations in the order they are read: the two under `home`, then the one in the
// external storage folder when the recording settings (the bytes of their file) enable it.
std::vector<std::filesystem::path> candidateStores(
    const std::filesystem::path& home, const std::optional<Bytes>& recordingSettings);

// The directory a store must lie in after its links are resolved: `home` when the store's path
// lies under it, else the store's own folder.
std::filesystem::path requiredParent(const std::filesystem::path& store, const std::filesystem::path& home);

// The last `count` non-empty lines of `text`, oldest first, without their line feeds.
std::vector<std::string_view> lastLines(std::string_view text, std::size_t count);

// The outcome sentence for `selected` records kept and `undecodable` lines that did not open.
std::string statusText(std::size_t selected, std::int64_t undecodable);

} // namespace OBXSavedPrompts

// Picks the saved records of the diagnosed period across the stores, in store and line order.
class OBXSavedPromptSelection {
public:
    OBXSavedPromptSelection(OBXTime startedAt, OBXTime now, const std::set<std::string>& sessionIDs);

    // Keeps the record text when its time lies in the window, it belongs to a diagnosed product
    // session or to the collection's own period, and no record with the same key came before it.
    // `keys` are the record's string members named by `keyMembers`, as OBXJsonMembers reads them.
    void consider(const OBXJsonMembers::Values& keys, std::string record);
    void countUndecodable() noexcept { ++undecodable_; }

    std::int64_t undecodable() const noexcept { return undecodable_; }
    // The texts of the last `maximumRecords` kept records, oldest first.
    const std::deque<std::string>& selected() const noexcept { return selected_; }

private:
    OBXTime startedAt_;
    OBXTime windowOpens_;
    OBXTime windowCloses_;
    const std::set<std::string>& sessionIDs_;
    std::set<std::string> seenKeys_;
    std::deque<std::string> selected_;
    std::int64_t undecodable_ = 0;
};
