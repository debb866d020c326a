/*
 * The key is looked up only when the returned loader runs.
 */
#include "collection/OBXSession.hpp"

#include "privacy/OBXPromptReader.hpp"

OBXKeyLoader defaultKeyLoader()
{
    return [] { return OBXPromptReader::existingKey(); };
}
