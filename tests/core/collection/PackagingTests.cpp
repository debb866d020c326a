// Tests of packaging a collection: manifest and read-me, refused and unwritable destinations, the archive.
#include "core/collection/session/Release.hpp"
#include "core/collection/session/Session.hpp"
#include "core/support/Error.hpp"
#include "core/support/Zip.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command)
{
    // The pipe carries standard output only, so callers add 2>&1 when they want errors too. The
    // exit status is dropped when pclose runs as the deleter, and a failed popen gives an empty
    // string.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string output;
    char buffer[4096];
    // fgets stops at a newline or after 4095 characters; appending the pieces puts longer lines
    // back together.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> result;
    // getline gives the same lines whether or not the text ends in a newline, so a test that cares
    // about the ending has to look at the last character itself.
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// Opens the package with Python's zipfile and a standard JSON parser, independently of libzip.
const char* inspectPackage = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    print(sorted({n.split('/')[0] for n in names}))
    for n in names:
        if n.endswith('.json'):
            json.loads(z.read(n))
        if n.endswith('.jsonl'):
            for l in filter(None, z.read(n).decode().splitlines()):
                try: json.loads(l)
                except ValueError: sys.exit('bad line in ' + n + ': ' + repr(l[:80]))
    print(oct(z.getinfo(names[-1]).external_attr >> 16))
    print(z.read(names[0].split('/')[0] + '/collection-timeline.jsonl').decode().count('"sample"'))
)";

} // namespace

class Packaging : public ::testing::Test {
protected:
    TemporaryDirectory home;
    TemporaryDirectory temporary;
    TemporaryDirectory downloads;
    // Declared last because it is built from the paths above, and so destroyed first, while those
    // folders still exist.
    OBXSession session { false, home.path(), temporary.path(), [] { return std::optional<OBXSecureBytes>(); } };
};

TEST_F(Packaging, ManifestAndReadMeDescribeTheCollection)
{
    // This is the first of the two samples the manifest reports; the refused package() call below
    // takes the second.
    session.sample();
    // An empty manifest left in the folder has to be replaced, or the parse below would throw.
    writeFile(session.root() / "manifest.json", "");
    const fs::path destination = downloads.path() / "a.cvdiag";
    writeFile(destination, "taken"); // refused, leaving manifest and read-me in the folder
    EXPECT_THROW(session.package(destination), OBXError);

    const Json manifest = Json::parse(readFile(session.root() / "manifest.json"));
    // The number of top-level keys is fixed, so adding or removing one must be matched here.
    EXPECT_EQ(manifest.size(), 22u);
    EXPECT_EQ(manifest["schemaVersion"], 2);
    EXPECT_EQ(manifest["utilityVersion"], OBXRelease::version());
    EXPECT_EQ(manifest["utilityBuild"], OBXRelease::build());
    EXPECT_EQ(manifest["collectionID"], session.id().text());
    EXPECT_EQ(manifest["collectPromptsConsent"], false);
    EXPECT_EQ(manifest["consentPersisted"], false);
    EXPECT_EQ(manifest["corvantideSettingsChanged"], false);
    EXPECT_EQ(manifest["format"], "cvdiag");
    EXPECT_EQ(manifest["container"], "ZIP");
    EXPECT_EQ(manifest["promptRecordCount"], 0);
    EXPECT_EQ(manifest["promptStatus"], "Saved prompts and outputs were not requested.");
    EXPECT_EQ(manifest["samples"], 2) << "the final sample counts";
    EXPECT_EQ(manifest["unavailableSources"],
        Json(std::vector<std::string>(session.unavailable().begin(), session.unavailable().end())));
    const auto& included = manifest["includedFiles"];
    // Plain character order puts the capital R ahead of the lower-case names, which agrees with
    // the sorted check below.
    EXPECT_EQ(included.front(), "READ-ME.txt");
    EXPECT_TRUE(std::is_sorted(included.begin(), included.end()));
    EXPECT_NE(std::find(included.begin(), included.end(), "manifest.json"), included.end());
    EXPECT_NE(std::find(included.begin(), included.end(), "collection-timeline.jsonl"), included.end());
    EXPECT_EQ(
        manifest["limits"], Json::parse(R"({"recentMetadataHours":24,"metadataRowsPerStore":1000,"promptRecords":100,
            "promptBodyCharactersPerSide":256000,"logTailBytesPerFile":256000})"));
    EXPECT_EQ(manifest["privacy"].size(), 5u);
    EXPECT_EQ(manifest["privacy"][4], "Missing/expired prompt records cannot be reconstructed");
    // A time such as 2026-01-02T03:04:05Z has 20 characters: ten for the date, the T, eight for
    // the time and the Z, leaving no room for fractions of a second.
    EXPECT_EQ(manifest["startedAt"].get<std::string>().size(), 20u);
    EXPECT_EQ(manifest["endedAt"].get<std::string>().back(), 'Z');
    EXPECT_TRUE(readFile(session.root() / "manifest.json").find("\n  \"") != std::string::npos) << "pretty-printed";

    const std::string readMe = readFile(session.root() / "READ-ME.txt");
    const auto lines = split(readMe);
    ASSERT_EQ(lines.size(), 22u);
    // The line count would be 22 with or without a final newline, so its absence is checked
    // separately.
    EXPECT_NE(readMe.back(), '\n');
    EXPECT_EQ(
        lines[0], "Corvantide Obrexa Collector \u2014 " + OBXRelease::version() + " (" + OBXRelease::build() + ")");
    // The contact is compared with the manifest's own value, which keeps the two documents in
    // agreement.
    EXPECT_EQ(lines[3], "For sharing instructions, contact " + manifest["sharingContact"].get<std::string>() + ".");
    EXPECT_EQ(lines[4], "Prompt/output collection: OFF.");
    EXPECT_EQ(lines[5], "Saved prompt records included: 0. Saved prompts and outputs were not requested.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(
        lines[21], "Review the package before sharing. Opted-in prompts/outputs can contain private project content.");
}

