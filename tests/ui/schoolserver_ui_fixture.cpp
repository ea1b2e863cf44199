#include "tests/ui/schoolserver_ui_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "core/config.h"
#include "server/ovixwebclient.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo::testing {

TUiStandIn::TUiStandIn() : dir_(MakeTempFolder("schoolserver-ui-")) {
  const TStandInProcess process = StartStandIn({}, dir_);
  pid_ = process.Pid;
  port_ = process.Port;
}

TUiStandIn::~TUiStandIn() {
  client_.reset();
  StopStandIn(pid_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TUiStandIn::WebSite() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

nlohmann::json TUiStandIn::Control(const std::string& method, const std::string& path, const std::string& body) {
  return StandInControl(WebSite(), method, path, body);
}

nlohmann::json TUiStandIn::Requests() { return Control("GET", "requests"); }
void TUiStandIn::ClearRequests() { Control("DELETE", "requests"); }
void TUiStandIn::SetReuseIDs(bool reuse) { Control("POST", "ids", reuse ? "reuse" : "new"); }

// The client is built and logged on at the first call only; later calls return the same client.
TOvixWebClient& TUiStandIn::Client() {
  if (!client_) {
    client_ = std::make_unique<TOvixWebClient>();
    client_->SetURL(WebSite());
    client_->TimeoutMs = 10000;
    if (!client_->Authenticate(kStandInUser, kStandInPassword))
      throw std::runtime_error("The stand-in refused the sample teacher");
  }
  return *client_;
}

// The new row gets sort order 0 and row height 20; the ID is read from the row the service sends
// back, and at() throws if that row has no ID.
int TUiStandIn::AddNotilo(const std::string& naam, int schooljaar) {
  const TJSON row = Client().RESTPost(
      "notilo", TJSON{{"Naam", naam}, {"Schooljaar", schooljaar}, {"LeerlingSort", 0}, {"Rowheight", 20}});
  return row.at("ID").get<int>();
}

nlohmann::json TUiStandIn::AllNotilos() { return Client().RESTGetList("notilo", "", "ShowDeleted=1"); }

void SetStandInCredentials(TEnvironment& config, const TUiStandIn& standIn) {
  SetStandInLogin(config, standIn.WebSite());
}

// Binding to port 0 lets the system pick a free loopback port, which getsockname then reads back;
// on either failure the socket is closed before the throw.
TClosedPort::TClosedPort() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("Cannot open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd_);
    throw std::runtime_error("Cannot bind a loopback port");
  }
  // The port comes back in network byte order, hence ntohs.
  port_ = ntohs(address.sin_port);
}

TClosedPort::~TClosedPort() { close(fd_); }

}  // namespace notilo::testing
