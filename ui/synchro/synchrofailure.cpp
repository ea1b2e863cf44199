#include "ui/synchro/synchrofailure.h"

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "ui/common/savefailure.h"

namespace notilo {

namespace {

constexpr const char* kLogonFailed = "Kan niet aanmelden op de website:";

}  // namespace

bool ConnectOrShowFailure(TWebSiteComm& comm, const std::vector<std::string>& notDone) {
  TEnvironment* config = GEnvironment();
  if (config == nullptr) {
    ShowSaveFailure(kLogonFailed, notDone, ENotilo("Er zijn geen instellingen om mee aan te melden."));
    return false;
  }
  int answer = kConnectOK;
  try {
    answer = comm.Connect(*config);
  } catch (const std::exception& e) {
    // A failed logon request: its cause is in the connection, in Dutch.
    if (const ENotilo* known = comm.ConnectFailure()) {
      ShowSaveFailure(std::string(kLogonFailed) + "\n" + known->Message(), notDone, *known);
      return false;
    }
    ShowSynchroFailure(kLogonFailed, notDone, e);
    return false;
  }
  if (answer == kConnectOK) return true;
  // The connection knows why: the cause the library reported, or the refusal.
  std::string cause =
      answer == kConnectNoAPI ? "Kan de website niet contacteren." : "Aanmeldgegevens zijn niet correct.";
  ENotilo failure(cause);
  if (const ENotilo* known = comm.ConnectFailure()) {
    cause = known->Message();
    failure = *known;
  }
  ShowSaveFailure(std::string(kLogonFailed) + "\n" + cause, notDone, failure);
  return false;
}

void ShowSynchroFailure(const std::string& firstLine, const std::vector<std::string>& notDone,
                        const std::exception& cause) {
  // The first line of the program's own message is written for the teacher;
  // a library's or the server's text stays behind the details.
  std::string text = firstLine;
  if (dynamic_cast<const ENotilo*>(&cause) != nullptr) {
    const std::string message = cause.what();
    const std::string first = message.substr(0, message.find_first_of("\r\n"));
    if (!first.empty()) text += "\n" + first;
  }
  ShowSaveFailure(text, notDone, cause);
}

}  // namespace notilo
