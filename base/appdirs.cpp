#include "base/appdirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/safefile.h"
#include "base/textutil.h"

namespace notilo {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t len = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (len <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(len));
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path as exec would find it; empty when it is nowhere.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  for (const std::string& dir : SplitString(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
    const std::string candidate = IncludeTrailingPathDelimiter(dir.empty() ? "." : dir) + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

}  // namespace

std::string ProgramFolder() { return ExtractFilePath(ExecutablePath()); }

std::string ProgramName() {
  std::string name = ExtractFileName(ExecutablePath());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string UserConfigBase() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return IncludeTrailingPathDelimiter(xdg);
  const char* home = std::getenv("HOME");
  return IncludeTrailingPathDelimiter(std::string(home ? home : "") + "/.config");
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
  const std::string path = ResolveProgram(program);
  if (path.empty()) return false;
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    // The intermediate child starts a new session and leaves at once, so the
    // program is adopted by init and never becomes our zombie.
    close(pipeFds[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(path.c_str(), argv.data());
      const int error = errno;
      [[maybe_unused]] ssize_t n = write(pipeFds[1], &error, sizeof(error));
      _exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t n = write(pipeFds[1], &error, sizeof(error));
    }
    _exit(0);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without data when exec succeeded.
  int error = 0;
  ssize_t got;
  do {
    got = read(pipeFds[0], &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  return got == 0;
}

}  // namespace notilo
