#include "server/ovixwebclient.h"

#include <curl/curl.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdarg>
#include <limits>

#include "base/format.h"
#include "base/numconv.h"
#include "base/regional.h"
#include "base/textutil.h"
#include "server/listreader.h"

namespace notilo {

namespace {

constexpr const char* kDefaultCookieName = "FPWebSession";
constexpr const char* kMask = "*****";
const char* const kVerbs[] = {"GET", "POST", "PUT", "DELETE"};

// A JSON number as a 32-bit integer, a fraction rounded to the nearest (halves
// to even); false for anything else and for a number out of range.
bool TryJSONInt32(const TJSON& value, int32_t& out) {
  constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(high)) return false;
    out = static_cast<int32_t>(value.get<uint64_t>());
    return true;
  }
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if (number < low || number > high) return false;
    out = static_cast<int32_t>(number);
    return true;
  }
  if (!value.is_number_float()) return false;
  const double number = std::nearbyint(value.get<double>());
  if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high))) return false;
  out = static_cast<int32_t>(number);
  return true;
}

// Number of a JSON member as a 32-bit integer; raises when it is missing or of another type.
int32_t IntMember(const TJSON& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer())
    throw EOvixWebClient(Format("Missing or invalid integer member \"%s\" in %s", name, JSONText(object).c_str()));
  int32_t value = 0;
  if (!TryJSONInt32(*it, value))
    throw EOvixWebClient(Format("Integer member \"%s\" out of range in %s", name, JSONText(object).c_str()));
  return value;
}

std::string StringMember(const TJSON& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string())
    throw EOvixWebClient(Format("Missing or invalid text member \"%s\" in %s", name, JSONText(object).c_str()));
  return it->get<std::string>();
}

// Reads a date in a short date format: the day, month and year numbers in the
// order of the format's letters, whatever separates them.
bool TryStrToDateFmt(const std::string& text, const std::string& format, TDateTime& out) {
  std::string order;
  for (char c : format) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos) order += lower;
  }
  if (order.size() != 3) return false;
  std::vector<int> numbers;
  std::string digits;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits += text[i];
      continue;
    }
    if (!digits.empty()) {
      if (digits.size() > 4) return false;
      numbers.push_back(std::stoi(digits));
      digits.clear();
    }
    if (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) return false;
  }
  if (numbers.size() != 3) return false;
  int year = 0, month = 0, day = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (order[i] == 'd') day = numbers[i];
    if (order[i] == 'm') month = numbers[i];
    if (order[i] == 'y') year = numbers[i] < 100 ? numbers[i] + 2000 : numbers[i];
  }
  return TryEncodeDate(year, month, day, out);
}

// Replies nest a few levels deep; one nested without end would take the
// writer of error texts, which recurses, to the end of the stack.
constexpr int kMaxJSONDepth = 512;

struct ETooDeep {};

// nlohmann's parse, refusing nesting past the limit; raises the parser's own
// exception for a text that is no JSON.
TJSON ParseLimited(const std::string& text) {
  return TJSON::parse(text, [](int depth, TJSON::parse_event_t event, TJSON&) {
    if (depth >= kMaxJSONDepth &&
        (event == TJSON::parse_event_t::object_start || event == TJSON::parse_event_t::array_start))
      throw ETooDeep();
    return true;
  });
}

// The integer of `count` characters at `pos`, or the fallback when they do not read.
int Part(const std::string& text, size_t pos, size_t count, int fallback) {
  int value = 0;
  return TryStrToInt(text.substr(pos, count), value) ? value : fallback;
}

}  // namespace

int JSONTypeFromName(const std::string& name) {
  static const char* const names[] = {"jtUnknown", "jtNumber", "jtString", "jtBoolean", "jtNull", "jtArray", "jtObject"};
  for (int i = 0; i < 7; ++i)
    if (SameText(name, names[i])) return i;
  return -1;
}

namespace {

// Texts are written byte for byte: a text that holds Windows-1252 (the
// uploaded comment) must reach the service with those bytes, not replaced.
void WriteJSONString(const std::string& text, std::string& out) {
  static const char* const hex = "0123456789abcdef";
  out += '"';
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // The bytes up to here go as they stand, in one piece.
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(run, end);
  out += '"';
}

template <class TInt>
void WriteInteger(TInt number, std::string& out) {
  char digits[24];
  const auto done = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, done.ptr);
}

void WriteJSON(const TJSON& value, std::string& out) {
  switch (value.type()) {
    case TJSON::value_t::string: return WriteJSONString(value.get_ref<const std::string&>(), out);
    case TJSON::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        WriteJSONString(it.key(), out);
        out += ':';
        WriteJSON(it.value(), out);
      }
      out += '}';
      return;
    }
    case TJSON::value_t::array:
      out += '[';
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        WriteJSON(value[i], out);
      }
      out += ']';
      return;
    case TJSON::value_t::number_integer: return WriteInteger(value.get<int64_t>(), out);
    case TJSON::value_t::number_unsigned: return WriteInteger(value.get<uint64_t>(), out);
    case TJSON::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case TJSON::value_t::null: out += "null"; return;
    default: out += value.dump();
  }
}

}  // namespace

std::string JSONText(const TJSON& value) {
  std::string out;
  out.reserve(256);
  WriteJSON(value, out);
  return out;
}

TJSON ParseJSONText(const std::string& text) {
  try {
    return ParseLimited(text);
  } catch (const ETooDeep&) {
    throw EOvixWebClient(Format("JSON nested deeper than %d levels", kMaxJSONDepth));
  } catch (const TJSON::exception& e) {
    throw EOvixWebClient(e.what());
  }
}

