// Cryptographic random bytes from getentropy, in calls of at most 256 bytes.
#include "core/support/RandomBytes.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace OBXRandomBytes {

void fill(std::span<std::uint8_t> bytes)
{
    // getentropy gives at most 256 bytes a call.
    constexpr std::size_t callLimit = 256;
    for (std::size_t done = 0; done < bytes.size();) {
        // For 600 bytes the chunks are 256, 256 and 88; an empty span makes no call.
        const std::size_t size = std::min(callLimit, bytes.size() - done);
        if (getentropy(bytes.data() + done, size) != 0)
            throw std::runtime_error("The system's random source failed.");
        done += size;
    }
}

} // namespace OBXRandomBytes
