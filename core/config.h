#pragma once
// The configuration of the run: defaults, then the per-user configuration file
// "notilo.ini", then the command line. Every setting that outlives a run is a
// property here and one key of that file.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"

namespace notilo {

class TIniFile;

// The configuration folder cannot be created.
NOTILO_DECLARE_EXCEPTION(EConfiguration, Exception);

enum TPersistenceMode : int { pmLocal, pmRemote };
enum TLoginType : int { ltNone, ltUser, ltOffice365 };

class TLoginTypes {
public:
  constexpr TLoginTypes() = default;
  constexpr TLoginTypes(std::initializer_list<TLoginType> types) {
    for (TLoginType t : types) bits_ |= Bit(t);
  }
  constexpr bool Contains(TLoginType t) const { return (bits_ & Bit(t)) != 0; }
  constexpr void Include(TLoginType t) { bits_ |= Bit(t); }
  constexpr void Exclude(TLoginType t) { bits_ &= static_cast<uint8_t>(~Bit(t)); }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TLoginTypes a, TLoginTypes b) = default;

private:
  static constexpr uint8_t Bit(TLoginType t) { return static_cast<uint8_t>(1u << static_cast<int>(t)); }
  uint8_t bits_ = 0;
};

// "pmLocal" / "pmRemote"; reading ignores case and gives pmRemote for a text
// that names no mode, the program's ordinary mode.
std::string PersistenceModeToStr(TPersistenceMode mode);
TPersistenceMode StrToPersistenceMode(const std::string& text);
// "" / "user" / "office365".
std::string LoginTypeToStr(TLoginType type);
bool TryStrToLoginType(const std::string& text, TLoginType& type);
// Raises EConvertError "Not a valid login type: "%s"".
TLoginType StrToLoginType(const std::string& text);
// The login types named in the text, words split at blanks, commas, "[" and "]".
TLoginTypes StrToLoginTypes(const std::string& text);
// The program's folder followed by "notilo".
std::string DefaultBoekenmap();
// The full path of a file: a relative one taken from the folder the program
// runs in, resolved by the file system as far as it exists (links, "." and
// ".."); the part that does not exist stays as written.
std::string ResolvedPath(const std::string& path);

// Passwords are stored XOR-ed with a fixed key and written as hexadecimal.
std::string ScramblePassword(const std::string& plain);
std::string UnscramblePassword(const std::string& scrambled);

class TDatabanken;

// One gradebook the configuration knows.
class TDatabank {
public:
  explicit TDatabank(TDatabanken* owner) : owner_(owner) {}

  const std::string& Filename() const { return filename_; }
  void SetFilename(const std::string& value) { filename_ = value; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& value) { name_ = value; }
  bool Last() const { return last_; }
  // True clears Last of every other entry of the same list.
  void SetLast(bool value);
  int Schooljaar() const { return schooljaar_; }
  void SetSchooljaar(int value) { schooljaar_ = value; }
  // The server's ID; 0 or less while the gradebook does not exist there.
  int64_t ID() const { return id_; }
  void SetID(int64_t value) { id_ = value; }
  // Made from the command line or the configuration's own gradebook settings.
  bool Forced() const { return forced_; }
  void SetForced(bool value) { forced_ = value; }

  // The school year's digits followed by the name.
  std::string SectionName() const;
  // A leading four-character number above 1900 becomes the school year.
  void SetSectionName(const std::string& value);

private:
  TDatabanken* owner_;
  std::string filename_;
  std::string name_;
  bool last_ = false;
  int schooljaar_ = 0;
  int64_t id_ = 0;
  bool forced_ = false;
};

// The gradebooks the configuration knows, kept in the section "Databanken".
class TDatabanken {
public:
  size_t Count() const { return items_.size(); }
  TDatabank* GetDatabank(size_t index) const { return items_.at(index).get(); }
  TDatabank* AddDatabank(const std::string& name, int schooljaar);
  // The last entry with the name (ASCII case ignored) in that school year.
  TDatabank* FindDatabank(const std::string& name, int schooljaar) const;
  // The last entry whose file, with a relative name taken from `folder`,
  // resolves to the same full path as `path` (taken from `folder` as well).
  TDatabank* FindByFile(const std::string& folder, const std::string& path) const;
  void Clear() { items_.clear(); }

  void ReadFromIni(const TIniFile& ini);
  // Writes the list, keeping every entry the file holds that this list does
  // not (another mode's or another run's gradebooks are never dropped), and a
  // file name the file knows for an entry that has none here.
  void WriteToIni(TIniFile& ini) const;

private:
  std::vector<std::unique_ptr<TDatabank>> items_;
};