std::string MaskSecret(const std::string& text, const std::string& secret) {
  if (secret.empty()) return text;
  std::string out = text;
  for (size_t pos = out.find(secret); pos != std::string::npos; pos = out.find(secret, pos + 5))
    out.replace(pos, secret.size(), kMask);
  return out;
}

// ---------------------------------------------------------------- API collections

void TAPIParamDef::SetName(const std::string& name) {
  if (name == name_) return;
  if (collection_) {
    const TAPIParamDef* other = collection_->FindParam(name);
    if (other && other != this) throw EOvixWebClient(Format("Duplicate parameter name : \"%s\"", name.c_str()));
  }
  name_ = name;
}

std::string TAPIParamDef::DisplayName() const { return name_.empty() ? "TAPIParamDef" : name_; }

void TAPIParamDef::Assign(const TAPIParamDef& other) {
  DataType = other.DataType;
  SetName(other.Name());
  Required = other.Required;
}

TAPIParamDef& TAPIParamDefs::AddParam(const std::string& name, int dataType) {
  auto item = std::make_unique<TAPIParamDef>(this);
  item->SetName(name);  // a duplicate raises before the item joins the collection
  item->DataType = dataType;
  items_.push_back(std::move(item));
  return *items_.back();
}

int TAPIParamDefs::IndexOfName(const std::string& name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (SameText(items_[static_cast<size_t>(i)]->Name(), name)) return i;
  return -1;
}

TAPIParamDef* TAPIParamDefs::FindParam(const std::string& name) const {
  const int index = IndexOfName(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

void TAPIParamDefs::Assign(const TAPIParamDefs& other) {
  items_.clear();
  for (const auto& item : other.items_) {
    items_.push_back(std::make_unique<TAPIParamDef>(this));
    items_.back()->Assign(*item);
  }
}

TAPIParamDefs& TServerAPIItem::Params() {
  if (!params_) params_ = std::make_unique<TAPIParamDefs>();
  return *params_;
}

void TServerAPIItem::Assign(const TServerAPIItem& other) {
  Method = other.Method;
  ArgCount = other.ArgCount;
  Action = other.Action;
  if (other.params_)
    Params().Assign(*other.params_);
  else
    params_.reset();
}

TServerAPIItem& TServerAPI::AddItem() {
  items_.push_back(std::make_unique<TServerAPIItem>());
  return *items_.back();
}

// ---------------------------------------------------------------- request log

TRequestLog::TRequestLog(const std::string& fileName)
    : fileName_(fileName), stream_(fileName, std::ios::binary | std::ios::app) {
  if (!stream_) throw EFileError(Format("Kan het bestand \"%s\" niet openen om te schrijven.", fileName.c_str()));
}

void TRequestLog::Write(const std::string& bytes) {
  stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream_.flush();
  if (!stream_) throw EFileError(Format("Kan niet schrijven naar \"%s\".", fileName_.c_str()));
}

// ---------------------------------------------------------------- client

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Characters that may not appear in a URL as they stand are percent-encoded;
// everything else (also "%", "&", "=") is left as the caller wrote it.
std::string EncodeUnsafe(const std::string& url) {
  static const auto unsafe = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = c < 0x21 || c >= 0x7F;
    for (const unsigned char c : std::string_view(" \"<>\\^`{|}")) table[c] = true;
    return table;
  }();
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const unsigned char c : url) {
    if (unsafe[c]) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Hosts the program never reaches through a proxy: this machine itself.
constexpr const char* kOwnNoProxy = "127.0.0.1,localhost,::1";

// The environment's no_proxy list (as libcurl reads it) with our own hosts
// added: setting the option replaces what libcurl would take from the environment.
std::string NoProxyList() {
  const char* env = std::getenv("no_proxy");
  if (env == nullptr || *env == '\0') env = std::getenv("NO_PROXY");
  if (env == nullptr || *env == '\0') return kOwnNoProxy;
  const std::string list = Trim(env);
  // "*" counts only as the whole list, and already holds our own hosts.
  if (list == "*") return list;
  return list + "," + kOwnNoProxy;
}

// Extra bytes behind a reply body, so that the list reader need not copy it.
constexpr size_t kReplyPadding = 64;
// The most a reply's declared length reserves at once: a larger reply grows
// as its bytes arrive, and a false length costs no more than this.
constexpr curl_off_t kMaxReserve = 32 * 1024 * 1024;

// What one transfer writes into.
struct TTransfer {
  CURL* Handle = nullptr;
  THTTPReply* Reply = nullptr;
  const std::string* Upload = nullptr;
  size_t Offset = 0;
  // What a callback caught: the transfer ends with an error, and nothing
  // crosses libcurl, which would leave its handle unusable.
  std::string Failure;
};

// Runs a callback's work; a failure is kept and makes the callback return `failed`.
template <class TWork>
size_t Guarded(TTransfer* transfer, size_t failed, TWork&& work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    try {
      transfer->Failure = e.what();
    } catch (...) {
    }
  } catch (...) {
    try {
      transfer->Failure = "unknown failure";
    } catch (...) {
    }
  }
  return failed;
}

size_t WriteBody(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<TTransfer*>(userdata);
  return Guarded(transfer, 0, [&] {
    std::string& body = transfer->Reply->Body;
    if (body.empty()) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(transfer->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        body.reserve(static_cast<size_t>(std::min(length, kMaxReserve)) + kReplyPadding);
    }
    body.append(data, size * count);
    return size * count;
  });
}

// The body of a POST, handed to libcurl piece by piece.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<TTransfer*>(userdata);
  return Guarded(transfer, CURL_READFUNC_ABORT, [&] {
    const size_t n = std::min(size * count, transfer->Upload->size() - transfer->Offset);
    transfer->Upload->copy(buffer, n, transfer->Offset);
    transfer->Offset += n;
    return n;
  });
}

