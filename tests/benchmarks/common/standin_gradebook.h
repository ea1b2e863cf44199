#pragma once
// A generated gradebook on a stand-in of its own, with the program logged on
// to it in remote mode: the set-up of the benchmarks that read and save
// through the REST visitors.
#include <string>

#include "server/commwebsite.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo::bench {

class TStandInGradebook {
public:
  // `notilo` is the stand-in's generator spec of the gradebook ("GxPxT..." ).
  explicit TStandInGradebook(const std::string& notilo);
  ~TStandInGradebook();
  TStandInGradebook(const TStandInGradebook&) = delete;
  TStandInGradebook& operator=(const TStandInGradebook&) = delete;

  int NotiloID() const { return notiloID_; }
  // Requests the stand-in has answered so far.
  double Requests();
  pid_t StandInPid() const { return standIn_.Pid(); }

private:
  testing::TTempDir config_;
  testing::TStandIn standIn_;
  TWebSiteComm comm_;
  TWebSiteRESTConnection connection_{comm_};
  int notiloID_ = 0;
};

}  // namespace notilo::bench
