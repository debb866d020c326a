#include "ControllerTestSupport.hpp"

#include "controller/DesktopPaths.hpp"

#include <sstream>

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

std::optional<std::filesystem::path> FakeDesktop::runOpenPanel(const OpenPanelRequest& request)
{
    openRequests.push_back(request);
    if (openAnswers.empty())
        return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakeDesktop::runSavePanel(const SavePanelRequest& request)
{
    saveRequests.push_back(request);
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

bool FakeDesktop::fileExists(const std::filesystem::path& path)
{
    return DesktopPaths::somethingExistsAt(path);
}

ControllerFixture::ControllerFixture(std::chrono::milliseconds interval, std::chrono::milliseconds timeLimit)
    : home(directories.path() / "home")
    , temporary(directories.path() / "tmp")
    , downloads(directories.path() / "home" / "Downloads")
{
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(directories.path() / "product-logs");
    desktop.downloads = downloads;

    CollectorEnvironment environment;
    environment.makeSession = [this](bool collectPrompts, std::vector<OBXInstallation> installations) {
        requestedPrompts.push_back(collectPrompts);
        installationCounts.push_back(installations.size());
        givenInstallations.push_back(installations);
        auto session = std::make_shared<OBXSession>(
            collectPrompts, home, temporary, [] { return std::optional<OBXSecureBytes>(); }, std::move(installations));
        session->setSystemTemporaryLogs(directories.path() / "product-logs");
        collectionFolder_ = session->root();
        if (prepareSession)
            prepareSession(*session);
        return session;
    };
    environment.clock = [this] { return now; };
    environment.samplingInterval = interval;
    environment.timeLimit = timeLimit;
    environment.executor = executor;
    environment.discoverInstallations = [this] { return discover(); };
    environment.verifyInstallation = [this](const OBXInstallation& installation) { return verify(installation); };
    model_ = std::make_unique<CollectorModel>(desktop, std::move(environment));
}

std::vector<std::string> ControllerFixture::timeline() const
{
    const auto file = collectionFolder_ / "collection-timeline.jsonl";
    if (!std::filesystem::exists(file))
        return {};
    return nonEmptyLines(readFile(file));
}

void ControllerFixture::beginCollecting()
{
    model_->confirm();
    model_->begin();
}

bool ControllerFixture::waitForSamples(std::int64_t samples)
{
    return waitUntil([&] { return model_->progress() && model_->progress()->samples >= samples; });
}