// libcurl rewinds a body to send the request again on a fresh connection. A
// POST may already have been applied then: refusing the rewind makes it fail instead.
int RefuseRewind(void*, curl_off_t, int) { return CURL_SEEKFUNC_FAIL; }

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// A cookie goes back into a later request as it came: one holding a control
// character (a line break among them) could write a header of its own there.
bool HasControl(std::string_view text) { return std::any_of(text.begin(), text.end(), IsControl); }

// A reason phrase goes into messages and the request log: a control
// character in it (a line break, an escape) is shown as "?".
std::string PlainReason(std::string_view text) {
  std::string reason(text);
  std::replace_if(reason.begin(), reason.end(), IsControl, '?');
  return reason;
}

// A text of the server's for the teacher's box: its line breaks, tabs and
// other control characters become single spaces, none at either end.
std::string OneLine(std::string_view text) {
  std::string line;
  bool space = false;
  for (const char c : text) {
    if (IsControl(c) || c == ' ') {
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += c;
  }
  return line;
}

// Takes the reason phrase from each status line (the last one wins, after an
// interim or a proxy's reply) and the name and value of each Set-Cookie header.
size_t ReadHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<TTransfer*>(userdata);
  return Guarded(transfer, 0, [&] {
    THTTPReply* reply = transfer->Reply;
    std::string_view line(data, size * count);
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
      line.remove_suffix(2);
    else if (!line.empty() && line.back() == '\n')
      line.remove_suffix(1);
    if (StartsText("HTTP/", line)) {
      reply->Reason.clear();
      reply->Cookies.clear();
      const size_t first = line.find(' ');
      const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
      if (second != std::string::npos) reply->Reason = PlainReason(line.substr(second + 1));
    } else if (StartsText("set-cookie:", line)) {
      std::string_view cookie = line.substr(11);
      cookie = cookie.substr(0, cookie.find(';'));
      const size_t eq = cookie.find('=');
      if (eq != std::string::npos && eq > 0) {
        std::string name = Trim(cookie.substr(0, eq)), value = Trim(cookie.substr(eq + 1));
        if (!HasControl(name) && !HasControl(value)) reply->Cookies.emplace_back(std::move(name), std::move(value));
      }
    }
    return size * count;
  });
}

// Whether the environment names a proxy for the address, read as libcurl reads
// it. A host that no_proxy exempts may count too: it only costs a fresh connection.
bool ProxyMayCarry(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return true;
  char* scheme = nullptr;
  char* host = nullptr;
  std::string schemeText, hostText;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    schemeText = LowerCase(scheme);
    hostText = LowerCase(host);
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  if (hostText == "127.0.0.1" || hostText == "localhost" || hostText == "[::1]") return false;
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // libcurl takes http_proxy in lower case only.
  const bool named = schemeText == "http"    ? set("http_proxy")
                     : schemeText == "https" ? set("https_proxy") || set("HTTPS_PROXY")
                                             : false;
  return named || set("all_proxy") || set("ALL_PROXY");
}

// A request libcurl gave up on before any byte of a reply, on a connection it
// had kept alive and found closed. libcurl resends such a request itself, but
// counts those resends over the handle's whole life and stops after five.
bool DiedOnAReusedConnection(CURL* h, CURLcode rc) {
  if (rc != CURLE_SEND_ERROR && rc != CURLE_RECV_ERROR && rc != CURLE_GOT_NOTHING) return false;
  long connects = -1, headerBytes = -1;
  curl_off_t bodyBytes = -1;
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &headerBytes);
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes);
  return connects == 0 && headerBytes == 0 && bodyBytes == 0;
}

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

// ---------------------------------------------------------------- failures

// A 407 comes as the reply itself (a plain request) or as the answer to a tunnel.
constexpr const char* kUnreadableReply = "Het antwoord van de website kon niet gelezen worden.";

constexpr const char* kProxyRefusesPassword =
    "De proxy weigert het wachtwoord (407): de gebruikersnaam of het wachtwoord voor de proxy ontbreekt of is niet "
    "correct.";

TRequestFailure DescribeFailure(const THTTPReply& reply) {
  if (reply.Completed) {
    const int status = reply.Status;
    if (status / 100 == 2 || status == 304) return {};
    std::string details = Format("HTTP %d %s", status, reply.Reason.c_str());
    if (!reply.Location.empty()) details += "\r\nLocation: " + PlainReason(reply.Location);
    if (status == 407) return {kProxyRefusesPassword, details};
    if (IsRedirect(status))
      return {Format("Het adres antwoordde met een doorverwijzing (%d) naar een ander adres: controleer het adres van "
                     "de website.",
                     status),
              details};
    return {Format("De website antwoordde met de fout %d.", status), details};
  }
  const std::string& details = reply.Error;
  if (reply.ProxyStatus == 407) return {kProxyRefusesPassword, details};
  if (reply.ProxyStatus >= 300)
    return {Format("De proxy weigert de verbinding met de website (%d).", reply.ProxyStatus), details};
  switch (reply.Code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {"Geen verbinding: de naam van de website is onbekend.", details};
    case CURLE_COULDNT_RESOLVE_PROXY: return {"Geen verbinding: de naam van de proxy is onbekend.", details};
    case CURLE_COULDNT_CONNECT: return {"Geen verbinding met de website.", details};
    case CURLE_OPERATION_TIMEDOUT: return {"De website antwoordt niet: de verbinding staat stil.", details};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return {"Het certificaat van de website wordt niet vertrouwd.", details};
    case CURLE_SSL_CONNECT_ERROR: return {"De beveiligde verbinding met de website kon niet worden opgezet.", details};
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    // What libcurl 7.88 gives a malformed status or header line.
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_TOO_MANY_REDIRECTS:
      return {kUnreadableReply, details};
    case CURLE_SEND_FAIL_REWIND:
      return {"De verbinding werd verbroken nadat de vraag verstuurd was; ze werd niet opnieuw verstuurd.", details};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return {"De verbinding met de website werd onderbroken.", details};
    default: return {reply.ReplyBegun ? kUnreadableReply : "De website kon niet bereikt worden.", details};
  }
}

