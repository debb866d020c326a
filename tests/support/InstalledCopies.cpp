// Writes the test bundles' property lists in each form and lays out a home of installed copies.
#include "InstalledCopies.hpp"

#include "TestSupport.hpp"
#include "core/installations/InstallationSettings.hpp"

#include <cstdint>
#include <stdexcept>

namespace OBXInstalledCopies {
namespace {

// Encodes string keys as XML, binary or hand-written text property lists and writes them as
// "Contents/Info.plist" of fake bundles. On top of that it lays out a whole home: copies that
// discovery should list come first, then ones it should pass over, and the result is the expected
// list. The three encoders share one input map, so a bundle's content is the same whichever form
// carries it, apart from the extra entries the XML and text forms append.
std::string xmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char character : text) {
        if (character == '&')
            escaped += "&amp;";
        else if (character == '<')
            escaped += "&lt;";
        else
            escaped += character;
    }
    return escaped;
}

std::string xml(const BundleKeys& keys)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys)
        text += "\t<key>" + xmlEscaped(key) + "</key>\n\t<string>" + xmlEscaped(value) + "</string>\n";
    // A boolean entry follows the strings, so a reader has to cope with values of another type.
    return text + "\t<key>LSRequiresNativeExecution</key>\n\t<true/>\n</dict>\n</plist>\n";
}

// Escapes quotes and backslashes with a backslash: a"b becomes "a\"b" with the outer quotes.
std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char character : text) {
        if (character == '"' || character == '\\')
            result += '\\';
        result += character;
    }
    return result + "\"";
}

// Unquoted strings where the form allows them, as hand-written lists often have.
std::string text(const BundleKeys& keys)
{
    // Keys go in bare, so they may hold only characters this form allows without quotes; values
    // are always quoted. The comments, the array and the data value are there for a parser to get
    // past.
    std::string result = "// Written by hand\n{\n";
    for (const auto& [key, value] : keys)
        result += "    " + key + " = " + quoted(value) + "; /* " + key + " */\n";
    return result + "    LSArchitecturePriority = (x86_64, arm64);\n    Icon = <0fbd 771f>;\n}\n";
}

// Emits the highest byte first: 290 (0x0122) at width 2 gives 01 22. Bits above the width are
// dropped.
std::string bigEndian(std::uint64_t value, int width)
{
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

std::string asciiString(const std::string& text)
{
    // The long form below stores the length in a single byte, so 255 is the limit.
    if (text.size() >= 256)
        throw std::invalid_argument("fixture string too long");
    // Up to 14 characters, the length sits in the low half of the marker: "2.9" starts with 0x53.
    // The value 15 there announces a separate length, so "CFBundleIdentifier" (18 characters)
    // starts with 5F 10 12.
    if (text.size() < 15)
        return static_cast<char>(0x50 | text.size()) + text;
    return std::string("\x5F\x10", 2) + static_cast<char>(text.size()) + text;
}

// One dictionary of ASCII strings, one-byte references, two-byte offsets.
std::string binary(const BundleKeys& keys)
{
    // The count must fit the marker's low half, where 15 means that a separate count follows. The
    // limit also keeps object numbers at 28 or below, within one-byte references.
    if (keys.size() >= 15)
        throw std::invalid_argument("fixture dictionary too large");
    // Slot 0 is kept for the dictionary, which can be built only once its strings have numbers.
    // Keys take the odd slots and values the even ones.
    std::vector<std::string> objects(1);
    std::string references;
    std::string valueReferences;
    for (const auto& [key, value] : keys) {
        references += static_cast<char>(objects.size());
        objects.push_back(asciiString(key));
        valueReferences += static_cast<char>(objects.size());
        objects.push_back(asciiString(value));
    }
    // The format wants all key references before all value references: three keys give D3, then 1
    // 3 5, then 2 4 6.
    objects[0] = static_cast<char>(0xD0 | keys.size()) + references + valueReferences;

    std::string data = "bplist00";
    std::string table;
    // Offsets count from the start of the file, header included, so the dictionary is at 8. Each
    // is recorded before its object is appended.
    for (const std::string& object : objects) {
        table += bigEndian(data.size(), 2);
        data += object;
    }
    const std::uint64_t tableOffset = data.size();
    data += table;
    // The 32-byte trailer: six zero bytes, the offset width (2), the reference width (1), then the
    // object count, the root object's number (0) and the table's offset.
    data += std::string(6, '\0') + '\x02' + '\x01';
    return data + bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableOffset, 8);
}

} // namespace

std::string propertyList(const BundleKeys& keys, Form form)
{
    switch (form) {
    case Form::xml:
        return xml(keys);
    case Form::binary:
        return binary(keys);
    case Form::text:
        return text(keys);
    }
    return {};
}

