#include "tools/schoolserver/bufferedserver.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace notilo::schoolserver {

namespace {

// The numeric address and port of a socket's own (peer = false) or far end.
void SocketAddress(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                      : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) return;
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host.data(), host.size(), service.data(),
                  service.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host.data();
  port = std::atoi(service.data());
}

timeval Timeval(time_t sec, time_t usec) {
  timeval value{};
  value.tv_sec = sec;
  value.tv_usec = static_cast<suseconds_t>(usec);
  return value;
}

// One client connection: what was received and not yet read, and the reply
// being written, sent as a whole by Flush. Reads and sends block for at most
// the server's read and write time-outs.
class TConnection final : public httplib::Stream {
public:
  TConnection(socket_t sock, timeval readTimeout, timeval writeTimeout)
      : sock_(sock), readTimeoutMs_(static_cast<int>(readTimeout.tv_sec * 1000 + readTimeout.tv_usec / 1000)) {
    setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &readTimeout, sizeof readTimeout);
    setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &writeTimeout, sizeof writeTimeout);
    SocketAddress(sock_, true, remoteIP_, remotePort_);
    SocketAddress(sock_, false, localIP_, localPort_);
  }

  bool is_readable() const override { return start_ < end_ || WaitReadable(readTimeoutMs_); }
  // Writes only fill the buffer.
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    // The request line and headers are read a byte at a time.
    if (size == 1 && start_ < end_) {
      *ptr = input_[start_++];
      return 1;
    }
    if (start_ == end_) {
      // The client may wait for what was written so far (a "100 Continue").
      if (!Flush()) return -1;
      const ssize_t received = Receive();
      if (received <= 0) return received;
    }
    const size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, input_.data() + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    output_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIP_;
    port = remotePort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIP_;
    port = localPort_;
  }
  socket_t socket() const override { return sock_; }

  // Sends what was written; false when the connection is gone.
  bool Flush() {
    size_t sent = 0;
    while (sent < output_.size()) {
      const ssize_t n = send(sock_, output_.data() + sent, output_.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    output_.clear();
    return true;
  }

  // True when a request has (begun to) come in within `seconds`. Waits in short
  // steps so that a stopped server lets go of its connections in any case.
  bool WaitForRequest(time_t seconds, const std::atomic<socket_t>& listening) const {
    if (start_ < end_) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (listening != INVALID_SOCKET) {
      if (WaitReadable(100)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
  }

private:
  // Readable, closed by the peer or failed: the next read tells which.
  bool WaitReadable(int milliseconds) const {
    pollfd request{sock_, POLLIN, 0};
    const int rc = poll(&request, 1, milliseconds);
    return rc > 0 || (rc < 0 && errno != EINTR);
  }

  ssize_t Receive() {
    ssize_t n = 0;
    do {
      n = recv(sock_, input_.data(), input_.size(), 0);
    } while (n < 0 && errno == EINTR);
    start_ = 0;
    end_ = n > 0 ? static_cast<size_t>(n) : 0;
    return n < 0 ? -1 : n;
  }

  socket_t sock_;
  int readTimeoutMs_;
  std::string remoteIP_, localIP_;
  int remotePort_ = -1, localPort_ = -1;
  std::array<char, 16384> input_{};
  size_t start_ = 0, end_ = 0;
  std::string output_;
};

}  // namespace

bool TBufferedServer::process_and_close_socket(socket_t sock) {
  bool ok = false;
  {
    TConnection connection(sock, Timeval(read_timeout_sec_, read_timeout_usec_),
                           Timeval(write_timeout_sec_, write_timeout_usec_));
    for (size_t left = keep_alive_max_count_; left > 0 && connection.WaitForRequest(keep_alive_timeout_sec_, svr_sock_);
         --left) {
      bool closed = false;
      ok = process_request(connection, left == 1, closed, nullptr);
      // A refusal written before the request turned out unreadable still goes out.
      ok = connection.Flush() && ok;
      if (!ok || closed) break;
    }
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

}  // namespace notilo::schoolserver
