#pragma once
// The connection to the school's web service: one web client, the logon with
// the configured website settings, the age of that logon, and the REST
// wrappers the rest of the program calls. The administration calls are
// further methods of TWebSiteComm.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "core/mdlnotilo.h"
#include "server/ovixwebclient.h"

namespace notilo {

class TEnvironment;

// Results of Connect.
inline constexpr int kConnectOK = 0;
inline constexpr int kConnectNoAPI = 1;
inline constexpr int kConnectRefused = 2;

class TWebSiteComm {
public:
  TWebSiteComm();
  ~TWebSiteComm();
  TWebSiteComm(const TWebSiteComm&) = delete;
  TWebSiteComm& operator=(const TWebSiteComm&) = delete;

  TOvixWebClient* WebClient() const { return webClient_.get(); }
  const std::string& SchoolDataUser() const { return schoolDataUser_; }
  TDateTime LastLogin() const { return lastLogin_; }

  // The clock of LastLogin and LoginExpired.
  std::function<TDateTime()> Clock = [] { return Now(); };

  // Saves the configuration, loads the API description and logs on:
  // kConnectOK, kConnectNoAPI or kConnectRefused. Raises ENotilo for missing
  // settings and for every other failure of the logon.
  int Connect(TEnvironment& environment);
  // More than 10 whole minutes since the last successful Connect (always
  // true before the first one).
  bool LoginExpired() const;
  void SetSchoolDataUser(const std::string& text);
  // The query with "Limit=0" added unless it names a limit already.
  static std::string AddLimit(const std::string& query);

  std::optional<TJSON> RESTGetJSON(const std::string& resource, const std::string& id, const std::string& query);
  TJSON RESTGetList(const std::string& resource, const std::string& id, const std::string& query);
  // The "ID" of the created record.
  int32_t RESTPost(const std::string& resource, const TJSON& object);
  void RESTPut(const std::string& resource, const TJSON& object, int64_t id);

  void PushContactStatus(const std::string& text);
  void ShowProgress(const std::string& text, int position, int count);

private:
  bool DoLogin(const TEnvironment& environment);

  // Declared first so that it goes last: the request log is closed before
  // the client that writes to it.
  std::unique_ptr<TOvixWebClient> webClient_;
  std::unique_ptr<TRequestLog> requestLog_;
  std::string schoolDataUser_;
  TDateTime lastLogin_ = 0;
};

// The shared connection of the persistence visitors and the main window;
// created by GetWebSiteComm on first use, freed at program end.
extern std::unique_ptr<TWebSiteComm> GWebSiteComm;
TWebSiteComm* GetWebSiteComm();

// "/" to append to a website address that ends in a host or folder name
// without a document: true when nothing follows the last "/" of its path.
bool WebSiteNeedsSlash(const std::string& address);

}  // namespace notilo
