// The collector's error type: its constructor and the named errors of each domain.
#include "core/support/Error.hpp"

#include <cstring>
#include <utility>

OBXError::OBXError(std::string domain, std::int64_t code, std::string description)
    : domain_(std::move(domain))
    , code_(code)
    , description_(std::move(description))
{ }

OBXError OBXError::userCancelled()
{
    // isUserCancelled() tests for exactly this pair of domain and code, so changing either one
    // here would stop a cancellation being recognised.
    return OBXError(generalDomain, userCancelledCode, "The operation was cancelled.");
}

OBXError OBXError::fileCorrupt(std::string description)
{
    return OBXError(generalDomain, fileCorruptCode, std::move(description));
}

OBXError OBXError::posix(int errorNumber, const std::string& context)
{
    // ENOENT with the context "settings.plist" gives "settings.plist: No such file or directory";
    // the number itself stays available through code().
    return OBXError(posixDomain, errorNumber, context + ": " + std::strerror(errorNumber));
}

OBXError OBXError::serializer(std::string description)
{
    return OBXError(serializerDomain, 0, std::move(description));
}
