/*
 * Sends HTTP/1.1 requests over a connection that libcurl only opens, plain or TLS and through any
 * tunnelling proxy. The request text is built here, sent with curl_easy_send, and parsed as it
 * arrives by THTTPReplyReader. Perform splits and encodes the URL, adds a cached Basic
 * authorization and reuses the open connection while the origin stays the same. A GET is retried
 * once when a reused connection closed without replying. The reader is a state machine over a
 * buffer: the head, then a body by length, by chunks or until close, ending done or failed.
 */
#include "server/httptransport.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <limits>
#include <mutex>

#include "base/format.h"
#include "base/textutil.h"

namespace notilo {

namespace {

// curl_global_init runs once per process, before the first handle; call_once also covers
// transports created on several threads.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Headers of a reply are a few hundred bytes; a head that never ends is no reply.
constexpr size_t kMaxHead = 256 * 1024;
// This size sets both the receive buffer of Exchange and libcurl's own buffer.
constexpr size_t kReadSize = 64 * 1024;

// Empty text counts as blank, so a header written as "Name:" is treated as having no value.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Removes only spaces and tabs, the whitespace allowed around header values.
std::string_view TrimView(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the comma-separated list holds the token, ignoring case.
bool HasToken(std::string_view list, std::string_view token) {
  // For example, "Keep-Alive, Upgrade" holds "keep-alive"; a text with no comma is tested as a
  // single token.
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (SameText(TrimView(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The last coding of a Transfer-Encoding list.
bool LastTokenIs(std::string_view list, std::string_view token) {
  // For example, "gzip, chunked" ends in chunked but "chunked, gzip" does not; the reader then
  // reads the second body until close.
  const size_t comma = list.rfind(',');
  return SameText(TrimView(comma == std::string_view::npos ? list : list.substr(comma + 1)), token);
}

// The whole text as a number of the base; false for anything else, also a sign.
bool ReadNumber(std::string_view text, int base, size_t& out) {
  // from_chars into an unsigned type rejects '-' and '+', and also fails on empty text and on
  // overflow. For example, "1a" in base 16 gives 26, while in base 10 it fails because of the
  // trailing letter.
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out, base);
  return error == std::errc() && stop == end;
}

}  // namespace

// Percent-escapes the bytes a request line cannot carry and leaves every other byte as it is. '%'
// is not escaped, so escapes already in the URL pass through. For example, "a b" becomes "a%20b".
std::string EncodeUnsafe(const std::string& url) {
  static const auto unsafe = [] {
    std::array<bool, 256> table{};
    // Marks control bytes, space, DEL and every byte from 0x80 up as unsafe, and then the listed
    // punctuation.
    for (int c = 0; c < 256; ++c) table[c] = c < 0x21 || c >= 0x7F;
    for (const unsigned char c : std::string_view(" \"<>\\^`{|}")) table[c] = true;
    return table;
  }();
  // Two uppercase hex digits per byte, the high nibble first.
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  // The safe characters between two unsafe ones go in one piece.
  const char* run = url.data();
  const char* const end = run + url.size();
  for (const char* p = run; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!unsafe[c]) continue;
    out.append(run, p);
    run = p + 1;
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  out.append(run, end);
  return out;
}

// Builds the Basic scheme's value: "user:password" in base64, four output digits for each three
// input bytes. For example, a 4-byte input gives 8 digits, the last two of them "=".
std::string BasicAuthorization(const std::string& user, const std::string& password) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = user + ":" + password;
  std::string out = "Basic ";
  for (size_t i = 0; i < in.size(); i += 3) {
    // Positions past the end read as 0, so the last group is filled with zero bits.
    const auto at = [&](size_t k) { return k < in.size() ? static_cast<uint32_t>(static_cast<unsigned char>(in[k])) : 0u; };
    const uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    // A group with one real byte gets "==", and a group with two gets "=".
    out += i + 1 < in.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < in.size() ? digits[n & 63] : '=';
  }
  return out;
}

// Splits a URL into what the request needs: whether TLS is used, the origin used for connecting
// and for telling connections apart, the Host header, and the path with its query. With no
// recognised scheme, the scheme is http and the whole start of the text is the authority.
THTTPTarget SplitURL(const std::string& url) {
  THTTPTarget target;
  std::string scheme = "http";
  size_t start = 0;
  const size_t separator = url.find("://");
  // A scheme must be non-empty and made only of letters, digits, '+', '-' and '.'. Otherwise the
  // "://" is not taken as one.
  if (separator != std::string::npos && separator > 0 &&
      std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(separator), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      })) {
    scheme = LowerCase(url.substr(0, separator));
    start = separator + 3;
  }
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::string authority = url.substr(start, end - start);
  // User information before the last '@' is left out of Host but kept in Origin.
  const size_t at = authority.rfind('@');
  std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  // The Host header leaves out the scheme's own port, as libcurl writes it.
  const size_t bracket = host.rfind(']');
  const size_t colon = host.rfind(':');
  // A colon counts as the port separator only after any closing bracket, so "[::1]" keeps its
  // colons and "[::1]:8080" yields port 8080.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string port = host.substr(colon + 1);
    // For example, "h:443" under https gives Host "h", while "h:8443" stays; an empty port after
    // the colon is also removed.
    if (port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
      host.resize(colon);
  }
  target.TLS = scheme == "https";
  // The origin keeps the authority exactly as written, port and user included, so a change in
  // either opens a new connection.
  target.Origin = scheme + "://" + authority + "/";
  target.Host = std::move(host);
  const size_t fragment = std::min(url.find('#', end), url.size());
  if (end == url.size() || url[end] != '/') target.Path += '/';
  target.Path.append(url, end, fragment - end);
  return target;
}

// Writes the whole request into `out`: the request line and Host, then the authorization, Accept
// and Cookie lines, the caller's headers, the length and type when there is a body, the empty line
// and the body.
void WriteHTTPRequest(const THTTPRequest& request, const THTTPTarget& target, const std::string& authorization,
                      std::string& out) {
  // A header the caller gives, even without a value, takes the place of the default one.
  bool accept = false, contentType = false;
  for (const std::string& header : request.Headers) {
    const std::string_view name = std::string_view(header).substr(0, header.find(':'));
    accept = accept || SameText(name, "Accept");
    contentType = contentType || SameText(name, "Content-Type");
  }
  // A POST always has a body section, with "Content-Length: 0" when it is empty. A GET never has
  // one. Any other method has one only when its body is not empty.
  const bool post = request.Method == "POST";
  const bool body = post || (request.Method != "GET" && !request.Body.empty());
  out.clear();
  out.append(request.Method).append(" ").append(target.Path).append(" HTTP/1.1\r\nHost: ").append(target.Host);
  out += "\r\n";
  if (!authorization.empty()) out.append(authorization).append("\r\n");
  if (!accept) out += "Accept: */*\r\n";
  if (!request.Cookie.empty()) out.append("Cookie: ").append(request.Cookie).append("\r\n");
  for (const std::string& header : request.Headers) {
    const size_t colon = header.find(':');
    // A header with a blank value is not sent; it only holds back the default of that name.
    if (colon != std::string::npos && IsBlank(std::string_view(header).substr(colon + 1))) continue;
    out.append(header).append("\r\n");
  }
  if (body) {
    out.append("Content-Length: ").append(std::to_string(request.Body.size())).append("\r\n");
    if (!contentType) out += "Content-Type: application/x-www-form-urlencoded\r\n";
  }
  out += "\r\n";
  if (body) out += request.Body;
}

// ---------------------------------------------------------------- reply reader

THTTPReplyReader::TState THTTPReplyReader::Fail(std::string error) {
  // Once failed, the reader stays failed, and later Take and Closed calls report rsFailed.
  phase_ = pFailed;
  error_ = std::move(error);
  return rsFailed;
}

THTTPReplyReader::TState THTTPReplyReader::Take(const char* data, size_t size) {
  // Counts every byte, including those after a failure or after the end, so a caller can tell
  // "nothing arrived" from a partial reply.
  received_ += size;
  if (phase_ == pFailed) return rsFailed;
  // Bytes after a complete reply are not parsed; they only mark it as having surplus.
  if (phase_ == pDone) {
    surplus_ = surplus_ || size > 0;
    return rsDone;
  }
  // Most of a long body comes here: straight into the reply.
  if (pos_ == buffer_.size() && (phase_ == pLength || phase_ == pUntilClose)) {
    // This fast path runs only when the buffer has been fully used. For example, with 10 bytes
    // remaining and 15 arriving, 10 go into the body, the reply is done, and the 5 extra bytes
    // mark surplus.
    const size_t n = phase_ == pLength ? std::min(remaining_, size) : size;
    reply_.Body.append(data, n);
    if (phase_ == pUntilClose) return rsMore;
    remaining_ -= n;
    if (remaining_ > 0) return rsMore;
    phase_ = pDone;
    surplus_ = size > n;
    return rsDone;
  }
  buffer_.append(data, size);
  return Parse();
}

// The peer's end of stream. Only a body that runs until close ends normally here; every other
// unfinished phase fails with a message.
THTTPReplyReader::TState THTTPReplyReader::Closed() {
  switch (phase_) {
    case pUntilClose:
      phase_ = pDone;
      keep_ = false;
      return rsDone;
    case pDone: return rsDone;
    case pFailed: return rsFailed;
    case pHead:
      // No byte at all reads as an empty reply; some bytes read as a head cut short.
      return Fail(received_ == 0 ? "Empty reply from server" : "The connection closed before the reply's headers ended");
    case pLength: return Fail(Format("transfer closed with %zu bytes remaining to read", remaining_));
    default: return Fail("transfer closed with outstanding read data remaining");
  }
}

// Returns one line without its LF and optional CR. Without a complete line it returns false and
// pos_ stays where it was.
bool THTTPReplyReader::NextLine(std::string_view& line) {
  const size_t newline = buffer_.find('\n', pos_);
  if (newline == std::string::npos) return false;
  line = std::string_view(buffer_).substr(pos_, newline - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = newline + 1;
  return true;
}

// Parses the status line and the headers in [pos_, end) and chooses how the body is read. It
// returns false after calling Fail.
bool THTTPReplyReader::ReadHead(size_t end) {
  std::string_view head = std::string_view(buffer_).substr(pos_, end - pos_);
  pos_ = scanned_ = end;
  const auto nextLine = [&head] {
    const size_t newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    head.remove_prefix(newline == std::string_view::npos ? head.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  // "HTTP/1.x SSS reason"
  const std::string_view status = nextLine();
  // Accepts "HTTP/1.d" followed by a space and three digits, then nothing or a space and a reason.
  // For example, "HTTP/1.1 200 OK" gives 200 and "OK", and "HTTP/1.1 200" gives an empty reason.
  if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(status[7])) ||
      status[8] != ' ' || !std::all_of(status.begin() + 9, status.begin() + 12, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }) || (status.size() > 12 && status[12] != ' ')) {
    Fail("Invalid status line in the reply");
    return false;
  }
  const int code = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
  reply_.Reason = std::string(status.size() > 13 ? status.substr(13) : std::string_view());
  reply_.Cookies.clear();
  // HTTP/1.0 starts as close and 1.1 as keep-alive; a Connection header may then change it.
  keep_ = status[7] != '0';
  bool chunked = false, encoded = false, hasLength = false;
  size_t length = 0;
  while (!head.empty()) {
    const std::string_view line = nextLine();
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimView(line.substr(colon + 1));
    if (SameText(name, "Content-Length")) {
      size_t number = 0;
      // A repeated Content-Length must repeat the same number; differing values fail the reply.
      if (!ReadNumber(value, 10, number) || (hasLength && number != length)) {
        Fail("Invalid Content-Length in the reply");
        return false;
      }
      hasLength = true;
      length = number;
    } else if (SameText(name, "Transfer-Encoding")) {
      encoded = true;
      // Any Transfer-Encoding makes Content-Length ignored. Without chunked as the last coding,
      // the body is read until close.
      chunked = LastTokenIs(value, "chunked");
    } else if (SameText(name, "Connection")) {
      if (HasToken(value, "close")) keep_ = false;
      else if (HasToken(value, "keep-alive")) keep_ = true;
    } else if (SameText(name, "Set-Cookie")) {
      // Only the name=value before the first ';' is kept, trimmed. The cookies are cleared for
      // each head, interim heads included.
      const std::string_view cookie = value.substr(0, value.find(';'));
      const size_t eq = cookie.find('=');
      if (eq != std::string_view::npos && eq > 0)
        reply_.Cookies.emplace_back(Trim(cookie.substr(0, eq)), Trim(cookie.substr(eq + 1)));
    }
  }
  // For a 1xx reply the phase stays pHead, so Parse goes on to read the real head that follows
  // from pos_.
  if (code / 100 == 1) {
    // An interim reply: the real one follows on the same connection.
    if (code == 101) {
      Fail("The reply switches protocols");
      return false;
    }
    return true;
  }
  reply_.Status = code;
  // 204 and 304 carry no body whatever their headers say.
  if (code == 204 || code == 304) {
    phase_ = pDone;
  } else if (chunked) {
    phase_ = pChunkSize;
  } else if (hasLength && !encoded) {
    remaining_ = length;
    // A Content-Length of 0 finishes the reply right after its head.
    phase_ = length > 0 ? pLength : pDone;
  } else {
    // No length: the body is what comes until the connection closes.
    phase_ = pUntilClose;
    keep_ = false;
  }
  return true;
}

THTTPReplyReader::TState THTTPReplyReader::Parse() {
  for (;;) {
    switch (phase_) {
      case pHead: {
        // The head ends with an empty line; CR before LF is optional.
        size_t end = std::string::npos;
        // The search resumes where the last one stopped, so bytes already scanned are not searched
        // again as the head arrives in pieces.
        for (size_t from = std::max(pos_, scanned_);;) {
          const size_t newline = buffer_.find('\n', from);
          // A newline at the very end of the buffer cannot be judged yet, so scanned_ stays on it
          // and it is checked again once more bytes arrive.
          if (newline == std::string::npos || newline + 1 >= buffer_.size()) {
            scanned_ = newline == std::string::npos ? buffer_.size() : newline;
            break;
          }
          if (buffer_[newline + 1] == '\n') {
            end = newline + 2;
            break;
          }
          if (buffer_[newline + 1] == '\r') {
            // "\n\r" at the end of the buffer must likewise wait for the next byte.
            if (newline + 2 >= buffer_.size()) {
              scanned_ = newline;
              break;
            }
            if (buffer_[newline + 2] == '\n') {
              end = newline + 3;
              break;
            }
          }
          from = newline + 1;
        }
        if (end == std::string::npos) {
          // Fails once more than kMaxHead bytes have arrived without an end to the head.
          if (buffer_.size() - pos_ > kMaxHead) return Fail("The reply's headers are too long");
          return rsMore;
        }
        if (!ReadHead(end)) return rsFailed;
        break;
      }
      case pLength:
      case pChunkData: {
        // When the buffer is used up it is cleared, so a long body never accumulates in it.
        const size_t n = std::min(remaining_, buffer_.size() - pos_);
        reply_.Body.append(buffer_, pos_, n);
        pos_ += n;
        remaining_ -= n;
        if (remaining_ > 0) {
          buffer_.clear();
          pos_ = scanned_ = 0;
          return rsMore;
        }
        // Chunk data must be followed by an empty line before the next size.
        phase_ = phase_ == pLength ? pDone : pChunkEnd;
        break;
      }
      case pChunkSize:
      case pChunkEnd:
      case pTrailer: {
        std::string_view line;
        if (!NextLine(line)) {
          if (buffer_.size() - pos_ > kMaxHead) return Fail("Invalid chunk in the reply");
          return rsMore;
        }
        if (phase_ == pChunkEnd) {
          if (!line.empty()) return Fail("Invalid chunk in the reply");
          phase_ = pChunkSize;
        } else if (phase_ == pTrailer) {
          if (line.empty()) phase_ = pDone;
        } else if (!ReadNumber(line.substr(0, line.find_first_of("; \t")), 16, remaining_)) {
          return Fail("Invalid chunk size in the reply");
        } else {
          // A size of 0 ends the data; trailer lines are then skipped up to the empty line.
          phase_ = remaining_ == 0 ? pTrailer : pChunkData;
        }
        break;
      }
      case pUntilClose:
        reply_.Body.append(buffer_, pos_, std::string::npos);
        buffer_.clear();
        pos_ = scanned_ = 0;
        return rsMore;
      case pDone:
        // Bytes left after the end of the reply mark it as having surplus.
        surplus_ = pos_ < buffer_.size();
        buffer_.clear();
        pos_ = scanned_ = 0;
        return rsDone;
      case pFailed: return rsFailed;
    }
  }
}

// ---------------------------------------------------------------- transport

struct THTTPTransport::TCurl {
  // The handle of a connect-only transfer and the socket it opened; Error is the buffer libcurl
  // writes its detailed message into.
  CURL* Handle = nullptr;
  curl_socket_t Socket = CURL_SOCKET_BAD;
  char Error[CURL_ERROR_SIZE] = "";

