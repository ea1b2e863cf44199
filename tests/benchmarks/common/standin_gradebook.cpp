#include "tests/benchmarks/common/standin_gradebook.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/availablenotilo.h"
#include "server/registervisitors.h"

namespace notilo::bench {

namespace {

testing::TStandInOptions Options(const std::string& notilo) {
  testing::TStandInOptions options;
  options.Seed = false;
  options.Generate = "classes=1,pupils=1,periods=0,subjects=0,notilo=" + notilo;
  return options;
}

}  // namespace

TStandInGradebook::TStandInGradebook(const std::string& notilo) : standIn_(Options(notilo)) {
  // Points the configuration folder at config_ before the environment is made.
  setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
  auto env = std::make_unique<TEnvironment>(false);
  env->SetSyncWebSite(standIn_.WebSite());
  env->SetSyncUser("docent");
  env->SetSyncPassword("geheim");
  env->SetSyncLoginType(ltUser);
  SetGEnvironment(std::move(env));
  // Registered once per process: several benchmarks make a set-up each.
  static bool registered = false;
  if (!registered) RegisterRESTVisitors();
  registered = true;
  GRemoteMode = true;
  SetRESTConnection(&connection_);
  // A refused logon throws, so a benchmark fails during set-up instead of timing nothing.
  if (comm_.Connect(*GEnvironment()) != kConnectOK) throw std::runtime_error("logon refused");
  TAvailableNotiloList list;
  list.Read();
  // Takes the first listed gradebook's ID for NotiloID().
  notiloID_ = list.GetItems(0)->GetID();
}

TStandInGradebook::~TStandInGradebook() {
  SetRESTConnection(nullptr);
  SetGNotilo(nullptr);
  SetGEnvironment(nullptr);
}

double TStandInGradebook::Requests() { return standIn_.Stats()["requests"].get<double>(); }

}  // namespace notilo::bench
