/*
 * Holds the run's settings in one TEnvironment, filled from defaults, an INI file and the command
 * line, and keeps the list of known gradebooks (TDatabanken of TDatabank) in sections of their
 * own. The constructor sets defaults, notes whether the command line asks for local mode, reads
 * the per-user file through LoadConfig and ReadConfig, then lets ProcessCommandLine override. Two
 * switches, local mode and NoUserSave, decide which keys are read and written, so local-only
 * settings and per-user credentials are skipped or blanked together. Saving rereads the existing
 * file so unknown keys and other runs' gradebooks survive, and passwords are stored scrambled as
 * hexadecimal.
 */
#include "core/config.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "base/appdirs.h"
#include "base/datetime.h"
#include "base/format.h"
#include "base/inifile.h"
#include "base/numconv.h"
#include "base/safefile.h"
#include "base/textutil.h"
#include "core/application.h"
#include "core/status.h"

namespace notilo {

namespace {

// Stored files rely on these two: changing either garbles every saved password.
constexpr char kScrambleKey[] = "OvixNtlj";
// The modulus of the key index in both directions, so byte 9 of a password reuses key character 1;
// it must equal the key's length.
constexpr size_t kScrambleKeyLength = 8;
// Also the default ReadConfig scrambles for a missing Password key, so unscrambling that default
// gives this value back.
constexpr char kDefaultDBPassword[] = "Puntlijst";

constexpr char kConfigFileName[] = "notilo.ini";
constexpr char kSecConfiguration[] = "Configuration";
constexpr char kSecSynchronization[] = "Synchronization";
constexpr char kSecLogging[] = "Logging";
constexpr char kSecDatabanken[] = "Databanken";
constexpr char kItemPrefix[] = "Databank";

// GEnvironment hands out the raw pointer, valid only until CreateGEnvironment or SetGEnvironment
// replaces this instance.
std::unique_ptr<TEnvironment> GEnvironmentInstance;

// Returns -1 for any character that is not a hexadecimal digit; UnscramblePassword tests for that.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DefaultFormsDir() { return ProgramFolder() + "Forms/"; }

// For the section name "2023Wiskunde" this gives "Databank_2023Wiskunde", the section holding that
// entry's Filename, Last and Schooljaar.
std::string ItemSection(const std::string& sectionName) { return std::string(kItemPrefix) + "_" + sectionName; }

}  // namespace

std::string PersistenceModeToStr(TPersistenceMode mode) { return mode == pmLocal ? "pmLocal" : "pmRemote"; }

TPersistenceMode StrToPersistenceMode(const std::string& text) {
  // Only the text pmLocal, in any case, selects local mode; an empty or misspelled value gives
  // pmRemote.
  return SameText(text, "pmLocal") ? pmLocal : pmRemote;
}

std::string LoginTypeToStr(TLoginType type) {
  switch (type) {
    case ltUser: return "user";
    case ltOffice365: return "office365";
    case ltNone: break;
  }
  // ltNone has no text: it maps to "", which TryStrToLoginType rejects, so it does not survive a
  // round trip.
  return "";
}

bool TryStrToLoginType(const std::string& text, TLoginType& type) {
  // Case is ignored, so "Office365" is accepted; on failure type is left untouched.
  const std::string lower = LowerCase(text);
  if (lower == "user") type = ltUser;
  else if (lower == "office365") type = ltOffice365;
  else return false;
  return true;
}

TLoginType StrToLoginType(const std::string& text) {
  TLoginType type;
  if (!TryStrToLoginType(text, type)) throw EConvertError(Format("Not a valid login type: \"%s\"", text.c_str()));
  return type;
}

TLoginTypes StrToLoginTypes(const std::string& text) {
  TLoginTypes types;
  std::string word;
  // Runs at each separator and once at the end; empty words from adjacent separators and unknown
  // words are dropped. "[user, office365]" yields both types, while "user;x" yields none because
  // ';' is no separator.
  auto flush = [&] {
    TLoginType type;
    if (TryStrToLoginType(word, type)) types.Include(type);
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '[' || c == ']') flush();
    else word += c;
  }
  flush();
  return types;
}