#define NOTILO_ENV_PROPERTY(Type, Name)                     \
public:                                                     \
  const Type& Name() const { return Name##_; }              \
  void Set##Name(const Type& value) { Name##_ = value; }    \
                                                            \
private:                                                    \
  Type Name##_{};

class TEnvironment {
public:
  // With load: the per-user file and then the command line over the defaults.
  explicit TEnvironment(bool load);
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

  void SetDefaults();
  void ReadConfig(const std::string& fileName);
  void WriteConfig(const std::string& fileName);
  void LoadConfig();
  void SaveConfig();
  void SaveDatabanken();
  void ProcessCommandLine();
  // The command line asks for local mode ("o" with a value): known before the
  // file is read, so the local settings and the gradebook list are read then.
  static bool CommandLineSaysLocal();
  // The per-user configuration folder with a trailing delimiter; with create
  // set it is made when missing (EConfiguration when that fails).
  static std::string GetConfigDir(bool create);
  static int CurrentSchooljaar();

  bool IsLocal() const { return Persistence_ == pmLocal; }
  bool IsRemote() const { return Persistence_ == pmRemote; }
  bool HasSyncCredentials() const;

  const std::string& Boekenmap() const { return Boekenmap_; }
  void SetBoekenmap(const std::string& value);
  const std::string& DBFilename() const { return DBFilename_; }
  // Also sets DBName: the name of the entry whose file is the same file.
  void SetDBFilename(const std::string& value);
  // The full, resolved path of a gradebook file named as the list names it:
  // relative to Boekenmap, or absolute; empty for an empty name.
  std::string LocalFilePath(const std::string& filename) const;
  const std::string& DBName() const { return DBName_; }
  void SetDBName(const std::string& value);
  bool SendErrorReport() const { return SendErrorReport_; }
  void SetSendErrorReport(bool value);
  int MinReportInterval() const { return MinReportInterval_; }
  void SetMinReportInterval(int value);
  // The scrambled form of SyncPassword.
  std::string WebsitePassword() const;
  void SetWebsitePassword(const std::string& value);

  TDatabanken& Databanken() { return *Databanken_; }
  const TDatabanken& Databanken() const { return *Databanken_; }

  NOTILO_ENV_PROPERTY(TPersistenceMode, Persistence)
  NOTILO_ENV_PROPERTY(std::string, BackupDir)
  NOTILO_ENV_PROPERTY(std::string, DBUsername)
  NOTILO_ENV_PROPERTY(std::string, DBPassword)
  NOTILO_ENV_PROPERTY(std::string, DBCreateScriptFileName)
  NOTILO_ENV_PROPERTY(bool, ForceCreate)
  NOTILO_ENV_PROPERTY(bool, Embedded)
  NOTILO_ENV_PROPERTY(bool, AllowSQL)
  NOTILO_ENV_PROPERTY(std::string, AdminUserName)
  NOTILO_ENV_PROPERTY(bool, NoUserSave)
  NOTILO_ENV_PROPERTY(TLoginTypes, LoginTypes)
  NOTILO_ENV_PROPERTY(TLoginType, DefaultLoginType)
  NOTILO_ENV_PROPERTY(bool, OpenPuntenDefault)
  NOTILO_ENV_PROPERTY(bool, ShowCalcToetsAantal)
  NOTILO_ENV_PROPERTY(bool, ShowNotSentOnChange)
  NOTILO_ENV_PROPERTY(int, DesignDPI)
  NOTILO_ENV_PROPERTY(std::string, FormsDir)
  NOTILO_ENV_PROPERTY(std::string, ReportFontName)
  NOTILO_ENV_PROPERTY(std::string, SyncWebSite)
  NOTILO_ENV_PROPERTY(std::string, SyncUser)
  NOTILO_ENV_PROPERTY(int, SyncUserID)
  NOTILO_ENV_PROPERTY(TLoginType, SyncLoginType)
  NOTILO_ENV_PROPERTY(bool, SaveSyncPassword)
  NOTILO_ENV_PROPERTY(bool, CheckUpdates)
  NOTILO_ENV_PROPERTY(std::string, SynchroDumpFile)
  NOTILO_ENV_PROPERTY(bool, Logging)
  NOTILO_ENV_PROPERTY(int, LogLevel)
  NOTILO_ENV_PROPERTY(bool, Verbose)
  NOTILO_ENV_PROPERTY(bool, LogToConsole)
  NOTILO_ENV_PROPERTY(std::string, LogFileName)
  NOTILO_ENV_PROPERTY(bool, LogToGUI)
  NOTILO_ENV_PROPERTY(bool, KeepLogs)
  NOTILO_ENV_PROPERTY(std::string, ErrorReportURL)
  NOTILO_ENV_PROPERTY(std::string, ErrorReportClientID)
  NOTILO_ENV_PROPERTY(bool, SimulateErrorOnClose)
  // The plain website password (not published).
  NOTILO_ENV_PROPERTY(std::string, SyncPassword)
  // The last file read by ReadConfig.
  NOTILO_ENV_PROPERTY(std::string, ConfigFileName)
  // No per-user configuration file existed at start-up.
  NOTILO_ENV_PROPERTY(bool, NewConfig)

private:
  std::unique_ptr<TDatabanken> Databanken_;
  bool LocalFromCommandLine_ = false;
  std::string Boekenmap_;
  std::string DBFilename_;
  std::string DBName_;
  bool SendErrorReport_ = false;
  int MinReportInterval_ = 15;
};

#undef NOTILO_ENV_PROPERTY

// The configuration of the run; null before CreateGEnvironment.
TEnvironment* GEnvironment();
// Creates it with loading (defaults, per-user file, command line).
void CreateGEnvironment();
// The configuration file written readable and writable by its owner only: it
// may hold the website password.
void WriteConfigFile(const TIniFile& ini);
// Replaces it (tests, shutdown with nullptr).
void SetGEnvironment(std::unique_ptr<TEnvironment> environment);

}  // namespace notilo