namespace {

// Locks of the share object: a client is used on one thread, but the share's
// data stays guarded should another ever reach it.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* userdata) {
  static_cast<std::mutex*>(userdata)[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* userdata) { static_cast<std::mutex*>(userdata)[data].unlock(); }

struct TEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TEasyHandle = std::unique_ptr<CURL, TEasyCleanup>;

struct TListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using THeaderList = std::unique_ptr<curl_slist, TListCleanup>;

}  // namespace

// Every request gets an easy handle of its own: a handle that had done a
// transfer was left corrupt by one malformed reply (libcurl 7.88). The
// connections and name lookups the handles keep alive live in the share. One
// multi handle runs each request's handle: a handle run alone would build and
// tear down a multi handle of its own, with its sockets, every time.
struct TOvixWebClient::TCurl {
  CURLSH* Share = nullptr;
  CURLM* Multi = nullptr;
  std::mutex Locks[CURL_LOCK_DATA_LAST];

  ~TCurl() {
    if (Multi) curl_multi_cleanup(Multi);
    if (Share) curl_share_cleanup(Share);
  }

  // Runs the handle's transfer to its end on the multi handle and takes it
  // off again; the transfer's result, as running it alone would give.
  CURLcode Run(CURL* handle) {
    if (curl_multi_add_handle(Multi, handle) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    CURLMcode state = CURLM_OK;
    while (!done && state == CURLM_OK) {
      int running = 0;
      state = curl_multi_perform(Multi, &running);
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(Multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
          result = message->data.result;
          done = true;
        }
      }
      if (!done && state == CURLM_OK) state = curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(Multi, handle);
    if (done) return result;
    return state == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
  }
};

TOvixWebClient::TOvixWebClient()
    : api_(std::make_unique<TServerAPI>()),
      curl_(std::make_unique<TCurl>()),
      listReader_(std::make_unique<TListReader>(kMaxJSONDepth)) {
  GlobalInit();
  CURLSH* share = curl_->Share = curl_share_init();
  if (!share) throw EOvixWebClient("Cannot create an HTTP client");
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  curl_share_setopt(share, CURLSHOPT_USERDATA, curl_->Locks);
  if (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)
    throw EOvixWebClient("Cannot create an HTTP client");
  curl_->Multi = curl_multi_init();
  if (!curl_->Multi) throw EOvixWebClient("Cannot create an HTTP client");
}

TOvixWebClient::~TOvixWebClient() = default;

void TOvixWebClient::SetURL(const std::string& address) {
  if (address == url_) return;
  url_ = address;
  const std::string lower = LowerCase(url_);
  if (lower.find(".html") != std::string::npos) {
    const size_t slash = url_.rfind('/');
    baseURL_ = slash == std::string::npos ? std::string() : url_.substr(0, slash + 1);
  } else if (!lower.empty() && lower.back() == '/') {
    baseURL_ = url_;
  } else {
    throw EOvixWebClient("Ongeldige URL : " + address);
  }
}

std::string TOvixWebClient::EffectiveCookieName() const {
  return CookieName.empty() ? kDefaultCookieName : CookieName;
}

THTTPReply TOvixWebClient::Perform(const THTTPRequest& request) {
  THTTPReply reply;
  TTransfer transfer{nullptr, &reply, &request.Body, 0, {}};
  char error[CURL_ERROR_SIZE] = "";
  const std::string url = EncodeUnsafe(request.URL);
  const std::string noProxy = NoProxyList();
  THeaderList headers;
  const auto append = [&headers](const std::string& header) {
    curl_slist* longer = curl_slist_append(headers.get(), header.c_str());
    if (!longer) throw EOvixWebClient("Out of memory for the request's headers");
    static_cast<void>(headers.release());
    headers.reset(longer);
  };
  for (const std::string& header : request.Headers) append(header);
  // A body goes at once, without waiting for a "100 Continue".
  append("Expect:");
  const bool get = request.Method == "GET";
  const bool post = request.Method == "POST";
  const bool fields = !get && !post && !request.Body.empty();
  // A proxy may close a kept-alive connection after its reply without saying
  // so, and a POST sent on it would be lost or applied, nobody can tell: a
  // POST that may go through a proxy takes a connection of its own.
  const bool fresh = !KeepAlive || request.FreshConnection || (post && ProxyMayCarry(url));

  // A new handle for each attempt, set up whole.
  const auto prepare = [&](bool freshConnection) {
    TEasyHandle handle(curl_easy_init());
    CURL* h = handle.get();
    if (!h) throw EOvixWebClient("Cannot create an HTTP client");
    transfer.Handle = h;
    transfer.Offset = 0;
    error[0] = '\0';
    curl_easy_setopt(h, CURLOPT_SHARE, curl_->Share);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    // Left alone otherwise: setting it to none would turn off the system's own certificates.
    if (!CertificateAuthorities.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, CertificateAuthorities.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    // No limit on the whole transfer: a large reply over a slow line is not a dead one.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, LowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, (TimeoutMs + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, KeepAlive ? 0L : 1L);
    // A POST body is handed to libcurl piece by piece, a PUT or DELETE body in one.
    if (fields) curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.c_str());
    if (post || fields) curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    if (post) curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl sends a request again on a fresh connection when a kept-alive one
    // closes without a reply. PUT and DELETE may go again: a second one changes
    // nothing more. A POST may not: its rewind is refused.
    if (post) curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, RefuseRewind);
    if (!get && !post) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    if (!request.Cookie.empty()) curl_easy_setopt(h, CURLOPT_COOKIE, request.Cookie.c_str());
    // Without credentials of its own a request carries those written in the address, as libcurl sends them.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    if (request.BasicAuth) {
      curl_easy_setopt(h, CURLOPT_USERNAME, request.UserName.c_str());
      curl_easy_setopt(h, CURLOPT_PASSWORD, request.Password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    return handle;
  };

  TEasyHandle handle = prepare(fresh);
  CURLcode rc = curl_->Run(handle.get());
  // Once more on a fresh connection, as libcurl itself would have, for a
  // request that may go twice and of which the dead connection took nothing
  // that answered. A POST never goes again.
  if (!post && transfer.Failure.empty() && DiedOnAReusedConnection(handle.get(), rc)) {
    reply = THTTPReply();
    handle = prepare(true);
    rc = curl_->Run(handle.get());
  }
  CURL* h = handle.get();
  // The result code alone decides: a reply libcurl gave up on fails whatever status it read.
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    reply.Completed = true;
    reply.Status = static_cast<int>(status);
    if (IsRedirect(reply.Status)) {
      char* location = nullptr;
      if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        reply.Location = location;
    }
    lastTransportError_.clear();
  } else {
    long proxyStatus = 0;
    long headerBytes = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &headerBytes);
    reply.Code = static_cast<int>(rc);
    reply.ProxyStatus = static_cast<int>(proxyStatus);
    reply.ReplyBegun = headerBytes > 0;
    if (rc == CURLE_SEND_FAIL_REWIND) {
      reply.Error = "The connection closed after the request was sent; it was not sent again";
    } else {
      reply.Error = error[0] ? error : curl_easy_strerror(rc);
      if (!transfer.Failure.empty()) reply.Error += " (" + transfer.Failure + ")";
    }
    lastTransportError_ = reply.Error;
  }
  lastFailure_ = DescribeFailure(reply);
  return reply;
}