std::string DefaultBoekenmap() { return ProgramFolder() + "notilo"; }

std::string ResolvedPath(const std::string& path) {
  namespace fs = std::filesystem;
  // An empty path stays empty, and a path that cannot be made absolute is returned unchanged.
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  // The longest beginning that exists is resolved by the file system; the
  // rest stays as written: a ".." after a folder that is not there climbs out
  // of nothing, so "boeken/weg/../klas.ovn" never names "boeken/klas.ovn".
  const std::vector<fs::path> parts(absolute.begin(), absolute.end());
  // Tries the longest leading part first and shortens it until canonical succeeds. For
  // /home/u/boeken/weg/../klas.ovn where only /home/u/boeken exists, it resolves /home/u/boeken
  // and appends weg, .. and klas.ovn as written.
  for (size_t existing = parts.size(); existing > 0; --existing) {
    fs::path head;
    for (size_t i = 0; i < existing; ++i) head /= parts[i];
    fs::path resolved = fs::canonical(head, ec);
    if (ec) continue;
    for (size_t i = existing; i < parts.size(); ++i)
      if (parts[i] != ".") resolved /= parts[i];
    return resolved.string();
  }
  // Reached only when no leading part, not even the root, could be canonicalized.
  return absolute.string();
}

std::string ScramblePassword(const std::string& plain) {
  std::string out;
  // Each byte becomes two lowercase hex digits: a 5-character password gives 10 characters, an
  // empty one gives "".
  out.reserve(plain.size() * 2);
  for (size_t i = 0; i < plain.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(plain[i]) ^ static_cast<unsigned char>(kScrambleKey[i % kScrambleKeyLength]);
    out += Format("%02x", b);
  }
  return out;
}

std::string UnscramblePassword(const std::string& scrambled) {
  std::string out;
  // Reads pairs, so an odd trailing character is ignored; a pair that is not two hex digits counts
  // as 32 before the key is applied. Key index i / 2 matches the byte index ScramblePassword used.
  for (size_t i = 0; i + 1 < scrambled.size(); i += 2) {
    const int hi = HexDigit(scrambled[i]);
    const int lo = HexDigit(scrambled[i + 1]);
    const int byte = (hi < 0 || lo < 0) ? 32 : hi * 16 + lo;
    out += static_cast<char>(byte ^ static_cast<unsigned char>(kScrambleKey[(i / 2) % kScrambleKeyLength]));
  }
  return out;
}

// ---- TDatabank / TDatabanken

void TDatabank::SetLast(bool value) {
  last_ = value;
  if (!value || !owner_) return;
  // Other entries' last_ is written directly, not through SetLast, so clearing them does not
  // recurse; an entry without an owner only sets its own flag.
  for (size_t i = 0; i < owner_->Count(); ++i) {
    TDatabank* other = owner_->GetDatabank(i);
    if (other != this) other->last_ = false;
  }
}

// Schooljaar 2023 and name "Wiskunde" give "2023Wiskunde", which SetSectionName splits again.
std::string TDatabank::SectionName() const { return std::to_string(schooljaar_) + name_; }

void TDatabank::SetSectionName(const std::string& value) {
  int year = 0;
  // "2023Wiskunde" sets year 2023 and name "Wiskunde"; "1800Oud" or "Wisk" keep the whole text as
  // name and leave the school year unchanged.
  if (value.size() >= 4 && TryStrToInt(value.substr(0, 4), year) && year > 1900) {
    schooljaar_ = year;
    name_ = value.substr(4);
  } else {
    name_ = value;
  }
}

TDatabank* TDatabanken::AddDatabank(const std::string& name, int schooljaar) {
  auto item = std::make_unique<TDatabank>(this);
  item->SetName(name);
  item->SetSchooljaar(schooljaar);
  items_.push_back(std::move(item));
  return items_.back().get();
}

