#pragma once
// A stand-in school web service for window tests: started from
// $NOTILO_BINARY_DIR/bin/schoolserver on a free loopback port with a fresh
// database and the sample school, stopped with SIGTERM when the object goes.
// A web client of its own, logged on as the sample teacher, looks at and
// prepares the service's records directly.
#include <sys/types.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace notilo {
class TEnvironment;
class TOvixWebClient;
}  // namespace notilo

namespace notilo::testing {

inline constexpr const char* kStandInUser = "docent";
inline constexpr const char* kStandInPassword = "geheim";

class TUiStandIn {
public:
  TUiStandIn();
  ~TUiStandIn();
  TUiStandIn(const TUiStandIn&) = delete;
  TUiStandIn& operator=(const TUiStandIn&) = delete;

  int Port() const { return port_; }
  // The website address with its trailing "/".
  std::string WebSite() const;

  // Every request the service received since the last ClearRequests.
  nlohmann::json Requests();
  void ClearRequests();
  // New rows get the highest ID of their resource + 1 (true), or IDs never handed out before.
  void SetReuseIDs(bool reuse);

  // Creates a gradebook record; its ID.
  int AddNotilo(const std::string& naam, int schooljaar);
  // Every gradebook record, the deleted ones included.
  nlohmann::json AllNotilos();

private:
  nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body = "");
  TOvixWebClient& Client();

  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
  std::unique_ptr<TOvixWebClient> client_;
};

// Puts the stand-in's website and the sample teacher's credentials into the
// configuration.
void SetStandInCredentials(TEnvironment& config, const TUiStandIn& standIn);

// A loopback port that is bound but never listens: connections are refused,
// and no other program takes the port while the object lives.
class TClosedPort {
public:
  TClosedPort();
  ~TClosedPort();
  TClosedPort(const TClosedPort&) = delete;
  TClosedPort& operator=(const TClosedPort&) = delete;
  int Port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace notilo::testing