void writeBundle(const std::filesystem::path& bundle, const BundleKeys& keys, Form form)
{
    writeFile(bundle / "Contents" / "Info.plist", propertyList(keys, form));
}

BundleKeys productKeys(const std::string& bundleID, const std::string& version, const std::string& build)
{
    BundleKeys keys = { { "CFBundleIdentifier", bundleID }, { "CFBundleShortVersionString", version },
        { "CFBundleName", "Corvantide" } };
    if (!build.empty())
        keys["CFBundleVersion"] = build;
    return keys;
}

std::vector<ExpectedCopy> makeHomeWithCopies(const std::filesystem::path& home)
{
    const auto& identifiers = OBXInstallationSettings::acceptedBundleIdentifiers;
    const std::string release(identifiers[0]);
    const std::string alpha(identifiers[1]);
    const std::string organisation(identifiers[2]);
    const auto applications = home / "Applications";
    const auto elsewhere = home / "Downloads";
    std::filesystem::create_directories(applications);

    writeBundle(applications / "Corvantide.app", productKeys(release, "2.9", "290"), Form::xml);
    writeBundle(applications / "Corvantide 2.10.app", productKeys(alpha, "2.10", "2100"), Form::binary);
    // With no build given, the key is left out and the expected list below has "unknown" in its
    // place.
    writeBundle(applications / "Corvantide Old.app", productKeys(organisation, "2.0", ""), Form::text);
    // Reached only through a link: listed under the link's target.
    writeBundle(elsewhere / "Corvantide Beta.app", productKeys(alpha, "3.0b1", "300"), Form::text);
    std::filesystem::create_directory_symlink(elsewhere / "Corvantide Beta.app", applications / "Corvantide Link.app");
    // A second way to the copy above it: listed once.
    std::filesystem::create_directory_symlink(
        applications / "Corvantide 2.10.app", applications / "Corvantide Again.app");

    // Never listed.
    writeBundle(home / ".Trash" / "Corvantide.app", productKeys(release, "9.0", "900"), Form::xml);
    // The link sits among the applications but leads into the trash, so the target's place has to
    // decide, not the link's.
    std::filesystem::create_directory_symlink(home / ".Trash" / "Corvantide.app", applications / "Corvantide Bin.app");
    writeBundle(home / "src" / ".artifacts" / "Corvantide.app", productKeys(release, "9.1", "910"), Form::xml);
    std::filesystem::create_directory_symlink(
        home / "src" / ".artifacts" / "Corvantide.app", applications / "Corvantide Build.app");
    // Each copy to be skipped has its own version from 9.0 up, above every expected one, so a copy
    // listed by mistake can be told by its version.
    writeBundle(applications / "Corvantide Foreign.app", productKeys("com.example.Other", "9.2", "1"), Form::xml);
    writeBundle(applications / "Corvantide Cased.app", productKeys("com.corvantide.corvantide", "9.3", "1"), Form::xml);
    writeBundle(applications / "Corvantide Beta (2).app", productKeys(release, "9.4 (beta)", "1"), Form::binary);
    writeBundle(applications / "Corvantide Cut.app", productKeys(release, "9.5", "1"), Form::xml);
    // Overwrites the list with its first 200 characters, which end inside the first key element,
    // before any value.
    writeFile(applications / "Corvantide Cut.app" / "Contents" / "Info.plist",
        propertyList(productKeys(release, "9.5", "1"), Form::xml).substr(0, 200));
    // This bundle and the next have an accepted identifier and a plain version; only their names
    // set them apart.
    writeBundle(applications / "corvantide.app", productKeys(release, "9.6", "1"), Form::xml);
    writeBundle(applications / "Corvantide.app.bak", productKeys(release, "9.7", "1"), Form::xml);
    std::filesystem::create_directory_symlink(home / "missing.app", applications / "Corvantide Gone.app");

    // `canonical` needs an existing path, so this runs after the bundles are written.
    const auto resolved = [](const std::filesystem::path& path) { return std::filesystem::canonical(path).string(); };
    // Newest version first, compared by number: 2.10 comes before 2.9, which a plain text
    // comparison would reverse.
    return {
        { resolved(elsewhere / "Corvantide Beta.app"), "3.0b1", "300", alpha },
        { resolved(applications / "Corvantide 2.10.app"), "2.10", "2100", alpha },
        { resolved(applications / "Corvantide.app"), "2.9", "290", release },
        { resolved(applications / "Corvantide Old.app"), "2.0", "unknown", organisation },
    };
}

} // namespace OBXInstalledCopies
