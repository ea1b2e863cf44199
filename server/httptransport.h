#pragma once
// HTTP/1.1 requests over one kept-alive connection. libcurl makes the
// connection (name lookup, proxy tunnel, TLS with its certificate checks, the
// connect time-out); the request is written and its reply read here, so that
// an exchange on an open connection costs one send and a receive or two.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notilo {

// One HTTP request as the client sends it.
struct THTTPRequest {
  std::string Method = "GET";
  std::string URL;
  std::string Body;
  std::vector<std::string> Headers;  // "Name: value"; "Name:" sends nothing
  std::string Cookie;                // name=value, empty for none
  bool BasicAuth = false;
  std::string UserName;
  std::string Password;
};

// What came back: Completed is false when no whole reply with a status arrived
// (no connection, time-out, broken transfer, failed certificate check).
struct THTTPReply {
  bool Completed = false;
  int Status = 0;
  std::string Reason;
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Cookies;
  std::string Error;  // the transport's own text when not completed
};

// The value of the "Authorization" header of HTTP basic authentication.
std::string BasicAuthorization(const std::string& user, const std::string& password);

// Characters that may not appear in a URL as they stand, percent-encoded;
// everything else (also "%", "&", "=") is left as the caller wrote it.
std::string EncodeUnsafe(const std::string& url);

// Where a URL's request goes: the connection's origin ("scheme://host:port/"),
// the Host header and the request target (path and query, no fragment).
struct THTTPTarget {
  std::string Origin;
  std::string Host;
  std::string Path;
  bool TLS = false;
};
// A URL without a scheme is taken as http, as libcurl does.
THTTPTarget SplitURL(const std::string& url);

// The bytes of a request: request line, headers and body. `authorization` is
// the whole "Authorization: ..." line, empty for none.
void WriteHTTPRequest(const THTTPRequest& request, const THTTPTarget& target, const std::string& authorization,
                      std::string& out);

// Reads one reply from the bytes of a connection as they arrive: the status
// line (interim 1xx replies are passed by), the reason phrase, the Set-Cookie
// headers and the body, whether it comes with a length, in chunks or up to
// the close of the connection.
class THTTPReplyReader {
public:
  enum TState { rsMore, rsDone, rsFailed };
  explicit THTTPReplyReader(THTTPReply& reply) : reply_(reply) {}
  TState Take(const char* data, size_t size);
  // The connection closed: done when that is how the body ends.
  TState Closed();
  // Bytes of the reply taken so far.
  size_t Received() const { return received_; }
  // The connection may carry the next request: the reply said so and nothing followed it.
  bool KeepsConnection() const { return phase_ == pDone && keep_ && !surplus_; }
  const std::string& Error() const { return error_; }

private:
  enum TPhase { pHead, pLength, pChunkSize, pChunkData, pChunkEnd, pTrailer, pUntilClose, pDone, pFailed };
  TState Parse();
  bool ReadHead(size_t end);
  // The next whole line from pos_, without its line end; false while it has not all come.
  bool NextLine(std::string_view& line);
  TState Fail(std::string error);

  THTTPReply& reply_;
  TPhase phase_ = pHead;
  std::string buffer_;  // bytes not yet read, from pos_
  size_t pos_ = 0;
  size_t scanned_ = 0;  // where the search for the end of the head goes on
  size_t remaining_ = 0;
  size_t received_ = 0;
  bool keep_ = true;
  bool surplus_ = false;
  std::string error_;
};

// One connection, made when a request needs it and kept while replies allow.
class THTTPTransport {
public:
  THTTPTransport();
  ~THTTPTransport();
  THTTPTransport(const THTTPTransport&) = delete;
  THTTPTransport& operator=(const THTTPTransport&) = delete;

  // Sends the request and reads its reply. A request that met a kept-alive
  // connection closed before a byte of reply came goes once more on a fresh
  // connection, except a POST: the service may have applied it already.
  // `timeoutMs` bounds the whole exchange, connecting included; 0 is no bound.
  THTTPReply Perform(const THTTPRequest& request, long connectTimeoutMs, long timeoutMs, bool keepAlive);
  void Close();

  // A file of certificates trusted in place of the system's; empty for the
  // system's own. Only tests, with a certificate of their own, set it.
  std::string CertificateAuthorities;

private:
  // Done, and whether the connection may carry the next request; or failed
  // before any byte of the reply came; or failed later.
  enum TExchange { xDoneKeep, xDoneClose, xNothing, xFailed };
  using TClock = std::chrono::steady_clock;
  // The bound of one request: it started at Start and may last until End unless unbounded.
  struct TDeadline {
    TClock::time_point Start, End;
    bool Bounded;
    // Milliseconds left, at least 1 while any is; -1 when unbounded.
    long Left() const;
  };
  bool Connect(const THTTPTarget& target, long connectTimeoutMs, const TDeadline& deadline, THTTPReply& reply);
  // False when the service closed the connection while it stood idle.
  bool StillOpen();
  TExchange Exchange(const TDeadline& deadline, THTTPReply& reply);
  // Waits until the connection can be read (or written); false at the deadline.
  bool Wait(bool write, const TDeadline& deadline);
  const std::string& Authorization(const THTTPRequest& request);

  struct TCurl;
  std::unique_ptr<TCurl> curl_;
  std::string origin_;
  bool tls_ = false;
  int exchanges_ = 0;  // replies read on the open connection
  std::string text_;   // the request's bytes, kept for the next request
  std::vector<char> in_;
  std::string user_, password_, authorization_;
};

}  // namespace notilo
