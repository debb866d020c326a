// The self-wiping byte buffer in which the collector keeps secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A move-only byte buffer that wipes itself on destruction. Holds secrets such as the
// recording key: never copied into a std::string, never formatted into a message.
class OBXSecureBytes {
public:
    OBXSecureBytes() = default;
    explicit OBXSecureBytes(std::size_t size);
    OBXSecureBytes(const std::uint8_t* data, std::size_t size);
    ~OBXSecureBytes();

    OBXSecureBytes(OBXSecureBytes&& other) noexcept;
    OBXSecureBytes& operator=(OBXSecureBytes&& other) noexcept;
    OBXSecureBytes(const OBXSecureBytes&) = delete;
    OBXSecureBytes& operator=(const OBXSecureBytes&) = delete;

    std::uint8_t* data() noexcept { return bytes_.data(); }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    std::span<const std::uint8_t> view() const noexcept { return bytes_; }

private:
    void wipe() noexcept;
    std::vector<std::uint8_t> bytes_;
};
