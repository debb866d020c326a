/*
 * Supplies the default key loader; the key is looked up when the loader is called, not when it is
 * made.
 */
#include "core/collection/session/OBXSession.hpp"

#include "core/privacy/OBXPromptReader.hpp"

OBXKeyLoader defaultKeyLoader()
{
    return [] { return OBXPromptReader::existingKey(); };
}
