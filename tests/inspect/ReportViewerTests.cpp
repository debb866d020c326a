// Tests of opening a package's report in the desktop's viewer, and of saying why it could not be.
#include "TestSupport.hpp"
#include "inspect/ReportViewer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets one environment variable for a test and puts the old value back.
class ScopedVariable {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; string
    // literals do.
    ScopedVariable(const char* name, const std::string& value)
        : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again, while one that was set but empty comes back
    // empty. Nested objects for one name undo each other correctly because scopes end in reverse
    // order.
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A stand-in for the desktop's opener: records the mode and text of the file it is given, prints
// to standard output as browsers do, and ends with `status`.
class StubOpener {
public:
    // The stub's folder comes first in PATH so that its xdg-open is found before a real one;
    // /usr/bin and /bin stay so that the script finds stat and cat.
    explicit StubOpener(int status)
        : path_("PATH", (scratch_.path() / "bin").string() + ":/usr/bin:/bin")
    {
        // The first redirection truncates the record and the second appends, so the record
        // describes only the latest opening: the octal mode, a newline, then the file's text.
        writeFile(scratch_.path() / "bin/xdg-open",
            "#!/bin/sh\nstat -c %a \"$1\" >'" + record().string() + "'\ncat \"$1\" >>'" + record().string()
                + "'\necho opened-by-stub\nexit " + std::to_string(status) + "\n");
        std::filesystem::permissions(scratch_.path() / "bin/xdg-open", std::filesystem::perms::owner_all);
    }

    // Exists only once the stub has run, so its absence shows that nothing was opened.
    std::filesystem::path record() const { return scratch_.path() / "record"; }

private:
    // Must stay declared before path_, whose initial value is built from it. Destruction runs the
    // other way: PATH is restored before the folder is removed.
    TemporaryDirectory scratch_;
    ScopedVariable path_;
};

TEST(ReportViewer, OpensAPrivateCopyOfTheReportAndKeepsStandardOutputClean)
{
    TemporaryDirectory temporary;
    const ScopedVariable tmpdir("TMPDIR", temporary.path().string());
    const StubOpener opener(0);

    // GoogleTest captures at the file descriptor, so output from a child process such as the stub
    // is caught too.
    testing::internal::CaptureStdout();
    const ReportViewing first = OBXReportViewer::show("<!DOCTYPE html><p>first</p>");
    const ReportViewing second = OBXReportViewer::show("<!DOCTYPE html><p>second</p>");
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(first.report && second.report) << first.problem << second.problem;
    EXPECT_EQ(first.problem, "");
    EXPECT_EQ(first.report->parent_path(), temporary.path());
    EXPECT_EQ(first.report->extension(), ".html");
    EXPECT_NE(*first.report, *second.report);
    EXPECT_EQ(fileMode(*first.report), 0600U);
    EXPECT_EQ(readFile(*first.report), "<!DOCTYPE html><p>first</p>");
    // The mode is the one the opener saw, so the file was already private when it was handed over.
    EXPECT_EQ(readFile(opener.record()), "600\n<!DOCTYPE html><p>second</p>");
    EXPECT_EQ(output.find("opened-by-stub"), std::string::npos) << output;
}

TEST(ReportViewer, SaysWhyTheReportWasNotOpenedOrWritten)
{
    TemporaryDirectory temporary;
    const ScopedVariable tmpdir("TMPDIR", temporary.path().string());
    {
        const StubOpener failing(3);
        const ReportViewing viewing = OBXReportViewer::show("<p>kept</p>");
        // A failing opener does not cost the user the report: the file stays, and the problem is
        // given beside it.
        ASSERT_TRUE(viewing.report);
        EXPECT_EQ(viewing.problem, "xdg-open ended with status 3");
        EXPECT_EQ(readFile(*viewing.report), "<p>kept</p>");
    }
    {
        TemporaryDirectory empty;
        // PATH names only an empty folder, so no xdg-open can be found.
        const ScopedVariable path("PATH", empty.path().string());
        const ReportViewing viewing = OBXReportViewer::show("<p>kept</p>");
        ASSERT_TRUE(viewing.report);
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(viewing.problem.rfind("could not start xdg-open", 0), 0U) << viewing.problem;
    }
    {
        const StubOpener opener(0);
        // Hides the outer TMPDIR with a folder that was never created. The opener works here, so
        // writing the file is the only step set up to fail.
        const ScopedVariable missing("TMPDIR", (temporary.path() / "missing").string());
        const ReportViewing viewing = OBXReportViewer::show("<p>lost</p>");
        EXPECT_FALSE(viewing.report);
        EXPECT_NE(viewing.problem, "");
        EXPECT_FALSE(std::filesystem::exists(opener.record()));
    }
}

} // namespace