THTTPRequest TOvixWebClient::CreateHTTP(const std::string& address) {
  THTTPRequest request;
  request.URL = address;
  request.FreshConnection = freshConnection_;
  if (HasRequestLog() && !address.empty()) LogFmt("Preparing URL: %s", address.c_str());
  if (!SessionCookie.empty()) {
    const std::string name = EffectiveCookieName();
    if (HasRequestLog()) LogLine("Sending session cookie " + name + ": " + SessionCookie);
    request.Cookie = name + "=" + SessionCookie;
  }
  return request;
}

bool TOvixWebClient::ReadSessionCookie(const THTTPReply& reply) {
  const std::string name = EffectiveCookieName();
  for (const auto& [cookie, value] : reply.Cookies) {
    if (SameText(cookie, name)) {
      SessionCookie = value;
      LogLine("Result cookie " + name + " : " + value);
      return true;
    }
  }
  return false;
}

bool TOvixWebClient::HTTPRequest(const std::string& address, const std::string* body, std::string& response,
                                 const std::string* logBody) {
  THTTPRequest request = CreateHTTP(address);
  if (body) {
    LogData("Sending request data:", logBody ? logBody : body);
    request.Body = *body;
    request.Method = "POST";
    request.Headers.push_back("Content-Type: application/json");
  }
  THTTPReply reply;
  int attempts = 0;
  // A transfer that does not complete counts as a 500 and is repeated like one.
  do {
    reply = Perform(request);
    ++attempts;
  } while ((!reply.Completed || reply.Status == 500) && attempts < RetryCount);
  const int status = reply.Completed ? reply.Status : 500;
  const bool ok = reply.Completed && reply.Status == 200;
  // Another 2xx counts as a success for a REST call, not here.
  if (!ok && reply.Completed && lastFailure_.Cause.empty())
    lastFailure_ = {Format("De website antwoordde met de onverwachte status %d.", reply.Status),
                    Format("HTTP %d %s", reply.Status, reply.Reason.c_str())};
  if (HasRequestLog()) {
    LogLine("Request result: (" + std::to_string(status) + ") : " + (reply.Completed ? reply.Reason : ""));
    LogData("Response data : ", &reply.Body);
  }
  if (ok) {
    ReadSessionCookie(reply);
    response = reply.Body;
  }
  return ok;
}