TDatabank* TDatabanken::FindDatabank(const std::string& name, int schooljaar) const {
  // Walks backwards so the latest of several matching entries wins.
  for (size_t i = items_.size(); i-- > 0;)
    if (SameText(items_[i]->Name(), name) && items_[i]->Schooljaar() == schooljaar) return items_[i].get();
  return nullptr;
}

TDatabank* TDatabanken::FindByFile(const std::string& folder, const std::string& path) const {
  const auto full = [&folder](const std::string& name) {
    // A name starting with '/' is absolute, any other is joined to folder, which SetBoekenmap
    // gives a trailing delimiter. front() needs a non-empty name, hence the empty checks before
    // each call.
    return ResolvedPath(name.front() == '/' ? name : folder + name);
  };
  if (path.empty()) return nullptr;
  const std::string wanted = full(path);
  for (size_t i = items_.size(); i-- > 0;)
    if (!items_[i]->Filename().empty() && full(items_[i]->Filename()) == wanted) return items_[i].get();
  return nullptr;
}

void TDatabanken::ReadFromIni(const TIniFile& ini) {
  // Count comes from the file: only the entries "Databank1" to "Databank<Count>"
  // that are there are read, in their numbers' order, however large Count is.
  const int count = ini.ReadInteger(kSecDatabanken, "Count", 0);
  const std::string_view prefix(kItemPrefix);
  std::map<int, std::string> entries;
  for (const std::string& key : ini.ReadSection(kSecDatabanken)) {
    if (!StartsText(prefix, key)) continue;
    const std::string digits = key.substr(prefix.size());
    int number = 0;
    if (!TryStrToInt(digits, number) || number < 1 || number > count || digits != std::to_string(number)) continue;
    entries.emplace(number, ini.ReadString(kSecDatabanken, key, ""));
  }
  // The map orders entries by number, so Databank2 is added before Databank10 whatever the key
  // order in the file.
  for (const auto& [number, sectionName] : entries) {
    TDatabank* item = AddDatabank("", 0);
    item->SetSectionName(sectionName);
    const std::string section = ItemSection(sectionName);
    item->SetFilename(ini.ReadString(section, "Filename", ""));
    // SetLast(true) clears the entries added before it, so when several are marked the
    // highest-numbered wins.
    item->SetLast(ini.ReadBool(section, "Last", false));
    // Set after SetSectionName so the Schooljaar key overrides a year taken from the section name;
    // without the key the current school year is used.
    item->SetSchooljaar(ini.ReadInteger(section, "Schooljaar", TEnvironment::CurrentSchooljaar()));
  }
}

void TDatabanken::WriteToIni(TIniFile& ini) const {
  // The file's present list, used to keep file names and entries this list lacks.
  TDatabanken inFile;
  inFile.ReadFromIni(ini);
  struct TLine {
    const TDatabank* item;
    std::string filename;
    bool last;
  };
  std::vector<TLine> lines;
  for (const auto& item : items_) {
    const TDatabank* known = inFile.FindDatabank(item->Name(), item->Schooljaar());
    std::string filename = item->Filename();
    // An entry with no file name here takes the one the file holds for the same name and year.
    if (filename.empty() && known != nullptr) filename = known->Filename();
    lines.push_back({item.get(), filename, item->Last()});
  }
  for (size_t i = 0; i < inFile.Count(); ++i) {
    const TDatabank* item = inFile.GetDatabank(i);
    // Entries only the file knows follow this list's entries and are never marked last.
    if (FindDatabank(item->Name(), item->Schooljaar()) == nullptr) lines.push_back({item, item->Filename(), false});
  }
  // The list is read back only in local mode, where only a gradebook with a
  // file can be reopened: the one marked last keeps its mark when a run that
  // opened a gradebook on the server (which has no file) writes the list.
  const auto lastWithFile = [&](const TLine& line) { return line.last && !line.filename.empty(); };
  if (std::none_of(lines.begin(), lines.end(), lastWithFile)) {
    const TDatabank* last = nullptr;
    for (size_t i = 0; i < inFile.Count(); ++i)
      if (inFile.GetDatabank(i)->Last() && !inFile.GetDatabank(i)->Filename().empty()) last = inFile.GetDatabank(i);
    if (last != nullptr) {
      for (TLine& line : lines)
        line.last = SameText(line.item->Name(), last->Name()) && line.item->Schooljaar() == last->Schooljaar();
    }
  }
  // Count takes the new size; higher-numbered DatabankN keys left from a longer list stay in the
  // file, but ReadFromIni ignores numbers above Count.
  ini.WriteInteger(kSecDatabanken, "Count", static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const TLine& line = lines[i];
    ini.WriteString(kSecDatabanken, kItemPrefix + std::to_string(i + 1), line.item->SectionName());
    const std::string section = ItemSection(line.item->SectionName());
    ini.WriteString(section, "Filename", line.filename);
    ini.WriteBool(section, "Last", line.last);
    ini.WriteInteger(section, "Schooljaar", line.item->Schooljaar());
  }
}

