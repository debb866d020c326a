// Tests of obx-collect's installation listing: waiting for verifications up to a deadline, and each line.
#include "cli/ConsoleDesktop.hpp"
#include "cli/InstallationListing.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

TEST(InstallationListingTests, WaitsForEveryVerificationButNotPastTheDeadline)
{
    int argc = 1;
    char name[] = "obx_cli_tests";
    char* argv[] = { name, nullptr };
    // Qt keeps references to argc and argv, so they must outlive the application object.
    QCoreApplication application(argc, argv);

    const OBXInstallation slow("/Applications/Corvantide.app", "2.10", "210", "com.corvantide.Corvantide");
    const OBXInstallation quick("/Users/a/Applications/Corvantide.app", "2.9", "unknown", "com.corvantide.Corvantide");
    std::promise<void> release;
    // A shared future can be waited on repeatedly, and once released it no longer blocks the
    // second model's check.
    const auto released = release.get_future().share();
    CollectorEnvironment environment;
    environment.discoverInstallations = [&] { return std::vector { slow, quick }; };
    environment.verifyInstallation = [&](const OBXInstallation& installation) {
        if (installation.id() == slow.id())
            released.wait();
        OBXInstallation checked = installation;
        checked.checkedAt = OBXTimeText::now();
        checked.status = "checked";
        return checked;
    };
    ConsoleDesktop desktop(std::nullopt, [](QuitReply) {});
    {
        CollectorModel model(desktop, environment);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(InstallationListing::discoverAndVerify(model, 300ms));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        ASSERT_EQ(model.installations().size(), 2u);
        EXPECT_FALSE(model.installations()[0].checkedAt);
        EXPECT_EQ(model.installations()[1].status, "checked");
        // Released while the model still exists, so that the blocked verification can end.
        release.set_value();
    }

    CollectorModel model(desktop, environment);
    EXPECT_TRUE(InstallationListing::discoverAndVerify(model));
    EXPECT_EQ(model.installations()[0].status, "checked");
    EXPECT_EQ(InstallationListing::line(model.installations()[1], "/Users/a"),
        "Corvantide 2.9 (build unknown) at ~/Applications/Corvantide.app: checked");
}
