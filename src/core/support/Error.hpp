// The collector's error type, OBXError, with its domains and codes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The one error type of the collector: a domain, a code and a description.
// The controller never shows the description verbatim; it maps failures to fixed sentences.
class OBXError : public std::exception {
public:
    static constexpr const char* generalDomain = "NSCocoaErrorDomain";
    static constexpr const char* posixDomain = "NSPOSIXErrorDomain";
    static constexpr const char* serializerDomain = "OBXSerializer";
    static constexpr const char* packagingDomain = "OBX";
    static constexpr const char* keychainDomain = "OBXKeychain";

    static constexpr std::int64_t userCancelledCode = 3072;
    static constexpr std::int64_t fileCorruptCode = 259;

    OBXError(std::string domain, std::int64_t code, std::string description);

    static OBXError userCancelled();
    static OBXError fileCorrupt(std::string description = "The file could not be read because it is corrupt.");
    // A file-system failure: errno and its text, with the path or operation that failed.
    static OBXError posix(int errorNumber, const std::string& context);
    static OBXError serializer(std::string description);

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool isUserCancelled() const noexcept { return domain_ == generalDomain && code_ == userCancelledCode; }

private:
    std::string domain_;
    std::int64_t code_;
    std::string description_;
};
