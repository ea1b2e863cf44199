/*
 * Applies command-line options over the settings already read from the per-user file, taking the
 * arguments from GApplication or none when it is absent. A config option reads a further file over
 * the current values before the single options are applied, so those still win. A new user name
 * clears the stored password unless a password option follows, the filename option is resolved
 * from the starting folder, and a databank name is used only when no file is named.
 */
#include "base/cmdline.h"
#include "base/numconv.h"
#include "core/application.h"
#include "core/config.h"
#include "core/status.h"

namespace notilo {

namespace {

TCommandLine RunCommandLine() { return TCommandLine(GApplication ? GApplication->Arguments() : std::vector<std::string>()); }

}  // namespace

bool TEnvironment::CommandLineSaysLocal() { return !RunCommandLine().GetOptionValue('o', "offline").empty(); }

void TEnvironment::ProcessCommandLine() {
  TStatusScope status("Commandolijn parameters verwerken");
  const TCommandLine cmd = RunCommandLine();

  if (cmd.HasOption("nousersave")) NoUserSave_ = true;
  if (cmd.HasOption("sharedinstall")) {
    NoUserSave_ = true;
    AdminUserName_.clear();
    SyncUser_.clear();
    SaveSyncPassword_ = false;
    SyncPassword_.clear();
    SyncUserID_ = -1;
  }
  const std::string config = cmd.GetOptionValue('c', "config");
  if (!config.empty()) {
    ReadConfig(config);
    NewConfig_ = false;
  }
  if (cmd.HasOption('n', "new")) ForceCreate_ = true;
  const std::string username = cmd.GetOptionValue('u', "username");
  if (!username.empty()) {
    DBUsername_ = username;
    DBPassword_.clear();
  }
  const std::string adminUser = cmd.GetOptionValue('U', "adminusername");
  if (!adminUser.empty()) AdminUserName_ = adminUser;
  const std::string password = cmd.GetOptionValue('p', "password");
  if (!password.empty()) DBPassword_ = password;
  // The file named is the file at that path from the folder the program was started in.
  const std::string fileName = cmd.GetOptionValue('f', "filename");
  if (!fileName.empty()) SetDBFilename(ResolvedPath(fileName));
  const std::string databank = cmd.GetOptionValue('d', "databank");
  if (fileName.empty() && !databank.empty()) SetDBName(databank);
  const std::string folder = cmd.GetOptionValue('m', "map");
  if (!folder.empty()) {
    SetBoekenmap(folder);
    // The list's files are found from the folder now given.
    if (!fileName.empty()) {
      const TDatabank* item = Databanken_->FindByFile(Boekenmap_, DBFilename_);
      DBName_ = item ? item->Name() : std::string();
    }
  }
  if (cmd.HasOption('e', "embedded")) Embedded_ = true;
  if (!cmd.GetOptionValue('o', "offline").empty()) Persistence_ = pmLocal;
  if (cmd.HasOption('l', "log")) {
    // One value serves as the log file's name and as the log level.
    const std::string log = cmd.GetOptionValue('l', "log");
    if (log.empty()) {
      Logging_ = true;
    } else if (log == "0") {
      Logging_ = false;
    } else if (log == "console") {
      Logging_ = true;
      LogToConsole_ = true;
    } else {
      Logging_ = true;
      LogFileName_ = log;
      LogLevel_ = StrToIntDef(log, 1);
    }
    // Verbose is reset to false when the verbose option is absent.
    if (Logging_) Verbose_ = cmd.HasOption('v', "verbose");
  }
  if (cmd.HasOption('r', "errorreport")) SetSendErrorReport(true);
}

}  // namespace notilo
