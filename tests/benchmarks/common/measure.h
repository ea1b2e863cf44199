#pragma once
// What the benchmarks report besides time: the process's own CPU time and its
// peak resident memory.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace notilo::bench {

// User and system time of this process, in seconds.
inline double ProcessCPU() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The system's part of ProcessCPU, in seconds.
inline double ProcessSystemCPU() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

// CPU time of another process, all its threads together, in seconds: the
// first field of each thread's schedstat (nanoseconds on a CPU). Threads that
// have ended no longer count; the stand-in's pool keeps its threads.
inline double OtherProcessCPU(pid_t pid) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long nanoseconds = 0;
    if (in >> nanoseconds) seconds += static_cast<double>(nanoseconds) * 1e-9;
  }
  return seconds;
}

inline double PeakRSSMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace notilo::bench
