#pragma once
// A stand-in school web service of its own for a test: started from
// $NOTILO_BINARY_DIR/bin/schoolserver on a free loopback port with a fresh
// database, stopped with SIGTERM when the object goes.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"

namespace notilo::testing {

struct TStandInOptions {
  bool Seed = true;          // the sample school
  std::string Generate;      // --generate SPEC
  std::string Faults;        // --faults SPEC
  std::string Db;            // --db FILE; empty: a fresh one of its own
  bool ReuseIDs = false;     // --reuse-ids
};

class TStandIn {
public:
  explicit TStandIn(const TStandInOptions& options = {});
  ~TStandIn();
  TStandIn(const TStandIn&) = delete;
  TStandIn& operator=(const TStandIn&) = delete;

  int Port() const { return port_; }
  // The stand-in's process, for benchmarks that measure its CPU time.
  pid_t Pid() const { return pid_; }
  // The website address with its trailing "/".
  std::string WebSite() const;
  std::string ServerRoot() const { return WebSite() + "bin/server.fcgi"; }

  // The control paths of the stand-in.
  nlohmann::json Stats();
  nlohmann::json Requests();
  void ClearRequests();
  void SetFaults(const std::string& spec);
  // "match", "refuse" or "ignore": what list calls do with filters the interface does not document.
  void SetUnknownFilters(const std::string& mode);
  // New rows get the highest ID of their resource + 1 (true), or IDs never handed out before.
  void SetReuseIDs(bool reuse);
  // New rows of the resource are numbered from `first` on (0: as before).
  void SetFirstID(const std::string& resource, int64_t first);
  // Closes every client connection, as a service does with idle ones.
  void Disconnect();
  nlohmann::json Uploads();
  // Sends SIGTERM and waits: the exit status, or -1 when it had to be killed.
  int Stop();

private:
  nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body = "");
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

// The pieces TStandIn is made of, for fixtures that keep a stand-in their own way.
struct TStandInProcess {
  pid_t Pid = -1;
  int Port = 0;
};
// Starts the stand-in with its database in `dir` unless `options` name one;
// when it does not start, `dir` is removed and the error thrown.
TStandInProcess StartStandIn(const TStandInOptions& options, const std::string& dir);
// Sends SIGTERM and waits: the exit status, or -1 when it had to be killed.
int StopStandIn(pid_t pid);
// Calls a control path (below "_control/") of the stand-in at `webSite`.
nlohmann::json StandInControl(const std::string& webSite, const std::string& method, const std::string& path,
                              const std::string& body = "");
// A fresh folder below the system's temporary folder, its name starting with `prefix`.
std::string MakeTempFolder(const std::string& prefix);
// Puts the stand-in's website and the sample teacher's credentials into `config`.
void SetStandInLogin(TEnvironment& config, const std::string& webSite);

// A folder of its own below the system's temporary folder, removed with the object.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// A configuration that logs on to the stand-in as the sample teacher; its
// per-user folder lies under `configDir` (XDG_CONFIG_HOME is set to it).
std::unique_ptr<TEnvironment> StandInEnvironment(const TStandIn& standIn, const std::string& configDir);

// The whole content of a file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

}  // namespace notilo::testing
