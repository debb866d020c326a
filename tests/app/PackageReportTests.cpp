// Tests of finding obx-inspect and of the desktop opening a package's report with it.
#include "WindowTestSupport.hpp"

#include "app/InspectorProgram.hpp"
#include "app/QtDesktop.hpp"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// Uses Qt's own decoding of file names, so the result compares equal to a path that Qt code built
// from the same bytes.
QString qtPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The execute permission matters: the lookup passes over a file that lacks it.
void writeProgram(const std::filesystem::path& path, std::string_view script)
{
    writeFile(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Sets PATH for one test and puts the old one back.
class SearchPath {
public:
    // Replaces PATH instead of adding to it. The old value is saved by the initializer, before the
    // body overwrites it.
    explicit SearchPath(const std::filesystem::path& folder)
        : saved_(qgetenv("PATH"))
    {
        qputenv("PATH", QByteArray::fromStdString(folder.native()));
    }
    ~SearchPath() { qputenv("PATH", saved_); }
    // A copy would put the old PATH back when it is destroyed, while the original is still in use.
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    QByteArray saved_;
};

} // namespace

TEST(PackageReport, theInspectorIsFoundBesideTheCollectorThenInTheBuildTreeThenOnThePath)
{
    TemporaryDirectory root;
    const auto collector = root.path() / "app";
    const auto onPath = root.path() / "bin";
    std::filesystem::create_directories(collector);
    writeProgram(onPath / "obx-inspect", "#!/bin/sh\n");
    const SearchPath path(onPath);

    // Candidates are added from the lowest priority to the highest, so each new program has to
    // take over from the one found before.
    EXPECT_EQ(inspectorProgram(qtPath(collector)), qtPath(onPath / "obx-inspect"));
    // A file that cannot run is passed over.
    writeFile(root.path() / "inspect" / "obx-inspect", "not a program");
    EXPECT_EQ(inspectorProgram(qtPath(collector)), qtPath(onPath / "obx-inspect"));
    writeProgram(root.path() / "inspect" / "obx-inspect", "#!/bin/sh\n");
    // The build tree lies beside the collector's folder: app/../inspect/obx-inspect normalizes to
    // inspect/obx-inspect under the root.
    EXPECT_EQ(std::filesystem::path(inspectorProgram(qtPath(collector)).toStdString()),
        std::filesystem::absolute(collector / ".." / "inspect" / "obx-inspect").lexically_normal());
    writeProgram(collector / "obx-inspect", "#!/bin/sh\n");
    EXPECT_EQ(inspectorProgram(qtPath(collector)), qtPath(collector / "obx-inspect"));

    // With every candidate removed the result is empty, so an earlier hit is not remembered.
    std::filesystem::remove_all(root.path() / "inspect");
    std::filesystem::remove(collector / "obx-inspect");
    std::filesystem::remove(onPath / "obx-inspect");
    EXPECT_TRUE(inspectorProgram(qtPath(collector)).isEmpty());
}

// The test program's own folder holds no obx-inspect, so these runs find the one on the PATH.
TEST(PackageReport, theDesktopRunsTheInspectorOnThePackageAndReportsItsFailures)
{
    TemporaryDirectory root;
    const auto onPath = root.path() / "bin";
    std::filesystem::create_directories(onPath);
    const SearchPath path(onPath);
    // The space in the name shows that the path travels as one argument; if it were split, the
    // script would record an extra line.
    const auto package = root.path() / "support case.cvdiag";
    const auto arguments = root.path() / "arguments";
    QtDesktop desktop;
    QObject receiver;
    std::vector<ReportFailure> failures;
    const auto record = [&failures](ReportFailure failure) { failures.push_back(failure); };

    // No program exists yet, and the failure is reported before the call returns.
    desktop.openPackageReport(package, &receiver, record);
    EXPECT_EQ(failures, std::vector<ReportFailure> { ReportFailure::inspectorMissing });

    // The report is shown when every check passed and when something was found; the other
    // statuses say it was not, as a crash does.
    const std::pair<const char*, bool> endings[]
        = { { "exit 0", true }, { "exit 1", true }, { "exit 2", false }, { "exit 4", false }, { "kill -9 $$", false } };
    for (const auto& [ending, shown] : endings) {
        failures.clear();
        std::filesystem::remove(arguments);
        // A new file each time: one still run by the last call cannot be rewritten.
        std::filesystem::remove(onPath / "obx-inspect");
        // The arguments go to a .new file that is then renamed, so once the awaited file exists it
        // is complete. mv needs its full path because PATH holds only the test folder. In the last
        // ending $$ is the script's own process id, so it dies by a signal instead of exiting with
        // a status.
        writeProgram(onPath / "obx-inspect",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.string() + ".new'\n/bin/mv '" + arguments.string()
                + ".new' '" + arguments.string() + "'\necho 'summary for a terminal'\n" + ending + "\n");
        desktop.openPackageReport(package, &receiver, record);
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(arguments); })) << ending;
        EXPECT_EQ(readFile(arguments), "--audit\n--open\n" + package.string() + "\n") << ending;
        if (shown) {
            // A failure that should not come cannot be waited for, so the event loop runs for a
            // while to give a wrong one time to arrive.
            runEventLoop(300ms);
            EXPECT_TRUE(failures.empty()) << ending;
        } else {
            EXPECT_TRUE(waitUntil([&] { return !failures.empty(); })) << ending;
            EXPECT_EQ(failures, std::vector<ReportFailure> { ReportFailure::inspectorFailed }) << ending;
        }
    }
}
