/*
 * Wraps the web client in one TWebSiteComm, made on first use. Connect checks the configured site
 * and credentials, adds a trailing slash where the path needs one, hooks up an optional request
 * log, loads the API and logs on. Whenever a connect fails, it keeps the reason with the password
 * masked. Later REST calls pass through with "Limit=0" added unless a limit is already given, and
 * RESTPost turns the created record's "ID" into an integer. LoginExpired measures from the last
 * successful Connect.
 */
#include "server/commwebsite.h"

#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/numconv.h"
#include "base/safefile.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/status.h"
#include "opf/log.h"
#include "server/restrow.h"

namespace notilo {

std::unique_ptr<TWebSiteComm> GWebSiteComm;

TWebSiteComm* GetWebSiteComm() {
  // Created on the first call and kept in GWebSiteComm until that pointer is reset.
  if (!GWebSiteComm) GWebSiteComm = std::make_unique<TWebSiteComm>();
  return GWebSiteComm.get();
}

bool WebSiteNeedsSlash(const std::string& address) {
  // Without a protocol the address is read as http (port 80): only the path matters.
  std::string rest = address;
  if (const size_t scheme = rest.find("://"); scheme != std::string::npos) rest.erase(0, scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const size_t pathStart = rest.find('/');
  if (pathStart == std::string::npos) return true;
  return rest.back() == '/';
}

TWebSiteComm::TWebSiteComm() : webClient_(std::make_unique<TOvixWebClient>()) {}

TWebSiteComm::~TWebSiteComm() {
  // The client loses its pointer to the log before the log is destroyed. The client itself is
  // destroyed only after this body runs.
  webClient_->RequestLog = nullptr;
  requestLog_.reset();
}

int TWebSiteComm::Connect(TEnvironment& environment) {
  // Any failure kept from an earlier connect is dropped first.
  connectFailure_.reset();
  environment.SaveConfig();
  int result = kConnectNoAPI;
  if (environment.SyncWebSite().empty()) throw ENotilo("De website locatie is niet beschikbaar.");
  if (environment.SyncUser().empty() || environment.SyncPassword().empty())
    throw ENotilo("De website login gegevens zijn niet beschikbaar.");
  SetSchoolDataUser(environment.SyncUser());
  const std::string& site = environment.SyncWebSite();
  // The environment itself gets the slash, and SetURL then reads the corrected address from it.
  if (site.back() != '/' && WebSiteNeedsSlash(site)) environment.SetSyncWebSite(site + "/");
  webClient_->SetURL(environment.SyncWebSite());
  const std::string& dumpFile = environment.SynchroDumpFile();
  if (!dumpFile.empty()) {
    // The first log made stays attached to the client. Later connects only construct a temporary
    // TRequestLog for the path when its file no longer exists.
    if (!requestLog_) {
      requestLog_ = std::make_unique<TRequestLog>(dumpFile);
      webClient_->RequestLog = requestLog_.get();
    } else if (!FileExists(dumpFile)) {
      TRequestLog created(dumpFile);
    }
  }
  const std::string& password = environment.SyncPassword();
  // A failure to load the API returns kConnectNoAPI without throwing; connectFailure_ holds the
  // masked cause and details.
  if (!webClient_->LoadAPI()) {
    const TRequestFailure& failure = webClient_->LastFailure();
    connectFailure_.emplace(MaskSecret("Kan de website niet contacteren.\r\n" + failure.Cause, password),
                            MaskSecret(failure.Details, password));
    Log("ERROR: " + connectFailure_->Message() + "\r\n" + connectFailure_->Details(), lsNormal);
    return result;
  }

  result = kConnectRefused;
  // Reset before logging on, so a failed or refused login leaves -1.
  environment.SetSyncUserID(-1);
  try {
    if (DoLogin(environment)) {
      environment.SetSyncUserID(webClient_->UserID);
      environment.SetAdminUserName(webClient_->DisplayName);
      // A successful login that yields no positive user ID still counts as refused.
      if (environment.SyncUserID() > 0) {
        result = kConnectOK;
        lastLogin_ = Clock();
      }
    }
  } catch (const std::exception& e) {
    // The teacher reads why in Dutch; the library's, parser's or server's own
    // text goes to the details. The server's text may quote what it was sent:
    // never the password.
    const std::string own = MaskSecret(e.what(), password);
    const TRequestFailure& failure = webClient_->LastFailure();
    // When the client recorded a cause, that cause is shown and the exception's text moves to the
    // details. Otherwise the exception's text is the cause. The client's details are appended
    // unless they repeat that text.
    const std::string cause = failure.Cause.empty() ? own : MaskSecret(failure.Cause, password);
    std::string details = failure.Cause.empty() ? std::string() : own;
    const std::string more = MaskSecret(failure.Details, password);
    if (!more.empty() && more != own) details += (details.empty() ? "" : "\r\n") + more;
    Log("ERROR: " + cause + (details.empty() ? "" : "\r\n" + details), lsNormal);
    connectFailure_.emplace(cause, details);
    throw ENotilo("Kon niet aanmelden op de Website\r\n\r\n" + cause, details);
  }
  // A refusal without an exception gets this fixed reason.
  if (result == kConnectRefused) connectFailure_.emplace("Aanmeldgegevens zijn niet correct.");
  return result;
}

bool TWebSiteComm::DoLogin(const TEnvironment& environment) {
  if (environment.SyncLoginType() == ltOffice365)
    return webClient_->ExternalAuthenticate("office365", environment.SyncUser(), environment.SyncPassword());
  return webClient_->Authenticate(environment.SyncUser(), environment.SyncPassword());
}

bool TWebSiteComm::LoginExpired() const {
  if (lastLogin_ == 0) return true;
  // The clock counts in days, hence the factor to milliseconds; fabs also counts a clock that went
  // back. 10 min 59 s gives 10 whole minutes (not expired), and 11 minutes gives 11 (expired). A
  // lastLogin_ of 0 means no login yet.
  const long long ms = std::llround(std::fabs(Clock() - lastLogin_) * 86400000.0);
  return ms / 60000 > 10;
}

void TWebSiteComm::SetSchoolDataUser(const std::string& text) {
  // Set only once; later calls keep the first value.
  if (!schoolDataUser_.empty()) return;
  const size_t open = text.find('[');
  const size_t close = text.find(']');
  // The first '[' and first ']' are used: "x [abc]" gives "abc", while "a]b[c]" has ']' before '['
  // and keeps the whole text.
  if (open != std::string::npos && close != std::string::npos && close > open)
    schoolDataUser_ = text.substr(open + 1, close - open - 1);
  else
    schoolDataUser_ = text;
}

std::string TWebSiteComm::AddLimit(const std::string& query) {
  // Any "limit=" counts, in any case and anywhere in the query. "" gives "Limit=0", and "a=1"
  // gives "a=1&Limit=0".
  if (LowerCase(query).find("limit=") != std::string::npos) return query;
  return query + (query.empty() ? "" : "&") + "Limit=0";
}

std::optional<TJSON> TWebSiteComm::RESTGetJSON(const std::string& resource, const std::string& id,
                                               const std::string& query) {
  return webClient_->RESTGetJSON(resource, id, AddLimit(query));
}

TJSON TWebSiteComm::RESTGetList(const std::string& resource, const std::string& id, const std::string& query) {
  return webClient_->RESTGetList(resource, id, AddLimit(query));
}

TJSONRows TWebSiteComm::RESTGetRows(const std::string& resource, const std::string& id, const std::string& query) {
  return webClient_->RESTGetRows(resource, id, AddLimit(query));
}

namespace {

// The created record's ID: a number, or a text holding one, that is a whole
// number from -2^31 to 2^53.
bool TryCreatedID(const TJSON& id, int64_t& out) {
  constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = kMaxRowID;
  if (!id.is_string()) return TryJSONInteger(id, low, high, TFraction::Refuse, out);
  const std::string& text = id.get_ref<const std::string&>();
  int64_t whole = 0;
  // Integer text is tried first, so it converts exactly. Other text is read as a float, so "42.5"
  // fails as a fraction.
  if (TryStrToInt64(text, whole)) return TryJSONInteger(TJSON(whole), low, high, TFraction::Refuse, out);
  double number = 0;
  return TryStrToFloat(text, number) && TryJSONInteger(TJSON(number), low, high, TFraction::Refuse, out);
}

}  // namespace

int64_t TWebSiteComm::RESTPost(const std::string& resource, const TJSON& object) {
  const TJSON created = webClient_->RESTPost(resource, object);
  const auto id = created.find("ID");
  int64_t value = 0;
  // A missing or unusable ID throws EConvertError quoting the whole created record.
  if (id == created.end() || !TryCreatedID(*id, value))
    throw EConvertError(Format("No valid \"ID\" in the created record: %s", JSONText(created).c_str()));
  return value;
}

void TWebSiteComm::RESTPut(const std::string& resource, const TJSON& object, int64_t id) {
  webClient_->RESTUpdate(resource, object, id);
}

void TWebSiteComm::PushContactStatus(const std::string& text) { PushStatus(text + ": website contacteren."); }

void TWebSiteComm::ShowProgress(const std::string& text, int position, int count) {
  // ShowProgress("Leerlingen", 3, 10) shows "Leerlingen: verwerking 3/10".
  ShowStatus(text + Format(": verwerking %d/%d", position, count));
}

}  // namespace notilo