void TOvixWebClient::LogStart() {
  if (!HasRequestLog()) return;
  const TDateTime now = Now();
  int year, month, day, hour, minute, second, msec;
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  LogLine(std::string(71, '-'));
  LogLine(Format("Start request : %04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second));
}

void TOvixWebClient::LogLine(const std::string& text) {
  if (HasRequestLog()) RequestLog->Write(MaskSecret(text, logonSecret_) + "\r\n");
}

void TOvixWebClient::LogFmt(const char* fmt, ...) {
  if (!HasRequestLog()) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = FormatV(fmt, args);
  va_end(args);
  LogLine(text);
}

void TOvixWebClient::LogData(const std::string& caption, const std::string* data) {
  if (!HasRequestLog()) return;
  LogLine(caption);
  if (data) {
    RequestLog->Write(MaskSecret(*data, logonSecret_));
    LogLine("");
  }
}

// ---------------------------------------------------------------- API description and RPC

bool TOvixWebClient::LoadAPI() {
  api_->Clear();
  routerURL_.clear();
  try {
    ReadAPI(*api_, routerURL_);
    return true;
  } catch (const std::exception& e) {
    // A reply that came whole but is no API description says so itself.
    if (lastFailure_.Cause.empty())
      lastFailure_ = {"Het antwoord van de website is geen beschrijving van de webdienst.", e.what()};
    return false;
  }
}

void TOvixWebClient::ReadAPI(TServerAPI& api, std::string& routerURL) {
  LogStart();
  const std::string address = ServerRoot() + "/RPC/API/?extended=y&skipconfig=1";
  std::string text;
  if (!HTTPRequest(address, nullptr, text))
    throw EOvixWebClient(Format("Request to website \"%s\" failed.", address.c_str()));
  // The description may come as a script assignment: keep what follows the first "=".
  if (const size_t eq = text.find('='); eq != std::string::npos) text.erase(0, eq + 1);
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) --last;
  const TJSON description = ParseJSONText(text.substr(first, last - first));
  if (!description.is_object()) throw EOvixWebClient("Invalid GET API response: no API object");
  const auto url = description.find("url");
  if (url == description.end() || !url->is_string()) throw EOvixWebClient("Invalid GET API response: no url");
  routerURL = url->get<std::string>();
  const auto actions = description.find("actions");
  if (actions == description.end() || !actions->is_object())
    throw EOvixWebClient("Invalid GET API response: no actions");
  ReadActions(*actions, api);
}

void TOvixWebClient::ReadActions(const TJSON& actions, TServerAPI& api) {
  for (auto it = actions.begin(); it != actions.end(); ++it) {
    if (!it->is_array()) throw EOvixWebClient("Invalid API Description : no actions array");
    for (const TJSON& method : *it) {
      if (!method.is_object()) continue;
      TServerAPIItem& item = api.AddItem();
      item.Action = it.key();
      ReadAPIMethod(it.key(), method, item);
    }
  }
}

void TOvixWebClient::ReadAPIMethod(const std::string& action, const TJSON& method, TServerAPIItem& item) {
  item.Action = action;
  const auto name = method.find("name");
  const auto len = method.find("len");
  if (name == method.end() || !name->is_string() || len == method.end() || !len->is_number())
    throw EOvixWebClient(Format("Invalid API Description : %s", JSONText(method).c_str()));
  item.Method = name->get<std::string>();
  if (!TryJSONInt32(*len, item.ArgCount))
    throw EOvixWebClient(Format("Invalid API Description : %s", JSONText(method).c_str()));
  const auto params = method.find("paramdefs");
  if (params == method.end() || !params->is_array()) return;
  for (const TJSON& param : *params) {
    const std::string text = JSONText(param);
    if (!param.is_object()) throw EOvixWebClient(Format("Invalid API parameter description: %s", text.c_str()));
    const auto pname = param.find("name");
    const auto ptype = param.find("type");
    const auto required = param.find("required");
    if (pname == param.end() || !pname->is_string() || ptype == param.end() || !ptype->is_string() ||
        required == param.end() || !required->is_boolean())
      throw EOvixWebClient(Format("Invalid API parameter description: %s", text.c_str()));
    TAPIParamDef& def = item.Params().AddParam(pname->get<std::string>(), JSONTypeFromName(ptype->get<std::string>()));
    def.Required = required->get<bool>();
  }
}

TJSON TOvixWebClient::RPCCall(const std::string& action, const std::string& method, const TJSON& data,
                              const TJSON* logData) {
  ++tid_;
  const auto envelope = [&](const TJSON& value) {
    return TJSON{{"action", action}, {"method", method}, {"data", value}, {"type", "rpc"}, {"tid", tid_}};
  };
  const TJSON logEnvelope = logData ? envelope(*logData) : TJSON();
  std::optional<TJSON> reply =
      PostJSON(ServerRoot() + "/RPC/ROUTER/", envelope(data), logData ? &logEnvelope : nullptr);
  TJSON result;
  std::string error;
  if (reply && reply->is_object())
    CheckRPCResponse(*reply, result, error);
  else
    error = Format("Invalid JSON RPC Response: %s", reply ? JSONText(*reply).c_str() : "");
  if (!error.empty()) {
    // The server's own message is for the teacher; a reply of another shape is not.
    constexpr std::string_view serverError = "Server responded with error: ";
    // A password the text quotes is masked before its spaces are joined, or it would no longer be found.
    if (error.starts_with(serverError)) {
      const std::string text = MaskSecret(error.substr(serverError.size()), logonSecret_);
      lastFailure_ = {"De website meldde een fout: " + OneLine(text), error};
    } else {
      lastFailure_ = {kUnreadableReply, error};
    }
    throw EOvixWebClient(error);
  }
  return result;
}

std::optional<TJSON> TOvixWebClient::PostJSON(const std::string& address, const TJSON& object,
                                              const TJSON* logObject) {
  const std::string body = JSONText(object);
  const std::string logBody = logObject ? JSONText(*logObject) : std::string();
  LogStart();
  std::string response;
  if (!HTTPRequest(address, &body, response, logObject ? &logBody : nullptr))
    throw EOvixWebClient(Format("Request to website \"%s\" failed.", address.c_str()));
  if (response.empty()) return std::nullopt;
  try {
    return ParseJSONText(response);
  } catch (const EOvixWebClient& e) {
    lastFailure_ = {kUnreadableReply, e.what()};
    throw;
  }
}

void TOvixWebClient::CheckRPCResponse(TJSON& reply, TJSON& result, std::string& error) {
  error.clear();
  const auto err = reply.find("error");
  if (err != reply.end() && !err->is_null()) {
    std::string message;
    if (err->is_object()) {
      const auto msg = err->find("message");
      if (msg != err->end()) message = msg->is_string() ? msg->get<std::string>() : JSONText(*msg);
    }
    error = message.empty() ? Format("Invalid JSON RPC error : %s", JSONText(*err).c_str())
                            : Format("Server responded with error: %s", message.c_str());
    return;
  }
  const auto res = reply.find("result");
  if (res == reply.end()) {
    error = Format("JSON response contains no result :%s", JSONText(reply).c_str());
    return;
  }
  result = std::move(*res);
}

bool TOvixWebClient::CallUserAPI(const std::string& method, const TJSON& args, const TJSON& logArgs) {
  UserID = -1;
  DisplayName.clear();
  LastLogin = 0;
  SessionTimeOut = -1;
  try {
    const TJSON result = RPCCall("OvixUserAPI", method, args, &logArgs);
    return result.is_object() && ReadLoginResult(result);
  } catch (const Exception& e) {
    // A refused user name or password: the server's text says "ongeldig".
    if (e.Message().find("ongeldig") != std::string::npos) return false;
    // The client's own failure is one of the reply; another (the request log's) says itself why.
    if (lastFailure_.Cause.empty() && dynamic_cast<const EOvixWebClient*>(&e) != nullptr)
      lastFailure_ = {kUnreadableReply, e.Message()};
    throw;
  }
}

namespace {

TJSON LogonOptions() { return TJSON{{"skipMenu", true}, {"skipRights", true}, {"skipSessonConfig", true}}; }

}  // namespace

bool TOvixWebClient::LogOn(const std::string& method, const TJSON& args, const TJSON& logArgs,
                           const std::string& user, const std::string& password) {
  struct TLogonScope {
    std::string& secret;
    bool& fresh;
    ~TLogonScope() {
      secret.clear();
      fresh = false;
    }
  } scope{logonSecret_ = password, freshConnection_ = true};
  if (!CallUserAPI(method, args, logArgs)) return false;
  UserName = user;
  Password = password;
  return true;
}

bool TOvixWebClient::Authenticate(const std::string& user, const std::string& password) {
  return LogOn("Authenticate", TJSON::array({user, password, LogonOptions()}),
               TJSON::array({user, kMask, LogonOptions()}), user, password);
}

bool TOvixWebClient::ExternalAuthenticate(const std::string& provider, const std::string& user,
                                          const std::string& password) {
  return LogOn("ExternalAuthenticate", TJSON::array({provider, user, password, LogonOptions()}),
               TJSON::array({provider, user, kMask, LogonOptions()}), user, password);
}

bool TOvixWebClient::ReadLoginResult(const TJSON& result) {
  bool found = false;
  const auto userData = result.find("UserData");
  if (userData != result.end() && userData->is_object()) {
    UserID = IntMember(*userData, "userid");
    DisplayName = StringMember(*userData, "name");
    const std::string lastLogin = StringMember(*userData, "lastlogin");
    if (!TryStrToDateFmt(lastLogin, RegionalSettings().ShortDateFormat, LastLogin)) LastLogin = Now();
    found = true;
  }
  const auto config = result.find("SessionConfig");
  if (config != result.end() && config->is_object()) {
    const auto timeout = config->find("SessionTimeOut");
    if (timeout != config->end()) TryJSONInt32(*timeout, SessionTimeOut);
  }
  return found;
}

// ---------------------------------------------------------------- REST

std::string TOvixWebClient::RESTURL(const std::string& resource, const std::string& id,
                                    const std::string& query) const {
  std::string url = ServerRoot() + "/REST/" + resource + "/" + id;
  if (!query.empty()) url += "?" + query;
  return url;
}

int TOvixWebClient::RESTRequest(int verb, const std::string& resource, const std::string& id,
                                const std::string& query, const std::string* body, std::string* response) {
  if (verb < rvGet || verb > rvDelete) throw EOvixWebClient(Format("Invalid REST verb : %d", verb));
  int result = -1;
  LogStart();
  THTTPRequest request = CreateHTTP(RESTURL(resource, id, query));
  if (body) LogData("JSON Request Sending:", body);
  request.Headers.push_back("Content-type: application/json");
  if (!UserName.empty()) {
    request.BasicAuth = true;
    request.UserName = UserName;
    request.Password = Password;
    LogFmt("Authorization set to %s : %s", UserName.c_str(), kMask);
  }
  if (body) request.Body = *body;
  request.Method = kVerbs[verb];
  THTTPReply reply = Perform(request);
  if (reply.Completed) {
    result = reply.Status;
    LogFmt("Request result (%d): %s", reply.Status, reply.Reason.c_str());
    if (!reply.Body.empty()) LogData("Response data :", &reply.Body);
    if (reply.Status / 100 != 2 && reply.Status != 304) {
      if (!reply.Body.empty())
        throw EOvixWebClient(Format("Request failed with code %d, message: %s, content:\r\n %s", reply.Status,
                                    reply.Reason.c_str(), reply.Body.c_str()),
                             reply.Status);
      throw EOvixWebClient(Format("Request failed with code %d, message: %s", reply.Status, reply.Reason.c_str()),
                           reply.Status);
    }
    if (response) *response = std::move(reply.Body);
  }
  return result;
}

std::string TOvixWebClient::RESTGet(const std::string& resource, const std::string& id, const std::string& query) {
  std::string response;
  const int status = RESTRequest(rvGet, resource, id, query, nullptr, &response);
  if (status == -1) throw EOvixWebClient("Not found : " + resource + "\r\n" + lastTransportError_, kNoReply);
  if (status != 200) throw EOvixWebClient("Not found : " + resource);
  return response;
}

std::optional<TJSON> TOvixWebClient::RESTGetJSON(const std::string& resource, const std::string& id,
                                                 const std::string& query) {
  const std::string body = RESTGet(resource, id, query);
  if (body.empty()) return std::nullopt;
  return ParseJSONText(body);
}

namespace {

// The "data" array of a list reply's text.
TJSON ReplyData(const std::string& body) {
  std::optional<TJSON> reply;
  if (!body.empty()) reply = ParseJSONText(body);
  const auto fail = [&](const char* fmt) {
    throw EOvixWebClient(Format(fmt, reply ? JSONText(*reply).c_str() : ""));
  };
  if (!reply || !reply->is_object()) fail("Not a response object : %s");
  const auto data = reply->find("data");
  if (data == reply->end()) fail("Not a valid response object (no data element) : %s");
  if (!data->is_array()) fail("Not a valid response object (data element is not array): %s");
  return std::move(*data);
}

}  // namespace

TJSON TOvixWebClient::RESTGetList(const std::string& resource, const std::string& id, const std::string& query) {
  return ReplyData(RESTGet(resource, id, query));
}

TJSONRows TOvixWebClient::RESTGetRows(const std::string& resource, const std::string& id, const std::string& query) {
  const std::string body = RESTGet(resource, id, query);
  // The usual reply is read by the list reader; any other takes the checks and words of nlohmann's parse.
  if (TJSONRows rows; listReader_->Read(body, rows)) return rows;
  return TJSONRows(ReplyData(body));
}

namespace {

// The one object of a create or update reply.
TJSON SingleObject(const std::string& response) {
  if (response.empty()) throw EOvixWebClient("Not a valid REST response : <nil>");
  TJSON reply = ParseJSONText(response);
  const auto fail = [&](const char* fmt) { throw EOvixWebClient(Format(fmt, JSONText(reply).c_str())); };
  if (!reply.is_object()) fail("Not a valid REST response : %s");
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) fail("Not a valid REST response  (no data): %s");
  if (data->size() != 1) fail("No valid REST response (wrong data count): %s");
  if (!(*data)[0].is_object()) fail("No valid REST response (not an object in data): %s");
  return std::move((*data)[0]);
}

}  // namespace

