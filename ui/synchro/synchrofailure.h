#pragma once
// How the synchronisation, report-period and upload dialogs tell a failure:
// as a failed save is told, with a Dutch first line, what did not reach the
// administration, and the server's or library's own text behind the details.
#include <exception>
#include <string>
#include <vector>

namespace notilo {

class TWebSiteComm;

// Logs `comm` on with the run's saved configuration, without the logon
// dialog. True when logged on; otherwise the failure is shown ("Kan niet
// aanmelden op de website:" and its cause, then `notDone`) and false.
bool ConnectOrShowFailure(TWebSiteComm& comm, const std::vector<std::string>& notDone);

// The failure box for `cause`: `firstLine`, the program's own message when
// `cause` carries one (ENotilo), then `notDone`; the cause's whole text
// behind the details.
void ShowSynchroFailure(const std::string& firstLine, const std::vector<std::string>& notDone,
                        const std::exception& cause);

}  // namespace notilo
