#include "tests/integration/schoolserver_fixture.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "server/ovixwebclient.h"

extern char** environ;

namespace notilo::testing {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so "NOTILO_BINARY_DIR=" still falls back to the compiled-in
  // folder.
  return value && *value ? value : fallback;
}

// Benchmarks, which CTest does not run, have the folders compiled in.
#ifndef NOTILO_DEFAULT_BINARY_DIR
#define NOTILO_DEFAULT_BINARY_DIR "."
#endif
#ifndef NOTILO_DEFAULT_SOURCE_DIR
#define NOTILO_DEFAULT_SOURCE_DIR "."
#endif

std::string BinaryDir() { return EnvOr("NOTILO_BINARY_DIR", NOTILO_DEFAULT_BINARY_DIR); }
std::string SourceDir() { return EnvOr("NOTILO_SOURCE_DIR", NOTILO_DEFAULT_SOURCE_DIR); }

// Reads the first line the child prints, waiting at most ten seconds.
std::string ReadLine(int fd) {
  // Reads a byte at a time until the newline; on timeout or end of output it returns what it had,
  // possibly empty.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

}  // namespace

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place, which is why the name is built in a writable string.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot create a temporary folder");
  return pattern;
}

TTempDir::TTempDir() : path_(MakeTempFolder("notilo-")) {}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

namespace {

TStandInProcess Spawn(const TStandInOptions& options, const std::string& dir) {
  const std::string db = options.Db.empty() ? dir + "/school.db" : options.Db;
  std::vector<std::string> args{BinaryDir() + "/bin/schoolserver", "--port", "0", "--db", db};
  if (options.Seed) args.insert(args.end(), {"--seed", SourceDir() + "/tools/schoolserver/sample-school.json"});
  if (!options.Generate.empty()) args.insert(args.end(), {"--generate", options.Generate});
  if (!options.Faults.empty()) args.insert(args.end(), {"--faults", options.Faults});
  if (options.ReuseIDs) args.push_back("--reuse-ids");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("Cannot create a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout is the pipe's write end; the read end is closed in the child so only the
  // parent holds it.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  TStandInProcess process;
  // posix_spawn, not spawnp: the program is named by its full path under BinaryDir().
  const int rc = posix_spawn(&process.Pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so the child's exit gives end-of-file instead of
  // ReadLine waiting the full ten seconds.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("Cannot start " + args[0]);
  }
  const std::string line = ReadLine(out[0]);
  close(out[0]);
  // atoi gives 0 for an empty or non-numeric line, e.g. an error message, which the check below
  // turns into a stop and an exception.
  process.Port = std::atoi(line.c_str());
  if (process.Port <= 0) {
    kill(process.Pid, SIGTERM);
    waitpid(process.Pid, nullptr, 0);
    throw std::runtime_error("The stand-in printed no port: " + line);
  }
  return process;
}

}  // namespace

TStandInProcess StartStandIn(const TStandInOptions& options, const std::string& dir) {
  try {
    return Spawn(options, dir);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    throw;
  }
}

int StopStandIn(pid_t pid) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  int status = 0;
  // Bounded: a stand-in that does not stop in time is killed.
  pid_t done = 0;
  for (int i = 0; i < 100 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Only a normal exit reports its status; death by signal or a failed waitpid (done == -1) give
  // -1.
  int result = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result = -1;
  }
  return result;
}

nlohmann::json StandInControl(const std::string& webSite, const std::string& method, const std::string& path,
                              const std::string& body) {
  TOvixWebClient client;
  THTTPRequest request;
  request.Method = method;
  // webSite ends in "/", so "stats" becomes ".../_control/stats".
  request.URL = webSite + "_control/" + path;
  request.Body = body;
  // Not sent as a form: the server library caps form bodies at a few kilobytes.
  if (!body.empty()) request.Headers.push_back("Content-Type: text/plain");
  const THTTPReply reply = client.Perform(request);
  // Any reply that did not complete or is not 2xx throws, with the client's error and the reply
  // body in the message.
  if (!reply.Completed || reply.Status / 100 != 2)
    throw std::runtime_error("Stand-in control " + path + " failed: " + reply.Error + reply.Body);
  // An empty body yields a null JSON value; any other body must parse as JSON or nlohmann throws.
  return reply.Body.empty() ? nlohmann::json() : nlohmann::json::parse(reply.Body);
}

void SetStandInLogin(TEnvironment& config, const std::string& webSite) {
  config.SetSyncWebSite(webSite);
  config.SetSyncUser("docent");
  config.SetSyncPassword("geheim");
  config.SetSyncLoginType(ltUser);
}

// dir_ exists before the process starts; if StartStandIn throws it has already removed the folder,
// and no destructor runs for this half-built object.
TStandIn::TStandIn(const TStandInOptions& options) : dir_(MakeTempFolder("schoolserver-")) {
  const TStandInProcess process = StartStandIn(options, dir_);
  pid_ = process.Pid;
  port_ = process.Port;
}

TStandIn::~TStandIn() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

int TStandIn::Stop() {
  const int result = StopStandIn(pid_);
  // Reset so the destructor's own Stop finds pid <= 0 and returns at once instead of signalling a
  // reaped process ID.
  pid_ = -1;
  return result;
}

std::string TStandIn::WebSite() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

nlohmann::json TStandIn::Control(const std::string& method, const std::string& path, const std::string& body) {
  return StandInControl(WebSite(), method, path, body);
}

nlohmann::json TStandIn::Stats() { return Control("GET", "stats"); }
nlohmann::json TStandIn::Requests() { return Control("GET", "requests"); }
void TStandIn::ClearRequests() { Control("DELETE", "requests"); }
void TStandIn::SetUnknownFilters(const std::string& mode) { Control("POST", "filters", mode); }

void TStandIn::SetFaults(const std::string& spec) { Control("POST", "faults", spec); }
void TStandIn::SetReuseIDs(bool reuse) { Control("POST", "ids", reuse ? "reuse" : "new"); }
void TStandIn::SetFirstID(const std::string& resource, int64_t first) {
  Control("POST", "ids", resource + " from " + std::to_string(first));
}
void TStandIn::Disconnect() { Control("POST", "disconnect"); }
nlohmann::json TStandIn::Uploads() { return Control("GET", "uploads"); }

std::unique_ptr<TEnvironment> StandInEnvironment(const TStandIn& standIn, const std::string& configDir) {
  // Set before the TEnvironment is constructed, so the configuration it makes already looks under
  // configDir.
  setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
  auto env = std::make_unique<TEnvironment>(false);
  SetStandInLogin(*env, standIn.WebSite());
  return env;
}

}  // namespace notilo::testing
