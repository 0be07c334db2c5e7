// os::device::SystemInfo: the kernel's system values as the phone answers
// them (sysctl by name and by number) and the machine facts behind them.
//
// Identity values come from the device profile. Processor count, physical
// memory, boot time, host name and file-system sizes come from the profile
// when it sets them and from this Linux machine otherwise (see
// DeviceProfile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os::device {

// Category and entry numbers of the two-level kernel names.
inline constexpr int kCtlKern = 1;
inline constexpr int kCtlHw = 6;
inline constexpr int kKernOSRelease = 2;
inline constexpr int kKernVersion = 4;
inline constexpr int kKernHostName = 10;
inline constexpr int kKernBootTime = 21;
inline constexpr int kKernOSVersion = 65;
inline constexpr int kHwMachine = 1;
inline constexpr int kHwModel = 2;
inline constexpr int kHwNCPU = 3;
inline constexpr int kHwPhysMem = 5;
inline constexpr int kHwCPUFrequency = 15;
inline constexpr int kHwMemSize = 24;

class SystemInfo {
 public:
  // Text values by name: "hw.machine", "hw.model", "kern.hostname",
  // "kern.osrelease", "kern.osversion", "kern.version", "kern.ostype"
  // ("Darwin"); nullopt for an unknown name.
  static std::optional<std::string> sysctlString(const std::string& name);
  // Integer values by name: "hw.ncpu", "hw.activecpu", "hw.physicalcpu",
  // "hw.logicalcpu", "hw.memsize", "hw.physmem", "hw.cpufrequency",
  // "hw.cpufrequency_max"; nullopt for an unknown name or a value the phone
  // does not answer (the CPU frequency unless the profile gives one).
  static std::optional<std::int64_t> sysctlInt(const std::string& name);
  // The same by number ({kCtlHw, kHwNCPU} ...); nullopt when unknown.
  static std::optional<std::string> sysctlString(const std::vector<int>& mib);
  static std::optional<std::int64_t> sysctlInt(const std::vector<int>& mib);

  static int processorCount();
  static std::uint64_t physicalMemory();
  // Memory free for use now in bytes (the profile's, else the machine's
  // MemAvailable); -1 when it cannot be read.
  static std::int64_t freeMemory();
  // Seconds since boot (real).
  static double systemUptime();
  // Boot time in whole seconds since 1970.
  static double bootTime();
  static std::string hostName();
  // Size and free space of the file system holding the application's home.
  static std::uint64_t totalDiskSpace();
  static std::uint64_t freeDiskSpace();
};

}  // namespace os::device
