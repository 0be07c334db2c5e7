/*
 * Answers sysctl-style queries by name or number, along with the processor, memory, disk, time and
 * host figures behind them. Numeric queries are translated to a name and then follow the same path
 * as named ones, so the two forms agree. Machine figures prefer the current DeviceProfile and
 * otherwise come from Linux through system calls or /proc. What counts as unset differs: zero or
 * less for most numbers, but only a negative value for free memory and free disk space, where zero
 * is a real answer.
 */
#include "os/device/SystemInfo.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "os/device/DeviceProfile.h"
#include "os/foundation/FileManager.h"

namespace os::device {

namespace {

// Turns a category and entry pair into its name, for example {6, 3} into "hw.ncpu". Another length
// or an unlisted number gives nullopt, which the callers pass on.
std::optional<std::string> nameForMib(const std::vector<int>& mib) {
  if (mib.size() != 2) return std::nullopt;
  if (mib[0] == kCtlKern) {
    switch (mib[1]) {
      case kKernOSRelease:
        return "kern.osrelease";
      case kKernVersion:
        return "kern.version";
      case kKernHostName:
        return "kern.hostname";
      case kKernOSVersion:
        return "kern.osversion";
      default:
        return std::nullopt;
    }
  }
  if (mib[0] == kCtlHw) {
    switch (mib[1]) {
      case kHwMachine:
        return "hw.machine";
      case kHwModel:
        return "hw.model";
      case kHwNCPU:
        return "hw.ncpu";
      case kHwPhysMem:
        return "hw.physmem";
      case kHwCPUFrequency:
        return "hw.cpufrequency";
      case kHwMemSize:
        return "hw.memsize";
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Space of the file system holding the application's home folder.
std::optional<struct statvfs> homeFileSystem() {
  struct statvfs st {};
  std::string path = foundation::FileManager::homeDirectory();
  // Falls back to the root file system when the home folder cannot be queried, for instance
  // because it does not exist; nullopt only when both calls fail.
  if (::statvfs(path.c_str(), &st) != 0 && ::statvfs("/", &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

std::optional<std::string> SystemInfo::sysctlString(const std::string& name) {
  const DeviceProfile& p = DeviceProfile::current();
  if (name == "hw.machine") return p.model;
  if (name == "hw.model") return p.hardwareModel;
  // Goes through hostName() rather than the profile field, so that the machine's name steps in
  // when the profile has none.
  if (name == "kern.hostname") return hostName();
  if (name == "kern.osrelease") return p.kernelRelease;
  if (name == "kern.osversion") return p.systemBuild;
  if (name == "kern.version") return p.kernelVersion;
  if (name == "kern.ostype") return std::string("Darwin");
  return std::nullopt;
}

std::optional<std::int64_t> SystemInfo::sysctlInt(const std::string& name) {
  if (name == "hw.ncpu" || name == "hw.activecpu" || name == "hw.physicalcpu" ||
      name == "hw.logicalcpu") {
    // The four names share one count; active, physical and logical processors are not told apart.
    return processorCount();
  }
  if (name == "hw.memsize" || name == "hw.physmem") {
    return static_cast<std::int64_t>(physicalMemory());
  }
  if (name == "hw.cpufrequency" || name == "hw.cpufrequency_max") {
    std::int64_t frequency = DeviceProfile::current().cpuFrequency;
    // Unlike memory and processor count, the frequency has no fallback to this machine.
    if (frequency <= 0) return std::nullopt;
    return frequency;
  }
  return std::nullopt;
}

std::optional<std::string> SystemInfo::sysctlString(const std::vector<int>& mib) {
  auto name = nameForMib(mib);
  // A known number of the other kind still ends in nullopt: {6, 3} becomes "hw.ncpu", which the
  // text lookup does not have.
  return name ? sysctlString(*name) : std::nullopt;
}

std::optional<std::int64_t> SystemInfo::sysctlInt(const std::vector<int>& mib) {
  auto name = nameForMib(mib);
  return name ? sysctlInt(*name) : std::nullopt;
}

int SystemInfo::processorCount() {
  int count = DeviceProfile::current().processorCount;
  if (count > 0) return count;
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure, so the result is kept at 1 or more.
  return online > 0 ? static_cast<int>(online) : 1;
}

std::uint64_t SystemInfo::physicalMemory() {
  std::int64_t bytes = DeviceProfile::current().physicalMemory;
  if (bytes > 0) return static_cast<std::uint64_t>(bytes);
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Both factors are widened before multiplying, because the product can exceed a 32-bit long:
  // 1048576 pages of 4096 bytes make 4294967296.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::int64_t SystemInfo::freeMemory() {
  std::int64_t configured = DeviceProfile::current().freeMemory;
  if (configured >= 0) return configured;
  std::ifstream file("/proc/meminfo");
  std::string key;
  long long kib = 0;
  while (file >> key >> kib) {
    // The kernel reports this figure in KiB, so 2048 becomes 2097152 bytes.
    if (key == "MemAvailable:") return kib >= 0 ? static_cast<std::int64_t>(kib) * 1024 : -1;
    // Drops the rest of the line. A left-over "kB" would be read as the next key, and the number
    // after it would then fail to parse and end the loop.
    file.ignore(256, '\n');
  }
  return -1;
}

double SystemInfo::systemUptime() {
  struct timespec ts {};
  // CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out on Linux.
  if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double SystemInfo::bootTime() {
  double configured = DeviceProfile::current().bootTime;
  if (configured > 0) return std::floor(configured);
  // The kernel's own record ("btime" of /proc/stat) does not move.
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    // A prefix test; "btime " is six characters long, so substr(6) starts at the number.
    if (line.rfind("btime ", 0) == 0) {
      std::istringstream in(line.substr(6));
      long long seconds = 0;
      if (in >> seconds && seconds > 0) return static_cast<double>(seconds);
    }
  }
  // Last resort: the current time minus the uptime, so 1000 and 250.4 give 749. The two clocks are
  // read separately and the wall clock can be set, so this result may shift between calls.
  return std::floor(static_cast<double>(::time(nullptr)) - systemUptime());
}

std::string SystemInfo::hostName() {
  const std::string& configured = DeviceProfile::current().hostName;
  if (!configured.empty()) return configured;
  char buffer[256] = {};
  // The buffer is zero-filled and its last byte is never offered, so the text stays terminated
  // even when a long name is cut.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
  return buffer;
}

std::uint64_t SystemInfo::totalDiskSpace() {
  std::int64_t configured = DeviceProfile::current().diskTotalSpace;
  if (configured > 0) return static_cast<std::uint64_t>(configured);
  auto st = homeFileSystem();
  // f_blocks counts units of f_frsize, not of f_bsize.
  return st ? static_cast<std::uint64_t>(st->f_blocks) * st->f_frsize : 0;
}

std::uint64_t SystemInfo::freeDiskSpace() {
  std::int64_t configured = DeviceProfile::current().diskFreeSpace;
  // Zero is accepted here, so a profile can present a full disk; for the total size, zero means
  // unset.
  if (configured >= 0) return static_cast<std::uint64_t>(configured);
  auto st = homeFileSystem();
  // f_bavail leaves out the blocks reserved for privileged users, which f_bfree would include.
  return st ? static_cast<std::uint64_t>(st->f_bavail) * st->f_frsize : 0;
}

}  // namespace os::device