  ~TCurl() { Close(); }
  void Close() {
    if (Handle) curl_easy_cleanup(Handle);
    Handle = nullptr;
    Socket = CURL_SOCKET_BAD;
  }
  // Uses libcurl's detailed message when there is one, and otherwise the generic text for the
  // code.
  std::string ErrorText(CURLcode code) const { return Error[0] ? Error : curl_easy_strerror(code); }
};

THTTPTransport::THTTPTransport() : curl_(std::make_unique<TCurl>()) { GlobalInit(); }

THTTPTransport::~THTTPTransport() = default;

void THTTPTransport::Close() {
  curl_->Close();
  origin_.clear();
  exchanges_ = 0;
}

// The header is rebuilt only when the user or password differs from the cached one.
const std::string& THTTPTransport::Authorization(const THTTPRequest& request) {
  if (authorization_.empty() || request.UserName != user_ || request.Password != password_) {
    user_ = request.UserName;
    password_ = request.Password;
    authorization_ = "Authorization: " + BasicAuthorization(user_, password_);
  }
  return authorization_;
}

// Returns -1 when there is no bound and 0 once the time is up. Otherwise it gives the milliseconds
// rounded up, capped at the largest int so that poll can take it.
long THTTPTransport::TDeadline::Left() const {
  if (!Bounded) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(End - TClock::now()).count();
  // Rounding up keeps a deadline that is 0.3 ms away from reading as already expired.
  return left > 0 ? static_cast<long>(std::min<long long>(left, std::numeric_limits<int>::max())) : 0;
}

// Opens a new connection to the target's origin, discarding any old one. With CONNECT_ONLY,
// curl_easy_perform stops once the connection and any TLS handshake are done, leaving the socket
// for curl_easy_send and curl_easy_recv. It returns false with reply.Error set on failure.
bool THTTPTransport::Connect(const THTTPTarget& target, long connectTimeoutMs, const TDeadline& deadline,
                             THTTPReply& reply) {
  Close();
  CURL* h = curl_->Handle = curl_easy_init();
  if (!h) {
    reply.Error = "Cannot create an HTTP client";
    return false;
  }
  curl_->Error[0] = '\0';
  curl_easy_setopt(h, CURLOPT_URL, target.Origin.c_str());
  // Only the origin is given to libcurl; the path goes into the request text written here.
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  // The requests are HTTP/1.1: TLS must not agree on another protocol.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The system's proxy settings apply, but never to this machine itself. The
  // requests are written for the service itself, so a proxy must tunnel them.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!CertificateAuthorities.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, CertificateAuthorities.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl_->Error);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  // 0 is no bound to libcurl; a request out of time gets a moment to say so.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, deadline.Bounded ? std::max(deadline.Left(), 1L) : 0L);
  // A list reply is read in a few large pieces rather than many small ones.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kReadSize));
  // The timeout is at least 1 ms when bounded, because 0 would mean no bound to libcurl.
  const CURLcode rc = curl_easy_perform(h);
  curl_socket_t socket = CURL_SOCKET_BAD;
  // The socket is read only after a successful connect; a missing socket is reported as a failure
  // to connect.
  if (rc == CURLE_OK) curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &socket);
  if (rc != CURLE_OK || socket == CURL_SOCKET_BAD) {
    reply.Error = curl_->ErrorText(rc == CURLE_OK ? CURLE_COULDNT_CONNECT : rc);
    Close();
    return false;
  }
  curl_->Socket = socket;
  origin_ = target.Origin;
  tls_ = target.TLS;
  return true;
}

// Polls without waiting. No event means the connection is idle and open. A readable socket is
// probed with one receive, and only CURLE_AGAIN, meaning a TLS record without data for us, counts
// as still open.
bool THTTPTransport::StillOpen() {
  pollfd ready{curl_->Socket, POLLIN, 0};
  const int n = poll(&ready, 1, 0);
  // A read that returns a byte or an end of stream counts as closed as well.
  if (n == 0) return true;
  if (n < 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  // Something to read on an idle connection: its close, or under TLS a record
  // that holds nothing for us (a session ticket).
  char byte = 0;
  size_t got = 0;
  return curl_easy_recv(curl_->Handle, &byte, 1, &got) == CURLE_AGAIN;
}

// Waits until the socket can be written or read. It returns false only when the deadline passes
// and retries when a signal interrupts.
bool THTTPTransport::Wait(bool write, const TDeadline& deadline) {
  for (;;) {
    const long wait = deadline.Left();
    // An expired deadline gives 0 and fails at once; -1 makes poll wait without a bound.
    if (wait == 0) return false;
    pollfd ready{curl_->Socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    const int n = poll(&ready, 1, static_cast<int>(wait));
    if (n > 0) return true;
    if (n == 0) return false;
    // Other poll errors return true, so the following send or receive reports the cause.
    if (errno != EINTR) return true;  // the read or write that follows says what is wrong
  }
}

// Sends the request text and reads the reply until the reader finishes. xNothing means no byte of
// the reply arrived, and xFailed means a partial or bad reply. xDoneKeep and xDoneClose tell
// whether the connection may serve another request.
THTTPTransport::TExchange THTTPTransport::Exchange(const TDeadline& deadline, THTTPReply& reply) {
  const auto timedOut = [&](size_t received) {
    reply.Error = Format("Operation timed out after %lld milliseconds with %zu bytes received",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    TClock::now() - deadline.Start).count()),
                         received);
    return xFailed;
  };
  curl_->Error[0] = '\0';
  // Sends until every byte is written, waiting whenever libcurl would block.
  for (size_t sent = 0; sent < text_.size();) {
    size_t n = 0;
    const CURLcode rc = curl_easy_send(curl_->Handle, text_.data() + sent, text_.size() - sent, &n);
    if (rc == CURLE_AGAIN) {
      if (!Wait(true, deadline)) return timedOut(0);
      continue;
    }
    if (rc != CURLE_OK) {
      reply.Error = curl_->ErrorText(rc);
      // A failed send means no reply byte arrived, which lets Perform treat it like a connection
      // closed while idle.
      return xNothing;
    }
    sent += n;
  }
  THTTPReplyReader reader(reply);
  // The receive buffer is the size given to libcurl, so one receive can take a whole buffer.
  in_.resize(kReadSize);
  for (;;) {
    // A plain socket is read when it says it can be; TLS may hold read bytes
    // of its own, so it is read first and waited for only when it has none.
    if (!tls_ && !Wait(false, deadline)) return timedOut(reader.Received());
    size_t n = 0;
    curl_->Error[0] = '\0';
    // The error buffer is cleared before each receive so an old message is not reported for a new
    // failure.
    const CURLcode rc = curl_easy_recv(curl_->Handle, in_.data(), in_.size(), &n);
    if (rc == CURLE_AGAIN) {
      if (tls_ && !Wait(false, deadline)) return timedOut(reader.Received());
      continue;
    }
    if (rc != CURLE_OK) {
      reply.Error = curl_->ErrorText(rc);
      return reader.Received() == 0 ? xNothing : xFailed;
    }
    // A receive of 0 bytes is the peer's end of stream.
    const THTTPReplyReader::TState state = n == 0 ? reader.Closed() : reader.Take(in_.data(), n);
    if (state == THTTPReplyReader::rsMore) continue;
    if (state == THTTPReplyReader::rsFailed) {
      reply.Error = reader.Error();
      return reader.Received() == 0 ? xNothing : xFailed;
    }
    reply.Completed = true;
    // The connection is kept only if it did not close at the end of the reply and the reply allows
    // keep-alive.
    return n > 0 && reader.KeepsConnection() ? xDoneKeep : xDoneClose;
  }
}

// One deadline covers every attempt, the connection included; a timeout of 0 or less leaves it
// unbounded.
THTTPReply THTTPTransport::Perform(const THTTPRequest& request, long connectTimeoutMs, long timeoutMs,
                                   bool keepAlive) {
  const TClock::time_point start = TClock::now();
  const TDeadline deadline{start, start + std::chrono::milliseconds(timeoutMs), timeoutMs > 0};
  const THTTPTarget target = SplitURL(EncodeUnsafe(request.URL));
  // Both the URL and the request text are prepared once and sent unchanged on every attempt.
  WriteHTTPRequest(request, target, request.BasicAuth ? Authorization(request) : std::string(), text_);
  const bool post = request.Method == "POST";
  THTTPReply reply;
  for (int attempt = 0;; ++attempt) {
    // A connection to another origin is closed. Before a POST a kept connection is also checked,
    // since a POST is never sent again.
    if (curl_->Handle && (origin_ != target.Origin || (post && !StillOpen()))) Close();
    // Close sets exchanges_ to 0, so only a connection that has already served a request counts as
    // reused.
    const bool reused = exchanges_ > 0;
    // A connection failure returns a reply with Error set and Completed false.
    if (!curl_->Handle && !Connect(target, connectTimeoutMs, deadline, reply)) return reply;
    reply = THTTPReply();
    const TExchange result = Exchange(deadline, reply);
    // Without keepAlive, even a connection that could be kept is closed.
    if (result == xDoneKeep && keepAlive) {
      ++exchanges_;
      return reply;
    }
    Close();
    // A new connection that got nothing, and any partial or bad reply, is returned with its error
    // and not retried.
    if (result == xNothing && reused) {
      // A kept-alive connection closed before a byte of reply: the service may
      // have closed it while it stood idle, or after it applied the request.
      if (!post && attempt == 0) continue;
      // A GET is retried at most once, on a new connection; a POST reports that it was not resent.
      if (post) reply.Error = "The connection closed after the request was sent; it was not sent again";
    }
    return reply;
  }
}

}  // namespace notilo