// ---- TEnvironment

TEnvironment::TEnvironment(bool load) : Databanken_(std::make_unique<TDatabanken>()) {
  // Defaults first; the command line's local flag must be known before LoadConfig because
  // ReadConfig uses it, and ProcessCommandLine runs last so its options win over the file.
  SetDefaults();
  if (load) {
    LocalFromCommandLine_ = CommandLineSaysLocal();
    LoadConfig();
    ProcessCommandLine();
  }
}

void TEnvironment::SetDefaults() {
  Persistence_ = pmRemote;
  // Through the setter so the folder gets its trailing delimiter.
  SetBoekenmap(DefaultBoekenmap());
  BackupDir_.clear();
  DBFilename_.clear();
  DBName_.clear();
  DBUsername_ = "OvixPunt";
  DBPassword_ = kDefaultDBPassword;
  DBCreateScriptFileName_.clear();
  ForceCreate_ = false;
  Embedded_ = true;
  AllowSQL_ = false;
  AdminUserName_.clear();
  NoUserSave_ = false;
  LoginTypes_ = TLoginTypes();
  DefaultLoginType_ = ltNone;
  OpenPuntenDefault_ = false;
  ShowCalcToetsAantal_ = false;
  ShowNotSentOnChange_ = false;
  DesignDPI_ = 0;
  FormsDir_ = DefaultFormsDir();
  ReportFontName_ = "Helvetica";
  SyncWebSite_.clear();
  SyncUser_.clear();
  SyncUserID_ = 0;
  SyncLoginType_ = ltNone;
  SaveSyncPassword_ = true;
  SyncPassword_.clear();
  CheckUpdates_ = true;
  SynchroDumpFile_.clear();
  Logging_ = false;
  LogLevel_ = 0;
  Verbose_ = false;
  LogToConsole_ = false;
  LogFileName_.clear();
  LogToGUI_ = false;
  KeepLogs_ = false;
  SendErrorReport_ = false;
  ErrorReportURL_.clear();
  ErrorReportClientID_.clear();
  MinReportInterval_ = 15;
  SimulateErrorOnClose_ = false;
}

bool TEnvironment::HasSyncCredentials() const {
  return !SyncWebSite_.empty() && !SyncUser_.empty() && !SyncPassword_.empty();
}

int TEnvironment::CurrentSchooljaar() { return SchooljaarOf(Now()); }

void TEnvironment::SetBoekenmap(const std::string& value) {
  // The delimiter lets callers join Boekenmap_ + filename directly; an empty folder stays empty.
  const std::string folder = value.empty() ? value : IncludeTrailingPathDelimiter(value);
  if (folder == Boekenmap_) return;
  Boekenmap_ = folder;
}

void TEnvironment::SetDBFilename(const std::string& value) {
  if (value == DBFilename_) return;
  DBFilename_ = value;
  // The same file however it is named: by its path relative to Boekenmap, a
  // link or a full path.
  const TDatabank* item = Databanken_->FindByFile(Boekenmap_, value);
  DBName_ = item ? item->Name() : std::string();
}