TJSON TOvixWebClient::RESTPost(const std::string& resource, const TJSON& object) {
  const std::string body = JSONText(object);
  std::string response;
  const int status = RESTRequest(rvPost, resource, "", "", &body, &response);
  CheckStatus(status, 201, response);
  return SingleObject(response);
}

TJSON TOvixWebClient::RESTPut(const std::string& resource, const std::string& id, const TJSON& object) {
  const std::string body = JSONText(object);
  std::string response;
  const int status = RESTRequest(rvPut, resource, id, "", &body, &response);
  CheckStatusSet(status, {200, 304}, response);
  // 304: the server holds the record as sent.
  if (status == 304) return object;
  return SingleObject(response);
}

TJSON TOvixWebClient::RESTPutID(const std::string& resource, const TJSON& object, int64_t id) {
  return RESTPut(resource, std::to_string(id), object);
}

void TOvixWebClient::RESTUpdate(const std::string& resource, const TJSON& object, int64_t id) {
  const std::string body = JSONText(object);
  std::string response;
  const int status = RESTRequest(rvPut, resource, std::to_string(id), "", &body, &response);
  CheckStatusSet(status, {200, 304}, response);
  if (status == 200) SingleObject(response);
}

std::optional<TJSON> TOvixWebClient::RESTDelete(const std::string& resource, const std::string& id) {
  std::string response;
  const int status = RESTRequest(rvDelete, resource, id, "", nullptr, &response);
  CheckStatusSet(status, {200, 204}, response);
  if (response.empty()) return std::nullopt;
  TJSON reply = ParseJSONText(response);
  if (!reply.is_object()) throw EOvixWebClient(Format("Not a valid REST response : %s", JSONText(reply).c_str()));
  return reply;
}

