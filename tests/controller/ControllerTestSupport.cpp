// The controller fixture's wiring to real sessions and stand-in installations, and its timeline reader.
#include "ControllerTestSupport.hpp"

#include <sstream>

// Blank lines are dropped and a final newline adds no entry: "a\n\nb\n" gives a and b.
std::vector<std::string> nonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

ControllerFixture::ControllerFixture(std::chrono::milliseconds interval, std::chrono::milliseconds timeLimit)
{
    desktop.downloads = downloads;
    CollectorEnvironment environment = this->environment();
    environment.makeSession = [this](bool collectPrompts, std::vector<OBXInstallation> installations) {
        // All three records are taken before the session is made, so the list can be moved into it
        // afterwards.
        requestedPrompts.push_back(collectPrompts);
        installationCounts.push_back(installations.size());
        givenInstallations.push_back(installations);
        auto session = makeSession(collectPrompts, std::move(installations));
        if (prepareSession)
            prepareSession(*session);
        return session;
    };
    environment.samplingInterval = interval;
    environment.timeLimit = timeLimit;
    // The members are looked up at each call, so a test can replace them after construction.
    environment.discoverInstallations = [this] { return discover(); };
    environment.verifyInstallation = [this](const OBXInstallation& installation) { return verify(installation); };
    model_ = std::make_unique<CollectorModel>(desktop, std::move(environment));
}

std::vector<std::string> ControllerFixture::timeline() const
{
    const auto file = collectionFolder / "collection-timeline.jsonl";
    // Before the first sample there is no file; an empty result lets callers poll the size.
    if (!std::filesystem::exists(file))
        return {};
    return nonEmptyLines(readFile(file));
}

// Confirming first switches the checkbox off, so this path begins without prompts. Tests that want
// them make the calls themselves.
void ControllerFixture::beginCollecting()
{
    model_->confirm();
    model_->begin();
}

bool ControllerFixture::waitForSamples(std::int64_t samples)
{
    // Accepts more samples than asked for, since a short interval can overshoot between two polls.
    return waitUntil([&] { return model_->progress() && model_->progress()->samples >= samples; });
}
