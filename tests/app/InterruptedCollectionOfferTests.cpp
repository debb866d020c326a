// Tests of the launch offer that packages or discards each interrupted collection.
#include "WindowTestSupport.hpp"
#include "app/InterruptedCollectionOffer.hpp"
#include "core/collection/session/Session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Offers no panels; the Downloads folder is the test's.
class DownloadsOnlyDesktop final : public DesktopInterface {
public:
    explicit DownloadsOnlyDesktop(std::filesystem::path downloads)
        : downloads_(std::move(downloads))
    { }
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> downloadsDirectory() override { return downloads_; }
    bool fileExists(const std::filesystem::path& path) override { return std::filesystem::exists(path); }
    void replyToPendingQuit(QuitReply) override { }

private:
    std::filesystem::path downloads_;
};

} // namespace

TEST(InterruptedCollectionOffer, eachInterruptedCollectionIsPackagedOrDiscardedAsTheUserChooses)
{
    TemporaryDirectory root;
    const auto temporary = root.path() / "tmp";
    const auto downloads = root.path() / "Downloads";
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(downloads);
    const char* previous = std::getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    // Two collections whose collector ended without packaging or discarding them.
    for (int index = 0; index < 2; ++index) {
        OBXSession killed(false, root.path(), temporary, [] { return std::optional<OBXSecureBytes>(); });
        killed.sample();
    }

    AlertSeen offered;
    AlertSeen told;
    AlertSeen offeredAgain;
    answerNextAlert(QStringLiteral("Package it"), offered);
    answerNextAlert(QStringLiteral("OK"), told);
    answerNextAlert(QStringLiteral("Discard"), offeredAgain);
    DownloadsOnlyDesktop desktop(downloads);
    InterruptedCollectionOffer::offer(nullptr, desktop);

    EXPECT_EQ(offered.text, QStringLiteral("An earlier collection was interrupted."));
    EXPECT_EQ(offered.buttons, (QStringList { QStringLiteral("Package it"), QStringLiteral("Discard") }));
    EXPECT_EQ(told.text, QStringLiteral("The interrupted collection was packaged."));
    EXPECT_TRUE(offeredAgain.shown);
    std::vector<std::filesystem::path> packages;
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        packages.push_back(entry.path());
    ASSERT_EQ(packages.size(), 1U);
    EXPECT_EQ(told.informativeText.toStdString(), packages[0].string());
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    if (previous)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