std::string TEnvironment::LocalFilePath(const std::string& filename) const {
  if (filename.empty()) return filename;
  return ResolvedPath(filename.front() == '/' ? filename : Boekenmap_ + filename);
}

void TEnvironment::SetDBName(const std::string& value) {
  if (value == DBName_) return;
  DBName_ = value;
  // Looks only in the current school year; with no match DBFilename becomes empty.
  const TDatabank* item = Databanken_->FindDatabank(value, CurrentSchooljaar());
  DBFilename_ = item ? item->Filename() : std::string();
}

void TEnvironment::SetSendErrorReport(bool value) {
  if (value == SendErrorReport_) return;
  SendErrorReport_ = value;
  // Turning reports on also turns logging on; turning them off leaves logging as it is.
  if (value) Logging_ = true;
}

void TEnvironment::SetMinReportInterval(int value) {
  // Zero or a negative value becomes 1, so -5 gives 1.
  const int interval = value <= 0 ? 1 : value;
  if (interval == MinReportInterval_) return;
  MinReportInterval_ = interval;
}

std::string TEnvironment::WebsitePassword() const { return ScramblePassword(SyncPassword_); }

void TEnvironment::SetWebsitePassword(const std::string& value) { SyncPassword_ = UnscramblePassword(value); }

void TEnvironment::ReadConfig(const std::string& fileName) {
  const TIniFile ini(fileName);
  ConfigFileName_ = fileName;
  const char* C = kSecConfiguration;
  Persistence_ = StrToPersistenceMode(ini.ReadString(C, "Persistence", "pmRemote"));
  // Local mode chosen on the command line reads what local mode needs, as the file's own choice does.
  const bool local = Persistence_ != pmRemote || LocalFromCommandLine_;
  if (local) {
    SetBoekenmap(ini.ReadString(C, "Boekenmap", DefaultBoekenmap()));
    BackupDir_ = ini.ReadString(C, "BackupDir", "");
    DBFilename_ = ini.ReadString(C, "Filename", "");
    DBPassword_ = UnscramblePassword(ini.ReadString(C, "Password", ScramblePassword(kDefaultDBPassword)));
    DBUsername_ = ini.ReadString(C, "Username", "OvixPunt");
    ForceCreate_ = ini.ReadBool(C, "ForceCreate", false);
    Embedded_ = ini.ReadBool(C, "Embedded", true);
    AllowSQL_ = ini.ReadBool(C, "AllowSQL", false);
    DBName_ = ini.ReadString(C, "Name", "");
    DBCreateScriptFileName_ = ini.ReadString(C, "CreateScriptFileName", "");
  }
  // Read before the synchronization section, whose credentials it decides to read or blank.
  NoUserSave_ = ini.ReadBool(C, "NoUserSave", false);
  const bool user = !NoUserSave_;
  LoginTypes_ = StrToLoginTypes(ini.ReadString(C, "LoginTypes", "user,office365"));
  OpenPuntenDefault_ = ini.ReadBool(C, "OpenPuntenDefault", false);
  ShowCalcToetsAantal_ = ini.ReadBool(C, "ShowCalcToetsAantal", false);
  ShowNotSentOnChange_ = ini.ReadBool(C, "ShowNotSentOnChange", false);
  DesignDPI_ = ini.ReadInteger(C, "DesignDPI", 0);
  FormsDir_ = ini.ReadString(C, "Forms", FormsDir_);
  // A configured Forms folder that does not exist falls back to the program's own Forms folder.
  if (!FormsDir_.empty() && !DirectoryExists(FormsDir_)) FormsDir_ = DefaultFormsDir();
  ReportFontName_ = ini.ReadString(C, "ReportFontName", "Helvetica");
  // An unknown text raises EConvertError, which leaves ReadConfig with the remaining keys unread.
  DefaultLoginType_ = StrToLoginType(ini.ReadString(C, "DefaultLoginType", "user"));
  if (local && user) AdminUserName_ = ini.ReadString(C, "AdminUserName", "");

  const char* S = kSecSynchronization;
  SyncWebSite_ = ini.ReadString(S, "WebSite", "");
  if (user) {
    SyncUser_ = ini.ReadString(S, "Username", "");
    SaveSyncPassword_ = ini.ReadBool(S, "SavePassword", true);
    if (SaveSyncPassword_) SetWebsitePassword(ini.ReadString(S, "WebsitePassword", ""));
    SyncUserID_ = ini.ReadInteger(S, "UserID", -1);
    if (!TryStrToLoginType(ini.ReadString(S, "LoginType", "user"), SyncLoginType_)) SyncLoginType_ = ltNone;
  } else {
    AdminUserName_.clear();
    SyncUser_.clear();
    SaveSyncPassword_ = false;
    SyncPassword_.clear();
    SyncUserID_ = -1;
    SyncLoginType_ = ltNone;
  }
  // Defaults here are the present values, so a second ReadConfig, from the config option, changes
  // only the keys its file holds.
  CheckUpdates_ = ini.ReadBool(S, "CheckUpdates", CheckUpdates_);
  SynchroDumpFile_ = ini.ReadString(S, "Dumpfile", "");

  const char* L = kSecLogging;
  Logging_ = ini.ReadBool(L, "Enabled", Logging_);
  LogLevel_ = ini.ReadInteger(L, "Level", LogLevel_);
  Verbose_ = ini.ReadBool(L, "Verbose", Verbose_);
  LogToConsole_ = ini.ReadBool(L, "ToConsole", LogToConsole_);
  LogFileName_ = ini.ReadString(L, "FileName", LogFileName_);
  LogToGUI_ = ini.ReadBool(L, "ToGUI", LogToGUI_);
  // Defaults to the Logging value just read.
  KeepLogs_ = ini.ReadBool(L, "KeepLogs", Logging_);
  // Through the setter, so true also turns Logging on even when Enabled was false.
  SetSendErrorReport(ini.ReadBool(L, "SendErrorReport", SendErrorReport_));
  ErrorReportURL_ = ini.ReadString(L, "ErrorReportURL", ErrorReportURL_);
  ErrorReportClientID_ = ini.ReadString(L, "ErrorReportClientID", ErrorReportClientID_);
  SetMinReportInterval(ini.ReadInteger(L, "MinReportInterval", MinReportInterval_));
  SimulateErrorOnClose_ = ini.ReadBool(L, "SimulateErrorOnClose", false);

  if (local) {
    // Cleared first so a second read does not append duplicates.
    Databanken_->Clear();
    Databanken_->ReadFromIni(ini);
  }
}

