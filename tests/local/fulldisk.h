#pragma once
// A disk that is full as long as the object lives: no file grows past the
// journal's size now and less than one page more. A local gradebook writes its
// file's pages into the journal only when an action commits, so the next
// commit is what fails, as on a disk that filled up during the action; small
// files (the configuration) are still written.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

namespace notilo::testing {

class TFullDisk {
public:
  // `journal`: the file that is to fill up (the gradebook file's "-wal").
  explicit TFullDisk(const std::string& journal) {
    std::error_code error;
    const auto size = std::filesystem::exists(journal, error) ? std::filesystem::file_size(journal, error) : 0;
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit full = before_;
    // Within the journal's first page (a header, a frame's header and 4096
    // bytes): the page write is cut short, which SQLite reports as a full disk.
    full.rlim_cur = static_cast<rlim_t>(size) + 4000;
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &full);
  }
  ~TFullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  TFullDisk(const TFullDisk&) = delete;
  TFullDisk& operator=(const TFullDisk&) = delete;

private:
  rlimit before_{};
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace notilo::testing
