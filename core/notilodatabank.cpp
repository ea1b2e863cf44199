#include "core/notilodatabank.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <vector>
#include <system_error>

#include "base/datetime.h"
#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/status.h"
#include "opf/tipersistence.h"

namespace notilo {

namespace {

TDatabank* gDatabank = nullptr;
TOpenNotiloHandler gOpenNotilo;
TOpenLocalNotiloHandler gOpenLocalNotilo;
std::function<void()> gCloseNotilo;
std::function<void()> gFlushNotilo;
TReadLocalTitleHandler gReadLocalTitle;
TAskCreateLocalHandler gAskCreateLocal;

bool IsListed(TDatabanken& list, const TDatabank* entry) {
  for (size_t i = 0; i < list.Count(); ++i)
    if (list.GetDatabank(i) == entry) return true;
  return false;
}

// A file name of its own for a new local gradebook: its name and the minute,
// with a number added while such a file exists.
std::string NewLocalFilename(const TEnvironment& environment, const TDatabank& entry) {
  const std::string stem = SanitizeFileNamePart(entry.Name()) + "_" + FormatDateTime("yyyymmddhhnn", Now());
  std::string name = stem + ".ovn";
  std::error_code ec;
  for (int i = 2; std::filesystem::exists(environment.Boekenmap() + name, ec); ++i)
    name = stem + "_" + std::to_string(i) + ".ovn";
  return name;
}

// A name no entry of that school year goes by: the one wished for, else the
// file's own name, else that name with a number.
std::string FreeDatabankName(const TDatabanken& list, const std::string& wished, const std::string& fileName,
                             int schooljaar) {
  if (list.FindDatabank(wished, schooljaar) == nullptr) return wished;
  const std::string stem = std::filesystem::path(fileName).stem().string();
  const std::string base = stem.empty() ? wished : stem;
  std::string name = base;
  for (int i = 2; list.FindDatabank(name, schooljaar) != nullptr; ++i) name = base + " (" + std::to_string(i) + ")";
  return name;
}

// Opens the file of a local entry and returns the entry that stands for it:
// the listed one of that name and year, which holds the file name, when the one
// given comes from the selection dialog.
TDatabank* OpenLocalDatabank(TEnvironment& environment, TDatabank* entry, bool force) {
  TDatabanken& list = environment.Databanken();
  TDatabank* listed = IsListed(list, entry) ? entry : list.FindDatabank(entry->Name(), entry->Schooljaar());
  TDatabank* target = listed != nullptr ? listed : entry;
  const bool isNew = listed == nullptr || force;
  // A listed gradebook without a file (the server's) is no local one: it never becomes an empty file.
  if (target->Filename().empty() && !isNew)
    throw ENotilo(Format("Het notiloje \"%s\" heeft geen bestand op deze computer: het is een notiloje van de server "
                         "en kan zonder server niet geopend worden. Kies \"Nieuw notiloje\" om een lokaal notiloje "
                         "te maken.",
                         target->Name().c_str()));
  if (target->Filename().empty()) target->SetFilename(NewLocalFilename(environment, *target));
  const std::string file = LocalNotiloFile(environment, *target);
  bool create = isNew;
  std::error_code ec;
  if (!create && !std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    if (!gAskCreateLocal || !gAskCreateLocal(file)) return nullptr;
    create = true;
  }
  gOpenLocalNotilo(file, create);
  return target;
}

}  // namespace

void SetOpenNotiloHandler(TOpenNotiloHandler handler) { gOpenNotilo = std::move(handler); }
void SetOpenLocalNotiloHandler(TOpenLocalNotiloHandler handler) { gOpenLocalNotilo = std::move(handler); }
void SetCloseNotiloHandler(std::function<void()> handler) { gCloseNotilo = std::move(handler); }
void SetFlushNotiloHandler(std::function<void()> handler) { gFlushNotilo = std::move(handler); }
void SetReadLocalTitleHandler(TReadLocalTitleHandler handler) { gReadLocalTitle = std::move(handler); }
void SetAskCreateLocalHandler(TAskCreateLocalHandler handler) { gAskCreateLocal = std::move(handler); }

int AddUnlistedLocalFiles(TEnvironment& environment) {
  namespace fs = std::filesystem;
  TDatabanken& list = environment.Databanken();
  std::unordered_set<std::string> named;
  std::error_code ec;
  for (size_t i = 0; i < list.Count(); ++i) {
    const TDatabank& entry = *list.GetDatabank(i);
    if (entry.Filename().empty()) continue;
    const fs::path file = fs::weakly_canonical(LocalNotiloFile(environment, entry), ec);
    named.insert(ec ? LocalNotiloFile(environment, entry) : file.string());
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(environment.Boekenmap(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".ovn" && it->is_regular_file(ec)) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  int added = 0;
  for (const fs::path& path : found) {
    const fs::path file = fs::weakly_canonical(path, ec);
    if (named.count(ec ? path.string() : file.string()) > 0) continue;
    std::string name;
    int schooljaar = 0;
    const bool titled = gReadLocalTitle && gReadLocalTitle(path.string(), name, schooljaar);
    // A title another entry already goes by would open that entry's file: the
    // file's own name is used, with a number when that is taken too.
    if (!titled || list.FindDatabank(name, schooljaar) != nullptr) {
      schooljaar = TEnvironment::CurrentSchooljaar();
      name = FreeDatabankName(list, path.stem().string(), path.string(), schooljaar);
    }
    TDatabank* entry = list.AddDatabank(name, schooljaar);
    entry->SetFilename(path.filename().string());
    ++added;
  }
  return added;
}

std::string LocalNotiloFile(const TEnvironment& environment, const TDatabank& entry) {
  if (!entry.Filename().empty() && entry.Filename().front() == '/') return entry.Filename();
  return environment.Boekenmap() + entry.Filename();
}

TDatabank* GDatabank() { return gDatabank; }
bool HasGDatabank() { return gDatabank != nullptr; }

std::string SanitizeFileNamePart(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // One "_" for each character, however many bytes its UTF-8 form takes.
    size_t length = 1;
    if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    result += keep ? static_cast<char>(c) : '_';
    i += length;
  }
  return result;
}

TDatabank* GetConfiguredDatabank(TEnvironment& environment, bool& force) {
  if (environment.DBName().empty() && environment.DBFilename().empty()) {
    if (!environment.IsLocal()) return nullptr;
    // A local gradebook opened in an earlier run is opened again.
    for (size_t i = environment.Databanken().Count(); i-- > 0;) {
      TDatabank* last = environment.Databanken().GetDatabank(i);
      if (last->Last() && !last->Filename().empty()) {
        force = false;
        return last;
      }
    }
    return nullptr;
  }
  const int schooljaar = TEnvironment::CurrentSchooljaar();
  const std::string name = environment.DBName().empty() ? std::string(kDefaultDatabankName) : environment.DBName();
  TDatabanken& list = environment.Databanken();
  if (environment.IsLocal() && !environment.DBFilename().empty()) {
    // A named file is that file: its own entry, found by the file, or a new
    // one of its own that never takes over another entry's name.
    const std::string file = environment.LocalFilePath(environment.DBFilename());
    TDatabank* entry = list.FindByFile(environment.Boekenmap(), file);
    if (entry == nullptr) {
      entry = list.AddDatabank(FreeDatabankName(list, name, file, schooljaar), schooljaar);
      entry->SetFilename(file);
      entry->SetForced(true);
    }
    force = environment.ForceCreate();
    return entry;
  }
  TDatabank* entry = list.FindDatabank(name, schooljaar);
  if (entry == nullptr) {
    entry = list.AddDatabank(name, schooljaar);
    entry->SetFilename(environment.DBFilename());
    entry->SetForced(true);
  }
  // A local gradebook without a file is the server's: only a new entry gets a work file.
  if (entry->Filename().empty() && (!environment.IsLocal() || entry->Forced()))
    entry->SetFilename(SanitizeFileNamePart(environment.SyncUser()) + FormatDateTime("yyyymmddhhnn", Now()) + ".ovn");
  force = environment.ForceCreate();
  return entry;
}

TDatabank* OpenDatabank(TDatabank* entry, bool force) {
  TEnvironment& environment = *GEnvironment();
  TStatusScope status("Loading data...");
  TDatabanken& list = environment.Databanken();
  if (environment.IsLocal() && gOpenLocalNotilo) {
    // The dialog's entry stands for the listed one of the same name and year.
    entry = OpenLocalDatabank(environment, entry, force);
    if (entry == nullptr) return nullptr;
  } else {
    if (!gOpenNotilo) throw ENotilo("No server connection to open a gradebook with.");
    gOpenNotilo(kNotiloConnectionName, "", environment.DBUsername(), environment.DBPassword(), entry->ID());
  }
  if (!IsListed(list, entry)) {
    TDatabank* copy = list.AddDatabank(entry->Name(), entry->Schooljaar());
    copy->SetFilename(entry->Filename());
    copy->SetID(entry->ID());
    copy->SetForced(entry->Forced());
    entry = copy;
  }
  TNotilo& notilo = *GNotilo();
  const bool local = environment.IsLocal() && gOpenLocalNotilo;
  const bool renamed = notilo.Name() != entry->Name() || notilo.Schooljaar() != entry->Schooljaar();
  if (local && renamed && !notilo.Name().empty()) {
    // A local file keeps the name and year it holds, as the server's record
    // does: the entry (the default name of "-f file", say) takes them, unless
    // another entry of the list already goes by them.
    const TDatabank* other = list.FindDatabank(notilo.Name(), notilo.Schooljaar());
    if (other == nullptr || other == entry) {
      entry->SetName(notilo.Name());
      entry->SetSchooljaar(notilo.Schooljaar());
    }
  } else {
    notilo.SetName(entry->Name());
    notilo.SetSchooljaar(entry->Schooljaar());
    // A new local file learns its gradebook's name and year.
    if (renamed && local) {
      notilo.MarkDirty();
      notilo.Save();
    }
  }
  gDatabank = entry;
  entry->SetLast(true);
  environment.SaveDatabanken();
  return entry;
}

bool CloseDatabank() {
  if (gFlushNotilo) gFlushNotilo();
  TtiOPFManager& manager = GTIOPFManager();
  if (TtiPersistenceLayer* layer = manager.PersistenceLayers().DefaultPersistenceLayer()) {
    if (layer->DBConnectionPools().Exists(kNotiloConnectionName)) manager.DisconnectDatabase(kNotiloConnectionName);
    layer->DBConnectionPools().Clear();
  }
  gDatabank = nullptr;
  SetGNotilo(nullptr);
  if (gCloseNotilo) gCloseNotilo();
  return true;
}

namespace {

template <class TItem>
void SetDefaults(TItem* item, const std::string& code, const std::string& omschrijving, int kleur) {
  item->SetCode(code);
  item->SetOmschrijving(omschrijving);
  item->SetKleur(kleur);
}

}  // namespace

void AddDefaultTypeBeoordeling(const std::string& code, const std::string& omschrijving, int kleur) {
  SetDefaults(GNotilo()->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true), code, omschrijving, kleur);
}

void AddDefaultAfwezigCode(const std::string& code, const std::string& omschrijving, int kleur) {
  SetDefaults(GNotilo()->Configuratie()->AfwezigCodes()->AddAfwezigCode(true), code, omschrijving, kleur);
}

void SetDefaultConfiguratie() {
  TNotilo& notilo = *GNotilo();
  TConfiguratie& configuratie = *notilo.Configuratie();
  notilo.SetVersie(2);
  configuratie.SetKleurNietInGroep(0xBFBFBF);
  configuratie.SetKleurTekort(0x0000FF);
  configuratie.SetKleurTrimester1(0x00FE00);
  configuratie.SetKleurTrimester2(0x808000);
  configuratie.SetKleurTrimester3(-1);
  configuratie.SetKleurRapportPunt(0x009000);
  configuratie.SetKleurVergrendeld(0xFF0000);
  configuratie.SetKleurTochIngegeven(0xFF7700);
  AddDefaultTypeBeoordeling("TOTAAL", "Totaal", -1);
  AddDefaultTypeBeoordeling("TAAK", "Taak", -1);
  AddDefaultTypeBeoordeling("TOETS", "Toets", -1);
  AddDefaultTypeBeoordeling("GRTTS", "Grote toets", 0x7FFFFF);
  AddDefaultTypeBeoordeling("EXAM", "Examen", 0x00FFFF);
  AddDefaultAfwezigCode("A", "Afwezig", 0xBFA891);
  AddDefaultAfwezigCode("M", "Medische reden", 0xAC8B75);
  AddDefaultAfwezigCode("S", "Speciale reden", 0xAB9796);
  AddDefaultAfwezigCode("O", "Onbekende reden", 0x7D6263);
  AddDefaultAfwezigCode("ND", "Niet deelgenomen", 0xB3959B);
  configuratie.SetObjectState(posUpdate);
  configuratie.SaveAllConfiguratie();
}

TDatabank* GetConfiguredDatabank(bool& force) { return GetConfiguredDatabank(*GEnvironment(), force); }

}  // namespace notilo
