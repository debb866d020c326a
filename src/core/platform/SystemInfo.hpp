// The machine facts a collection records: system version, processors, memory, model and architecture.
#pragma once

#include <cstdint>
#include <string>

// Facts about the machine, each from the platform's own sources.
namespace OBXSystemInfo {

// The operating system's human-readable version, such as "Version 14.5 (Build 23F79)".
std::string operatingSystemVersion();

std::int64_t logicalProcessors() noexcept;

std::uint64_t physicalMemoryBytes() noexcept;

// The hardware model as the platform names it, untrimmed; whatever a failed reader produced,
// usually empty.
std::string hardwareModel();

// The processor architecture this collector was built for, such as "x86_64".
std::string buildArchitecture();

} // namespace OBXSystemInfo