std::string TOvixWebClient::FailureDetail(int status, const std::string& response) const {
  if (status == -1) return lastTransportError_;
  std::string message;
  return ExtractErrorMessage(response, message) ? message : response;
}

void TOvixWebClient::CheckStatus(int status, int expected, const std::string& response) const {
  if (status == expected) return;
  throw EOvixWebClient(Format("REST Call failed with code %d (expected: %d):\r\n%s", status, expected,
                              FailureDetail(status, response).c_str()));
}

void TOvixWebClient::CheckStatusSet(int status, const std::vector<int>& accepted, const std::string& response) const {
  std::string list;
  for (int code : accepted) {
    if (code == status) return;
    if (!list.empty()) list += ',';
    list += std::to_string(code);
  }
  throw EOvixWebClient(Format("REST Call failed with code %d (expected: %s):\r\n%s", status, list.c_str(),
                              FailureDetail(status, response).c_str()));
}

bool TOvixWebClient::ExtractErrorMessage(const std::string& response, std::string& message) {
  message.clear();
  TJSON reply;
  try {
    reply = ParseLimited(response);
  } catch (const ETooDeep&) {
    return false;
  } catch (const TJSON::exception&) {
    return false;
  }
  if (!reply.is_object()) return false;
  const auto success = reply.find("success");
  if (success == reply.end() || !success->is_boolean() || success->get<bool>()) return false;
  const auto msg = reply.find("message");
  if (msg != reply.end() && msg->is_string()) message = msg->get<std::string>();
  return !message.empty() || msg != reply.end();
}

TDateTime TOvixWebClient::RESTStrToDateTime(const std::string& text) {
  const auto date = [&]() {
    int year, month, day;
    DecodeDate(Today(), year, month, day);
    return EncodeDate(Part(text, 0, 4, year), Part(text, 5, 2, month), Part(text, 8, 2, day));
  };
  const auto time = [&](size_t pos) {
    TDateTime t = 0;
    const int h = Part(text, pos, 2, -1), n = Part(text, pos + 3, 2, -1), s = Part(text, pos + 6, 2, -1);
    if (h < 0 || n < 0 || s < 0 || !TryEncodeTime(h, n, s, 0, t)) return 0.0;
    return t;
  };
  const auto sep = [](char c) { return c == '-' || c == '/'; };
  if (text.size() == 10 && sep(text[4]) && sep(text[7])) return date();
  if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':')
    return date() + time(11);
  if (text.size() == 8 && text[2] == ':' && text[5] == ':') return time(0);
  return 0;
}

}  // namespace notilo
