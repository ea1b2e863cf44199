#include "tests/integration/rawserver_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern "C" char** environ;

namespace notilo::testing {

namespace {

// Header names are stored through this, so lookups such as "content-length" match whatever case
// the client sent.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

sockaddr_in Address(const std::string& address, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  return addr;
}

// Copies what either side sends to the other until one of them closes.
void Relay(int a, int b) {
  // One buffer serves both directions; each chunk is sent on in full before the next recv.
  char buffer[16384];
  for (;;) {
    pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // Gives up after 10 seconds with neither side readable, so a stalled peer cannot hold a
    // handler thread for ever.
    if (poll(both, 2, 10000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (both[i].revents == 0) continue;
      const ssize_t n = recv(both[i].fd, buffer, sizeof buffer, 0);
      // A side closing (n == 0), failing, or refusing the copy ends the whole relay; the caller
      // closes what it opened.
      if (n <= 0 || !SendAll(both[1 - i].fd, std::string(buffer, static_cast<size_t>(n)))) return;
    }
  }
}

// "host:port" or an absolute URI's authority: the port, 80 when none is named.
int PortOf(const std::string& authority) {
  const size_t colon = authority.rfind(':');
  return colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
}

}  // namespace

bool ReadRawRequest(int sock, TRawRequest& request) {
  std::string head;
  char c = 0;
  // Reads one byte at a time so nothing past the blank line is consumed; the body and any next
  // request stay in the socket.
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    if (recv(sock, &c, 1, 0) != 1) return false;
    head += c;
  }
  request = TRawRequest();
  size_t start = 0;
  // The condition end > start stops at the empty line: for "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the
  // third find returns the position where start already is, so the loop ends before that blank
  // line.
  for (size_t end = head.find("\r\n"); end != std::string::npos && end > start; end = head.find("\r\n", start)) {
    const std::string line = head.substr(start, end - start);
    start = end + 2;
    if (request.Line.empty()) {
      request.Line = line;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Skips the spaces after the colon, so "Host:  a" stores "a"; a header with nothing after the
    // colon stores "".
    const size_t value = line.find_first_not_of(' ', colon + 1);
    // A repeated header keeps only its last value, because the map is keyed by the lower-case
    // name.
    request.Headers[Lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
  }
  const auto length = request.Headers.find("content-length");
  // Without Content-Length the body is taken as empty; std::stoul throws on a value that is not a
  // number.
  size_t left = length == request.Headers.end() ? 0 : std::stoul(length->second);
  while (left > 0) {
    char buffer[4096];
    // Never asks for more than the body still owes, so bytes of a following request are left
    // unread.
    const ssize_t n = recv(sock, buffer, std::min(left, sizeof buffer), 0);
    if (n <= 0) return false;
    request.Body.append(buffer, static_cast<size_t>(n));
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int sock, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of SIGPIPE ending the
    // test process.
    const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int ConnectTo(const std::string& address, int port) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in addr = Address(address, port);
  // Returns the connected descriptor, which the caller owns and must close.
  if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return sock;
  close(sock);
  return -1;
}

TRawServer::TRawServer(THandler handler, const std::string& address) : handler_(std::move(handler)) {
  listening_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a free port; getsockname below reads back which one.
  sockaddr_in addr = Address(address, 0);
  socklen_t length = sizeof addr;
  if (bind(listening_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listening_, 16) != 0 ||
      getsockname(listening_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(listening_);
    throw std::runtime_error("cannot listen on " + address);
  }
  port_ = ntohs(addr.sin_port);
  // Started last, once port_ is known and the socket listens, because Accept runs at once on this
  // object.
  acceptor_ = std::thread([this] { Accept(); });
}

TRawServer::~TRawServer() {
  // Set before the listening socket is shut down, so the acceptor's next loop check sees it and
  // leaves.
  stopping_ = true;
  shutdown(listening_, SHUT_RDWR);
  // Joined before connections_ is read, so no handler thread can be added while the destructor
  // walks the lists.
  acceptor_.join();
  close(listening_);
  {
    std::lock_guard lock(mutex_);
    // Handler threads only shut their socket down and never close it, so each descriptor here is
    // still the same socket; shutdown wakes any handler blocked in recv on it.
    for (const int sock : connections_) shutdown(sock, SHUT_RDWR);
  }
  for (std::thread& thread : threads_) thread.join();
  // Closed only after every handler has joined, so no thread still uses a descriptor when it goes.
  for (const int sock : connections_) close(sock);
}

void TRawServer::Accept() {
  while (!stopping_) {
    pollfd readable{listening_, POLLIN, 0};
    // The 100 ms poll lets the loop check stopping_ at least that often instead of blocking in
    // accept.
    if (poll(&readable, 1, 100) <= 0) continue;
    const int sock = accept(listening_, nullptr, nullptr);
    if (sock < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.push_back(sock);
    // Descriptor and thread are recorded under the mutex because the destructor reads both lists.
    threads_.emplace_back([this, sock] {
      handler_(sock);
      // Shutting down after the handler returns tells the peer the connection is over, even when
      // the handler answered nothing.
      shutdown(sock, SHUT_RDWR);
    });
  }
}

TForwardProxy::TForwardProxy(bool allowConnect, bool silent)
    : allowConnect_(allowConnect), silent_(silent), server_([this](int sock) { Serve(sock); }) {}

void TForwardProxy::Record(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

// Returns a copy taken under the lock, because handler threads may still append.
std::vector<std::string> TForwardProxy::Lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

void TForwardProxy::Serve(int sock) {
  TRawRequest request;
  if (!ReadRawRequest(sock, request)) return;
  Record(request.Line);
  const size_t space = request.Line.find(' ');
  const size_t last = request.Line.rfind(' ');
  const std::string method = request.Line.substr(0, space);
  const std::string target = request.Line.substr(space + 1, last - space - 1);
  if (method == "CONNECT") {
    if (!allowConnect_) {
      SendAll(sock, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const int upstream = ConnectTo("127.0.0.1", PortOf(target));
    if (upstream < 0) return;
    // The tunnel begins only after the 200 line reached the client; from then on bytes flow both
    // ways until either end closes.
    if (SendAll(sock, "HTTP/1.1 200 Connection established\r\n\r\n")) Relay(sock, upstream);
    close(upstream);
    return;
  }
  // "http://host:port/path": the request goes on in origin form, and the
  // connection ends with its reply.
  const size_t hostStart = target.find("://");
  const size_t pathStart = hostStart == std::string::npos ? std::string::npos : target.find('/', hostStart + 3);
  if (pathStart == std::string::npos) {
    SendAll(sock, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const int upstream = ConnectTo("127.0.0.1", PortOf(target.substr(hostStart + 3, pathStart - hostStart - 3)));
  if (upstream < 0) {
    SendAll(sock, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // substr(last) keeps the " HTTP/1.1" tail with its leading blank, giving "GET /x HTTP/1.1\r\n".
  std::string forwarded = method + " " + target.substr(pathStart) + request.Line.substr(last) + "\r\n";
  for (const auto& [name, value] : request.Headers)
    if (name != "connection" && name != "proxy-connection" && name != "proxy-authorization")
      forwarded += name + ": " + value + "\r\n";
  // Forcing Connection: close makes the upstream end its reply by closing, which is what ends the
  // Relay below and the read loop in RelaySilently.
  forwarded += "Connection: close\r\n\r\n" + request.Body;
  if (!silent_) {
    if (SendAll(upstream, forwarded)) Relay(upstream, sock);
    close(upstream);
    return;
  }
  TRawRequest next;
  // Only a second request on the same connection is recorded, so Lines() shows which requests a
  // client dared to send again.
  if (RelaySilently(sock, upstream, forwarded, next)) Record(next.Line);
}

bool RelaySilently(int sock, int upstream, const std::string& forwarded, TRawRequest& next) {
  // The whole reply, then the same without its "Connection" header.
  std::string reply;
  char buffer[16384];
  if (SendAll(upstream, forwarded))
    for (ssize_t n; (n = recv(upstream, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
  close(upstream);
  const size_t headEnd = reply.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  std::string relayed;
  size_t start = 0;
  // Copies header lines up to the blank line, skipping any that start with "connection:" in any
  // case; e.g. "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi" becomes
  // "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi".
  for (size_t end = reply.find("\r\n"); start < headEnd; end = reply.find("\r\n", start)) {
    const std::string line = reply.substr(start, end - start);
    if (Lower(line).rfind("connection:", 0) != 0) relayed += line + "\r\n";
    start = end + 2;
  }
  // Starts at headEnd + 2, so the second CRLF of the blank line and the body follow the last
  // copied header.
  relayed += reply.substr(headEnd + 2);
  // The second request is read and then left unanswered; once the handler returns, TRawServer
  // shuts the socket down.
  return SendAll(sock, relayed) && ReadRawRequest(sock, next);
}

TSilentFront::TSilentFront(int upstreamPort)
    : upstreamPort_(upstreamPort), server_([this](int sock) {
        TRawRequest request;
        if (!ReadRawRequest(sock, request)) return;
        const int upstream = ConnectTo("127.0.0.1", upstreamPort_);
        if (upstream < 0) return;
        // The request line goes on unchanged, since the client already sends origin form to this
        // front.
        std::string forwarded = request.Line + "\r\n";
        for (const auto& [name, value] : request.Headers)
          if (name != "connection") forwarded += name + ": " + value + "\r\n";
        forwarded += "Connection: close\r\n\r\n" + request.Body;
        TRawRequest next;
        if (RelaySilently(sock, upstream, forwarded, next)) {
          std::lock_guard lock(mutex_);
          ++closedSilently_;
        }
      }) {}

int TSilentFront::ClosedSilently() {
  std::lock_guard lock(mutex_);
  return closedSilently_;
}

int ClosedPort() {
  // Binding to port 0 makes the system pick a free port; listen is never called and the socket is
  // closed, so nothing accepts there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Address("127.0.0.1", 0);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

bool Listens(int port) {
  const int fd = ConnectTo("127.0.0.1", port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// args is taken by value so data() yields writable char pointers that outlive the spawn.
int RunProgram(std::vector<std::string> args, pid_t* background, const std::string& folder) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program's output goes to /dev/null so it does not mix with the test's output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A non-empty folder becomes the child's working directory.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // posix_spawnp searches PATH, so "openssl" needs no full path; a missing program makes rc
  // nonzero and the result -1.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TTLSServer::~TTLSServer() {
  // pid_ stays -1 unless Start launched the server, so an unstarted object signals nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

bool TTLSServer::Start() {
  if (RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir_.File("key.pem"), "-out",
                  Certificate(), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1,DNS:school.test"}) != 0)
    return false;
  // A port free at this moment; s_server is then told to accept on it.
  port_ = ClosedPort();
  // The working directory is the temp folder because -WWW serves files relative to it.
  if (RunProgram({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", Certificate(),
                  "-key", dir_.File("key.pem"), "-alpn", "h2,http/1.1", "-WWW", "-quiet"},
                 &pid_, dir_.Path()) != 0)
    return false;
  // Waits up to 100 × 50 ms, about five seconds, for the server to accept connections.
  for (int i = 0; i < 100 && !Listens(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return true;
}

TScopedEnvironment::TScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name);
    // Records whether the variable existed, so the destructor can unset one that was absent
    // instead of setting it empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
}

TScopedEnvironment::~TScopedEnvironment() {
  // Restores in reverse, so a name listed twice ends with its value from before the object: for
  // {{"A","1"},{"A","2"}} "1" is put back first, then the original.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

}  // namespace notilo::testing