TEST_F(Packaging, ExistingDestinationIsRefusedAndASecondAttemptSucceeds)
{
    const fs::path taken = downloads.path() / "taken.cvdiag";
    writeFile(taken, "user's file");
    try {
        session.package(taken);
        FAIL() << "an existing file was replaced";
    } catch (const OBXError& error) {
        EXPECT_EQ(error.domain(), "OBX");
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.description(), "A file already exists at that location. Choose a new name.");
    }
    // The refusal must leave the existing file as it was and keep the collection folder, which the
    // second attempt packages.
    EXPECT_EQ(readFile(taken), "user's file");
    EXPECT_TRUE(fs::exists(session.root() / "READ-ME.txt"));

    const fs::path destination = downloads.path() / "Corvantide Diagnostics.cvdiag";
    const OBXProgress result = session.package(destination);
    // The refused attempt took a sample before it failed, and the successful one takes another.
    EXPECT_EQ(result.samples, 2);
    EXPECT_EQ(fileMode(destination), 0600u);
    EXPECT_FALSE(fs::exists(session.root()));
    // After success the session accepts neither another sample nor another package, even at a free
    // destination.
    EXPECT_THROW(session.sample(), OBXError);
    EXPECT_THROW(session.package(downloads.path() / "again.cvdiag"), OBXError);

    // The script goes into the downloads folder so that it cannot end up in the package.
    writeFile(downloads.path() / "inspect.py", inspectPackage);
    const auto report = split(
        run("python3 '" + (downloads.path() / "inspect.py").string() + "' '" + destination.string() + "' 2>&1"));
    // A good run prints three lines. Errors are merged into the output, so a traceback or a bad
    // JSON line shows up here and is printed with the failure.
    ASSERT_EQ(report.size(), 3u) << testing::PrintToString(report);
    // Python prints the list of distinct top-level names, so this also proves that the archive has
    // a single top folder.
    EXPECT_EQ(report[0], "['Corvantide-OBX-" + session.id().text() + "']");
    // The upper 16 bits of external_attr hold the Unix mode: 0o100000 for a regular file plus 0600
    // for owner-only access.
    EXPECT_EQ(report[1], "0o100600");
    EXPECT_EQ(report[2], "2") << "one sample line per attempt";
    const std::string listing = run("unzip -l '" + destination.string() + "'");
    EXPECT_NE(listing.find("Corvantide-OBX-" + session.id().text() + "/manifest.json"), std::string::npos);
}

// Unlike a destination inside the collection folder, a missing parent folder is only discovered
// during packaging, so one sample has been taken and the manifest is already written when the call
// fails.
TEST_F(Packaging, UnwritableDestinationFailsWithCodeThreeAndLeavesNothing)
{
    const fs::path destination = downloads.path() / "missing" / "p.cvdiag";
    try {
        session.package(destination);
        FAIL() << "packaged into a missing folder";
    } catch (const OBXError& error) {
        EXPECT_EQ(error.domain(), "OBX");
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.description(), "The diagnostic package could not be created. Try another save location.");
    }
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::exists(session.root() / "manifest.json"));
    EXPECT_EQ(session.progress().samples, 1);
}

TEST_F(Packaging, ADestinationInsideTheCollectionFolderIsRefusedBeforePackaging)
{
    // Saved there, the package would be removed with the folder.
    fs::create_directory_symlink(session.root(), downloads.path() / "link-to-folder");
    // The same folder is reached directly, through a ".." step and through a symbolic link, so
    // comparing the paths as typed would miss some of these.
    for (const auto& inside : { session.root() / "p.cvdiag", session.root() / "sub" / ".." / "p.cvdiag",
             downloads.path() / "link-to-folder" / "p.cvdiag" }) {
        try {
            session.package(inside);
            FAIL() << "packaged into the collection folder: " << inside;
        } catch (const OBXError& error) {
            EXPECT_EQ(error.code(), 3) << inside;
        }
        EXPECT_EQ(session.progress().samples, 0) << "no sample is taken for a refused destination";
    }
    // This path begins with the collection folder's full name but lies next to it. A plain text
    // prefix test would refuse it; a comparison by path components accepts it.
    const fs::path beside = temporary.path() / (session.root().filename().string() + ".cvdiag");
    session.package(beside);
    EXPECT_TRUE(fs::exists(beside));
    EXPECT_FALSE(fs::exists(session.root()));
}

TEST(PackageArchive, FilePlantedBeforeTheArchiveIsCreatedIsKept)
{
    TemporaryDirectory folder;
    TemporaryDirectory downloads;
    writeFile(folder.path() / "collection" / "system.json", "{}");
    const fs::path destination = downloads.path() / "p.cvdiag";
    // The callback plants the file once archiveFolder is already running, so no check made before
    // the call could have seen it. Creating the archive has to fail rather than overwrite.
    const bool archived = OBXZip::archiveFolder(
        folder.path() / "collection", destination, [&] { writeFile(destination, "user's file"); });
    EXPECT_FALSE(archived);
    EXPECT_EQ(readFile(destination), "user's file");
}
