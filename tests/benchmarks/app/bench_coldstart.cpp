// Cold start: the real program is started in a fresh configuration folder
// (one that exists, so no first-start question) and timed until it logs that
// the main window's first showing ended. It runs on a pseudo-terminal so its
// console log arrives line by line. Without a display it runs offscreen.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr char kShown[] = "Exit TMainForm.FormShow";

class TProfile {
public:
  TProfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "notiloje-coldstart-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a temporary folder");
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "OVIX Notiloje");
    std::ofstream(dir_ / "OVIX Notiloje" / "notilo.ini")
        << "[Logging]\nFileName=" << (dir_ / "notiloje.log").string() << "\n";
  }
  ~TProfile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path() const { return dir_.string(); }

private:
  std::filesystem::path dir_;
};

// Seconds from fork to the line that says the main window is shown; -1 with
// what the program said when it did not get there.
double StartOnce(const TProfile& profile, std::string& output) {
  const auto start = std::chrono::steady_clock::now();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", profile.Path().c_str(), 1);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(NOTILO_PROGRAM, NOTILO_PROGRAM, "-l", "console", "-v", static_cast<char*>(nullptr));
    _exit(127);
  }
  output.clear();
  double seconds = -1;
  const auto deadline = start + std::chrono::seconds(30);
  while (seconds < 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
    if (output.find(kShown) != std::string::npos)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return seconds;
}

void BM_ColdStartToMainWindow(benchmark::State& state) {
  const TProfile profile;
  std::string output;
  // The first start fills the system's file cache; the runs measured start a
  // new process each, as a teacher's start does.
  StartOnce(profile, output);
  for (auto _ : state) {
    const double seconds = StartOnce(profile, output);
    if (seconds < 0) {
      state.SkipWithError(("The main window was not shown: " + output).c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ColdStartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