void TEnvironment::WriteConfig(const std::string& fileName) {
  TStatusScope status("Schrijven van configuratie in " + fileName);
  // Read whole and written back whole: unknown keys and sections survive.
  TIniFile ini(fileName);
  const char* C = kSecConfiguration;
  // Keys ReadConfig never reads are removed from the file.
  ini.DeleteKey(C, "OnlineModel");
  ini.DeleteKey(C, "Offline");
  ini.WriteString(C, "Persistence", PersistenceModeToStr(Persistence_));
  const bool local = IsLocal();
  const bool user = !NoUserSave_;
  if (local) {
    ini.WriteString(C, "Boekenmap", Boekenmap_);
    ini.WriteString(C, "BackupDir", BackupDir_);
    ini.WriteString(C, "Filename", DBFilename_);
    ini.WriteString(C, "Password", ScramblePassword(DBPassword_));
    ini.WriteString(C, "Username", DBUsername_);
    ini.WriteBool(C, "ForceCreate", ForceCreate_);
    ini.WriteBool(C, "Embedded", Embedded_);
  }
  ini.WriteString(C, "Name", DBName_);
  ini.WriteString(C, "CreateScriptFileName", DBCreateScriptFileName_);
  ini.WriteBool(C, "OpenPuntenDefault", OpenPuntenDefault_);
  ini.WriteBool(C, "ShowCalcToetsAantal", ShowCalcToetsAantal_);
  ini.WriteBool(C, "ShowNotSentOnChange", ShowNotSentOnChange_);
  ini.WriteInteger(C, "DesignDPI", DesignDPI_);
  ini.WriteString(C, "Forms", FormsDir_);
  ini.WriteString(C, "ReportFontName", ReportFontName_);
  // Without user saving an empty name overwrites any stored one.
  if (local) ini.WriteString(C, "AdminUserName", user ? AdminUserName_ : "");

  const char* S = kSecSynchronization;
  ini.WriteString(S, "WebSite", SyncWebSite_);
  ini.WriteString(S, "Username", user ? SyncUser_ : "");
  if (user) ini.WriteBool(S, "SavePassword", SaveSyncPassword_);
  // A password the user asked not to keep must not stay behind from an earlier save.
  ini.WriteString(S, "WebsitePassword", user && SaveSyncPassword_ ? WebsitePassword() : "");
  if (!user) ini.WriteString(S, "Password", ScramblePassword(""));
  ini.WriteInteger(S, "UserID", user ? SyncUserID_ : -1);
  ini.WriteString(S, "LoginType", user ? LoginTypeToStr(SyncLoginType_) : "");
  ini.WriteBool(S, "CheckUpdates", CheckUpdates_);
  ini.WriteString(S, "Dumpfile", SynchroDumpFile_);

  const char* L = kSecLogging;
  ini.WriteBool(L, "Enabled", Logging_);
  ini.WriteInteger(L, "Level", LogLevel_);
  ini.WriteBool(L, "Verbose", Verbose_);
  ini.WriteBool(L, "ToConsole", LogToConsole_);
  ini.WriteString(L, "FileName", LogFileName_);
  ini.WriteBool(L, "ToGUI", LogToGUI_);
  ini.WriteBool(L, "SendErrorReport", SendErrorReport_);
  ini.WriteString(L, "ErrorReportURL", ErrorReportURL_);
  ini.WriteString(L, "ErrorReportClientID", ErrorReportClientID_);

  // The gradebook list is written only in local mode with user saving.
  if (local && user) Databanken_->WriteToIni(ini);
  WriteConfigFile(ini);
}

