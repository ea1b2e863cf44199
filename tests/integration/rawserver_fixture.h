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
// ports other than 443.
class TForwardProxy {
public:
  explicit TForwardProxy(bool allowConnect);
  int Port() const { return server_.Port(); }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(Port()); }
  // The request lines that reached it, in order.
  std::vector<std::string> Lines();

private:
  void Serve(int sock);
  bool allowConnect_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  TRawServer server_;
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
