// The findings list, capped per check and counting what it does not list.
#include "inspect/Finding.hpp"

// Splits each arriving finding between a stored list and a tally beside it, so the two together
// account for everything. Merging re-enters push_back, which keeps the cap across combined lists.
void Findings::push_back(Finding finding)
{
    auto& listed = listedByCheck_[finding.check];
    if (listed >= listedPerCheck) {
        ++unlisted_[finding.check];
        return;
    }
    ++listed;
    listed_.push_back(std::move(finding));
}

void Findings::append(const Findings& more)
{
    // With 70 already listed for a check and 50 arriving, 30 are stored and 20 counted.
    for (const auto& finding : more.listed_)
        push_back(finding);
    for (const auto& [check, count] : more.unlisted_)
        unlisted_[check] += count;
}

std::size_t Findings::total() const
{
    std::size_t count = listed_.size();
    for (const auto& [check, unlisted] : unlisted_)
        count += unlisted;
    return count;
}

std::map<std::string, std::size_t> Findings::countsByCheck() const
{
    std::map<std::string, std::size_t> counts = listedByCheck_;
    for (const auto& [check, unlisted] : unlisted_)
        counts[check] += unlisted;
    return counts;
}