std::string TEnvironment::GetConfigDir(bool create) {
  const std::string folder = UserConfigBase() + ApplicationTitle();
  if (create && !ForceDirectories(folder))
    throw EConfiguration(Format("Kon de configuratie map \"%s\" niet aanmaken.", folder.c_str()));
  return IncludeTrailingPathDelimiter(folder);
}

void TEnvironment::LoadConfig() {
  const std::string fileName = GetConfigDir(false) + kConfigFileName;
  // Decided before ReadConfig, from whether the file exists at all.
  NewConfig_ = !FileExists(fileName);
  ReadConfig(fileName);
}

void TEnvironment::SaveConfig() {
  WriteConfig(GetConfigDir(true) + kConfigFileName);
  // Cleared only after WriteConfig returns; an exception leaves it as it was.
  NewConfig_ = false;
}

void TEnvironment::SaveDatabanken() {
  // Rewrites only the gradebook list, in any mode, leaving the file's other keys as they are.
  TIniFile ini(GetConfigDir(true) + kConfigFileName);
  Databanken_->WriteToIni(ini);
  WriteConfigFile(ini);
}

// The file's whole text is written in one call with owner-only access.
void WriteConfigFile(const TIniFile& ini) { WriteFileSafely(ini.FileName(), ini.SaveToString(), TFileAccess::OwnerOnly); }

TEnvironment* GEnvironment() { return GEnvironmentInstance.get(); }

void CreateGEnvironment() { GEnvironmentInstance = std::make_unique<TEnvironment>(true); }

void SetGEnvironment(std::unique_ptr<TEnvironment> environment) { GEnvironmentInstance = std::move(environment); }

}  // namespace notilo
