#include "inspect/MaskedValue.hpp"

#include "inspect/AuditDetectors.hpp"

namespace OBXMaskedValue {

std::string shown(std::string_view text)
{
    return OBXAuditDetectors::scan(text).empty() ? std::string(text) : std::string(withheld);
}

} // namespace OBXMaskedValue
