#include "tests/ui/schoolserver_ui_fixture.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/config.h"
#include "server/ovixwebclient.h"

extern char** environ;

namespace notilo::testing {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Reads the first line the child prints, waiting at most ten seconds.
std::string ReadLine(int fd) {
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

TUiStandIn::TUiStandIn() {
  std::string pattern = (std::filesystem::temp_directory_path() / "schoolserver-ui-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot create a temporary folder");
  dir_ = pattern;
  std::vector<std::string> args{EnvOr("NOTILO_BINARY_DIR", ".") + "/bin/schoolserver", "--port", "0", "--db",
                                dir_ + "/school.db", "--seed",
                                EnvOr("NOTILO_SOURCE_DIR", ".") + "/tools/schoolserver/sample-school.json"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("Cannot create a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("Cannot start " + args[0]);
  }
  const std::string line = ReadLine(out[0]);
  close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("The stand-in printed no port: " + line);
  }
}

TUiStandIn::~TUiStandIn() {
  client_.reset();
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t done = 0;
    // Bounded: a stand-in that does not stop in time is killed.
    for (int i = 0; i < 100 && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TUiStandIn::WebSite() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

nlohmann::json TUiStandIn::Control(const std::string& method, const std::string& path) {
  TOvixWebClient client;
  THTTPRequest request;
  request.Method = method;
  request.URL = WebSite() + "_control/" + path;
  const THTTPReply reply = client.Perform(request);
  if (!reply.Completed || reply.Status / 100 != 2)
    throw std::runtime_error("Stand-in control " + path + " failed: " + reply.Error + reply.Body);
  return reply.Body.empty() ? nlohmann::json() : nlohmann::json::parse(reply.Body);
}

nlohmann::json TUiStandIn::Requests() { return Control("GET", "requests"); }
void TUiStandIn::ClearRequests() { Control("DELETE", "requests"); }

TOvixWebClient& TUiStandIn::Client() {
  if (!client_) {
    client_ = std::make_unique<TOvixWebClient>();
    client_->SetURL(WebSite());
    client_->TimeoutMs = 10000;
    if (!client_->Authenticate(kStandInUser, kStandInPassword))
      throw std::runtime_error("The stand-in refused the sample teacher");
  }
  return *client_;
}

int TUiStandIn::AddNotilo(const std::string& naam, int schooljaar) {
  const TJSON row = Client().RESTPost(
      "notilo", TJSON{{"Naam", naam}, {"Schooljaar", schooljaar}, {"LeerlingSort", 0}, {"Rowheight", 20}});
  return row.at("ID").get<int>();
}

nlohmann::json TUiStandIn::AllNotilos() { return Client().RESTGetList("notilo", "", "ShowDeleted=1"); }

void SetStandInCredentials(TEnvironment& config, const TUiStandIn& standIn) {
  config.SetSyncWebSite(standIn.WebSite());
  config.SetSyncUser(kStandInUser);
  config.SetSyncPassword(kStandInPassword);
  config.SetSyncLoginType(ltUser);
}

TClosedPort::TClosedPort() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("Cannot open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd_);
    throw std::runtime_error("Cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

TClosedPort::~TClosedPort() { close(fd_); }

}  // namespace notilo::testing
