// Tests that every field the collector writes has its class in the tables obx-inspect audits against.
#include "core/collection/PackageLayout.hpp"
#include "core/collection/readers/TextLines.hpp"
#include "core/collection/session/PackageFields.hpp"
#include "core/collection/session/Session.hpp"

#include "ProductHomeFixture.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace fs = std::filesystem;

namespace {

// Every key of `record` has an entry in `shape`; every value has its entry's type and, for
// text, its class.
void expectConforms(const Json& record, const RecordShape& shape, const std::string& where)
{
    // The walk goes from the record to the shape, so an unlisted key fails, while a listed key
    // that the record lacks goes unreported.
    for (const auto& member : record.items()) {
        const std::string& key = member.key();
        const Json& value = member.value();
        const std::string path = where + "." + key;
        const auto rule = std::find_if(
            shape.fields.begin(), shape.fields.end(), [&](const FieldRule& field) { return field.key == key; });
        if (rule == shape.fields.end()) {
            ADD_FAILURE() << path << " has no entry in the package's field classes";
            // There is no rule to check the value against, but the remaining keys are still
            // examined.
            continue;
        }
        // The type is checked first, because the text and nested-shape checks only make sense for
        // a value of the right type. The rule is captured from the enclosing loop, so elements of
        // an array are held to the same text class and nested shape as their field.
        const auto expectValue = [&](const Json& item, ValueType type, const std::string& at) {
            if (!OBXPackageFields::hasType(item, type))
                ADD_FAILURE() << at << " has the wrong JSON type: " << item.dump().substr(0, 120);
            else if (item.is_string())
                EXPECT_TRUE(OBXPackageFields::fitsText(*rule, item.get<std::string>()))
                    << at << " is outside its class: " << item.get<std::string>().substr(0, 120);
            else if (item.is_object() && rule->shape)
                expectConforms(item, *rule->shape, at);
        };
        // For an array this call checks only that it is one; its elements follow below with their
        // own type and a path such as "name.field[2]".
        expectValue(value, rule->type, path);
        if (value.is_array() && rule->type == ValueType::array)
            for (std::size_t index = 0; index < value.size(); ++index)
                expectValue(value[index], rule->elements, path + "[" + std::to_string(index) + "]");
    }
}

void expectRecordConforms(FileKind kind, const Json& record, const std::string& where)
{
    // The record is passed along with the kind, so the shape may depend on what the record holds.
    // A null shape must stop here, before it is dereferenced; the fatal assertion leaves only this
    // helper, and the caller goes on.
    const RecordShape* shape = OBXPackageFields::shapeOf(kind, record);
    ASSERT_NE(shape, nullptr) << where;
    ASSERT_TRUE(record.is_object()) << where;
    expectConforms(record, *shape, where);
}

} // namespace

// What the collector writes, file by file, has an entry in the field classes that obx-inspect
// audits packages against, so that neither can change without the other.
TEST(PackageFields, EveryFieldTheCollectorWritesHasItsClass)
{
    TemporaryDirectory base;
    const auto product = OBXFixtures::buildFullLimitsProductHome(base.path() / "product", OBXTimeText::now());
    fs::create_directories(base.path() / "collections");
    OBXSession session(
        false, product.home, base.path() / "collections", [] { return std::optional<OBXSecureBytes>(); });
    session.setSystemTemporaryLogs(product.systemTemporaryLogs);
    for (const auto& log : product.serverLogs)
        session.addServerLog(log);
    session.sample();
    // The marker brings the stall summary into the package, which the list of required names at
    // the end expects.
    session.markStop();
    const auto package = base.path() / "full-limits.cvdiag";
    session.package(package);
    const auto unpacked = base.path() / "unpacked";
    ASSERT_EQ(std::system(("unzip -q '" + package.string() + "' -d '" + unpacked.string() + "'").c_str()), 0);

    std::set<std::string> seen;
    std::size_t records = 0;
    // The archive holds a folder at its top, so the outer loop enters it and the inner one visits
    // its files.
    for (const auto& folder : fs::directory_iterator(unpacked))
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            const FileKind kind = OBXPackageFields::kindOf(name);
            // A file name without a known kind ends the test, since no shape could be chosen for
            // it.
            ASSERT_NE(kind, FileKind::unknown) << name;
            seen.insert(name);
            if (kind == FileKind::readMe)
                continue;
            const std::string text = readFile(entry.path());
            if (!OBXPackageFields::isJsonLines(kind)) {
                expectRecordConforms(kind, Json::parse(text), name);
                ++records;
                continue;
            }
            // Empty lines are counted but not parsed: Json::parse throws on empty text, and the
            // count keeps "name:line" in a failure message true to the file.
            std::size_t line = 0;
            for (const auto lineText : OBXTextLines::split(text)) {
                ++line;
                if (!lineText.empty()) {
                    expectRecordConforms(kind, Json::parse(lineText), name + ":" + std::to_string(line));
                    ++records;
                }
            }
        }
    // The loop above judges only files that are present, so an absent one has to be caught by
    // name.
    for (const char* name : { OBXPackageLayout::manifest, OBXPackageLayout::systemDocument, OBXPackageLayout::selection,
             OBXPackageLayout::sessionMetadata, OBXPackageLayout::agentLaunches, OBXPackageLayout::logCoverage,
             OBXPackageLayout::agentLifecycle, OBXPackageLayout::stallSummary, OBXPackageLayout::ownershipTimeline,
             OBXPackageLayout::collectionTimeline })
        EXPECT_TRUE(seen.contains(name)) << name;
    // A nearly empty collection would conform trivially; this bound shows that the checks ran over
    // a large one.
    EXPECT_GT(records, 10000u);
}

// The check above fails on a key the tables do not list, and on text outside its class.
const Json extraKey
    = Json::parse(R"({"observedAt":"2026-01-02T03:04:05Z","sample":1,"utcOffsetSeconds":0,"user":"x"})");
// The value is a string, so it passes the type check and fails only on its class.
const Json freeTextTime = Json::parse(R"({"observedAt":"/home/someone","sample":1,"utcOffsetSeconds":0})");

// EXPECT_NONFATAL_FAILURE wants exactly one failure containing the given text, so each record
// breaks a single rule and is otherwise valid.
TEST(PackageFields, AFieldWithoutAnEntryOrOutsideItsClassFails)
{
    EXPECT_NONFATAL_FAILURE(
        expectRecordConforms(FileKind::timeline, extraKey, "t"), "t.user has no entry in the package's field classes");
    EXPECT_NONFATAL_FAILURE(
        expectRecordConforms(FileKind::timeline, freeTextTime, "t"), "t.observedAt is outside its class");
}
