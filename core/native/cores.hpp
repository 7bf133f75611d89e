// The processors this process may run on: how many threads "every core" means.
#pragma once

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace brevant::native {

// The affinity mask, not the machine: a process limited to some cores gets as many (at least 1).
inline unsigned available_cores() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace brevant::native
