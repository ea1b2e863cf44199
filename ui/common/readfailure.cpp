#include "ui/common/readfailure.h"

#include "base/exceptions.h"
#include "base/format.h"
#include "core/mdlnotilo.h"
#include "server/ovixwebclient.h"
#include "server/restvisitor.h"
#include "ui/common/savefailure.h"

namespace notilo {

std::string ReadFailureCause(const std::exception& cause) {
  // The first line of the program's own message is written for the teacher
  // (but for the renewed logon's); a library's or the server's text is not.
  if (dynamic_cast<const ERESTLogonFailed*>(&cause) != nullptr) return "Kan niet opnieuw aanmelden op de website.";
  if (dynamic_cast<const ENotilo*>(&cause) != nullptr) {
    const std::string message = cause.what();
    return message.substr(0, message.find_first_of("\r\n"));
  }
  if (const auto* web = dynamic_cast<const EOvixWebClient*>(&cause)) {
    if (web->Status() > 0) return Format("De server meldde een fout (%d).", web->Status());
    // Worded as the logon words a website it cannot reach.
    if (web->Status() == kNoReply) return "Kan de website niet contacteren: er is geen verbinding.";
    return "De server gaf geen bruikbaar antwoord.";
  }
  return "";
}

void ShowReadFailure(const std::string& firstLine, const std::vector<std::string>& notRead,
                     const std::exception& cause) {
  ShowFailureBox(firstLine, ReadFailureCause(cause), "Niet gelezen", notRead, cause);
}

bool ReadOrShowFailure(const std::string& firstLine, const std::vector<std::string>& notRead,
                       const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const std::exception& e) {
    ShowReadFailure(firstLine, notRead, e);
    return false;
  }
}

}  // namespace notilo
