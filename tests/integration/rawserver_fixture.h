#pragma once
// Small servers of a test's own on a loopback address: a listening socket whose
// connections are each served on a thread of their own by the test's handler;
// stopped, connections and all, with the object. Also a forward proxy built on it.
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "tests/integration/schoolserver_fixture.h"

namespace notilo::testing {

// One request as it came: the request line, the headers by lower-case name and the body.
struct TRawRequest {
  std::string Line;
  std::map<std::string, std::string> Headers;
  std::string Body;
};

// Reads the next request of a connection; false when it closed first.
bool ReadRawRequest(int sock, TRawRequest& request);
bool SendAll(int sock, const std::string& bytes);
// A connection to the address and port; -1 when none is made.
int ConnectTo(const std::string& address, int port);

class TRawServer {
public:
  using THandler = std::function<void(int sock)>;
  explicit TRawServer(THandler handler, const std::string& address = "127.0.0.1");
  ~TRawServer();
  TRawServer(const TRawServer&) = delete;
  TRawServer& operator=(const TRawServer&) = delete;
  int Port() const { return port_; }

private:
  void Accept();
  THandler handler_;
  int listening_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A forward proxy on 127.0.0.1 that forwards every request, whatever host it
// names, to that port on 127.0.0.1: absolute-URI requests one per connection,
// and CONNECT tunnels unless it refuses them (403), as many proxies do for
// ports other than 443. A silent one relays each reply without its
// "Connection" header and keeps the connection open until the next request
// arrives, which it takes and closes without a word, as some proxies do.
class TForwardProxy {
public:
  explicit TForwardProxy(bool allowConnect, bool silent = false);
  int Port() const { return server_.Port(); }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(Port()); }
  // The request lines that reached it, in order.
  std::vector<std::string> Lines();

private:
  void Serve(int sock);
  void Record(const std::string& line);
  bool allowConnect_;
  bool silent_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  TRawServer server_;
};

// Sends the forwarded request over the upstream connection (closed after)
// and relays the whole reply without its "Connection" header; then takes the
// connection's next request into `next` and answers nothing. False when no
// reply came or no next request did.
bool RelaySilently(int sock, int upstream, const std::string& forwarded, TRawRequest& next);

// A front on 127.0.0.1 for a server on the upstream port that closes each
// connection after one reply without saying so: the connection looks alive
// until its next request, which it takes and drops.
class TSilentFront {
public:
  explicit TSilentFront(int upstreamPort);
  std::string WebSite() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }
  // Connections whose second request was taken and dropped.
  int ClosedSilently();

private:
  int upstreamPort_;
  std::mutex mutex_;
  int closedSilently_ = 0;
  TRawServer server_;
};

// A loopback port on which nothing listens.
int ClosedPort();
// Whether something listens on the loopback port.
bool Listens(int port);
// Runs a program to its end; its exit status, or -1 when it cannot start.
// With `background` it is left running and its process given there.
int RunProgram(std::vector<std::string> args, pid_t* background = nullptr, const std::string& folder = "");

// `openssl s_server` on a loopback port with a certificate of its own for
// 127.0.0.1 and the name school.test, serving the files of its folder over HTTP/1.0; stopped with the
// object. It offers HTTP/2 first, as many services do.
class TTLSServer {
public:
  TTLSServer() = default;
  ~TTLSServer();
  TTLSServer(const TTLSServer&) = delete;
  TTLSServer& operator=(const TTLSServer&) = delete;
  // False when there is no openssl program to make the certificate and serve.
  bool Start();
  std::string Certificate() const { return dir_.File("cert.pem"); }
  std::string URL(const std::string& file, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + "/" + file;
  }
  const TTempDir& Dir() const { return dir_; }

private:
  TTempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Sets (or, with nullptr, unsets) environment variables for the object's life.
class TScopedEnvironment {
public:
  TScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values);
  ~TScopedEnvironment();

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace notilo::testing
