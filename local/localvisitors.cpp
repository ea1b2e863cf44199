/*
 * Connects the object model's loading and saving in local mode to the open local store. Visitor
 * groups named after each stored class, and a set of named load and save groups, are replaced with
 * factories that make read or save visitors. Each of these visitors hands only the object it is
 * run on to the global store. OpenLocalNotilo swaps in a store on the given file, prepares its
 * schema, points the default persistence layer's connection at the same file, then builds, loads
 * and commits the current gradebook. Any visitor that runs while no store is open throws
 * ELocalStore through Store().
 */
#include "local/localvisitors.h"

#include <sqlite3.h>

#include <memory>

#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localschema.h"
#include "opf/log.h"
#include "opf/tipersistence.h"

namespace notilo {

namespace {

// Used for the second trimester colour when the loaded configuration holds -1 there.
constexpr int kTrimester2Default = 0x808000;

// Returns the global store, or throws when none is open, so a visitor that runs after
// CloseLocalNotilo fails with a message instead of dereferencing null.
TLocalStore& Store() {
  TLocalStore* store = GLocalStore();
  if (store == nullptr) throw ELocalStore("Er is geen lokaal notiloje open.");
  return *store;
}

// The manager hands the visited object first: the visitor acts on it alone
// and goes through the tree itself.
class TLocalVisitor : public TtiVisitor {
public:
  // True exactly once per visitor object: the first object offered is accepted and every later one
  // is refused. Each call of a factory below makes a new visitor with its own flag.
  bool AcceptVisitor() override {
    const bool first = !seenRoot_;
    seenRoot_ = true;
    return first;
  }

private:
  bool seenRoot_ = false;
};

class TVisLocal_Read : public TLocalVisitor {
public:
  const char* ClassName() const override { return "TVisLocal_Read"; }
  void Execute(TtiObject* visited) override { Store().Read(*visited); }
};

// A save of the objects of some kinds; the kinds of the visited object's
// class when none are given.
class TVisLocal_Save : public TLocalVisitor {
public:
  // kinds is a set of lk bits; lkNone, used by the class-named Save groups, means the kinds are
  // taken from LocalKindOf of the visited object when Execute runs.
  explicit TVisLocal_Save(unsigned kinds = lkNone) : kinds_(kinds) {}
  const char* ClassName() const override { return "TVisLocal_Save"; }
  void Execute(TtiObject* visited) override {
    Store().Save(*visited, kinds_ != lkNone ? kinds_ : LocalKindOf(*visited));
  }

private:
  unsigned kinds_;
};

// Classes whose class-named groups are taken over. A class not listed keeps whatever visitors are
// registered under its name.
const char* const kStoredClasses[] = {
    "TNotilo",          "TConfiguratie",        "TCodeKleur",         "TKleur",
    "TAfwezigCode",     "TTypeBeoordeling",     "TCodeKleurList",     "TKleurList",
    "TAfwezigCodeList", "TTypeBeoordelingList", "TTypeBeoordelingReferences",
    "TCodeKleurReferences",
    "TPersoon",         "TLeerling",            "TPersoonList",       "TLeerlingList",
    "TGlobalLeerlingList", "TGroep",            "TGroepList",         "TGlobalGroepList",
    "TLid",             "TLidList",             "TGlobalLidList",     "TVak",
    "TVakList",         "TBron",                "TBronList",          "TGlobalBronList",
    "TBaseToets",       "TIngaveToets",         "TBerekenToets",      "TBaseToetsList",
    "TIngaveToetsList", "TBerekenToetsList",    "TBasePunt",          "TIngavePunt",
    "TBerekenPunt",     "TBasePuntList",        "TGlobalPuntList",    "TIngavePuntList",
    "TBerekenPuntList"};

// Unregistering first means a second registration leaves one local factory per group rather than
// two, and drops any visitor another layer put in that group.
void ReplaceGroup(TtiVisitorManager& manager, const std::string& group, TtiVisitorFactory factory) {
  manager.UnRegisterVisitors(group);
  manager.RegisterVisitor(group, std::move(factory));
}

// kinds is captured by value, so every visitor the factory makes saves the same fixed kinds.
TtiVisitorFactory SaveOf(unsigned kinds) {
  return [kinds] { return std::unique_ptr<TtiVisitor>(std::make_unique<TVisLocal_Save>(kinds)); };
}

TtiVisitorFactory ReadOf() {
  return [] { return std::unique_ptr<TtiVisitor>(std::make_unique<TVisLocal_Read>()); };
}

void TakeOverNamedGroups(TtiVisitorManager& manager) {
  // A whole save is one transaction: the first group writes every change, and
  // the groups after it find nothing left.
  ReplaceGroup(manager, "SaveNotilo", SaveOf(lkAll));
  // Each named save group is bound to a fixed kind set, so what it writes does not depend on the
  // class of the object it is run on; SaveAllConfiguratie writes lkCodes.
  const std::pair<const char*, unsigned> saves[] = {
      {"SaveConfiguratie", lkConfiguratie}, {"SaveAllConfiguratie", lkCodes}, {"SaveKleur", lkKleur},
      {"SaveAfwezigCode", lkAfwezigCode},   {"SaveTypeBeoordeling", lkTypeBeoordeling},
      {"SaveGroep", lkGroep},               {"SaveLid", lkLid},
      {"SaveVak", lkVak},                   {"SaveToets", lkToets},
      {"SavePunt", lkPunt},                 {"SaveBron", lkBron}};
  for (const auto& [group, kinds] : saves) ReplaceGroup(manager, group, SaveOf(kinds));
  // All named load and read groups use the plain read visitor, so what is read follows from the
  // visited object alone.
  for (const char* group : {"LoadNotilo", "LoadConfiguratie", "ReadKleurList", "ReadAfwezigCodeList",
                            "ReadTypeBeoordelingList", "ReadLeerlingList", "ReadGroepList", "ReadVakList",
                            "ReadBronList", "ReadToetsList", "ReadPuntList", "ReadLidList"})
    ReplaceGroup(manager, group, ReadOf());
}

// Reads the gradebook row, its configuration and that configuration's colour, absence code and
// assessment type lists, and then the pupils and groups.
void LoadLocalNotilo(TNotilo& notilo) {
  TConfiguratie* configuratie = notilo.Configuratie();
  notilo.ReadThis();
  configuratie->ReadThis();
  configuratie->Colors()->Read();
  // The default is set in memory only; this function writes nothing to the file.
  if (configuratie->KleurTrimester2() == -1) configuratie->SetKleurTrimester2(kTrimester2Default);
  configuratie->AfwezigCodes()->Read();
  configuratie->TypeBeoordelingen()->Read();
  notilo.Leerlingen()->Read();
  notilo.Groepen()->Read();
}

}  // namespace

void RegisterLocalVisitors() {
  // In remote mode nothing is replaced, so the visitors and handlers already registered stay in
  // place.
  if (GRemoteMode) return;
  TtiVisitorManager& manager = GTIOPFManager().VisitorManager();
  Log("Registering the local visitors", lsDebug);
  // Replaced, never added to: the server's layer registers some of these
  // names (the reference counts), which local mode reads from the file.
  for (const char* className : kStoredClasses) {
    const std::string name(className);
    // The three read names share the read factory, and Save uses lkNone so that its kinds come
    // from the visited object.
    for (const char* suffix : {"Read", "ReadThis", "ReadPK"}) ReplaceGroup(manager, name + suffix, ReadOf());
    ReplaceGroup(manager, name + "Save", SaveOf(lkNone));
  }
  TakeOverNamedGroups(manager);
  // From here on the model's opening, flushing, closing and title reading run the functions of
  // this file; a flush commits the current local action.
  SetOpenLocalNotiloHandler(&OpenLocalNotilo);
  SetFlushNotiloHandler(&CommitLocalAction);
  SetCloseNotiloHandler(&CloseLocalNotilo);
  SetReadLocalTitleHandler(&ReadLocalNotiloTitle);
}

void OpenLocalNotilo(const std::string& fileName, bool create) {
  // The file open before goes first: its lock must not outlive it.
  SetGLocalStore(nullptr);
  auto db = std::make_unique<TLocalDatabase>(fileName, create ? TLocalDatabase::omCreate : TLocalDatabase::omOpenExisting);
  const TEnvironment* environment = GEnvironment();
  // An empty script name makes PrepareLocalSchema give a new file the program's own tables.
  PrepareLocalSchema(*db, environment != nullptr ? environment->DBCreateScriptFileName() : std::string());
  // Read before the database moves into the store, because db is empty after the move.
  const bool created = db->Created();
  auto store = std::make_unique<TLocalStore>(std::move(db));
  const int64_t id = store->NotiloID();
  // The store is installed before the model is loaded, because the reads in LoadLocalNotilo run
  // visitors that call Store().
  SetGLocalStore(std::move(store));

  // The SQL console finds the file through the default layer's connection.
  TtiOPFManager& manager = GTIOPFManager();
  if (TtiPersistenceLayer* layer = manager.PersistenceLayers().DefaultPersistenceLayer()) {
    layer->SetDefaultDBConnectionName(kNotiloConnectionName);
    // An existing connection under the same name is dropped first, so that the name points at this
    // file.
    if (layer->DBConnectionPools().Exists(kNotiloConnectionName)) manager.DisconnectDatabase(kNotiloConnectionName);
    manager.ConnectDatabase(kNotiloConnectionName, fileName, environment != nullptr ? environment->DBUsername() : "",
                            environment != nullptr ? environment->DBPassword() : "");
  }

  auto notilo = std::make_unique<TNotilo>();
  // The new gradebook takes the ID the store reports before anything is read into it.
  notilo->OID().SetAsInt64(id);
  TNotilo& current = *notilo;
  // The global takes ownership; current stays a reference to the object it now holds.
  SetGNotilo(std::move(notilo));
  LoadLocalNotilo(current);
  // Only a new file gets default settings and an immediate save; an existing file keeps what was
  // loaded.
  if (created) {
    SetDefaultConfiguratie();
    current.Save();
  }
  // Opening is one action of its own.
  CommitLocalAction();
}

// Only the store is dropped; the global gradebook object and the persistence layer's connection
// are left as they are.
void CloseLocalNotilo() { SetGLocalStore(nullptr); }

bool ReadLocalNotiloTitle(const std::string& fileName, std::string& name, int& schooljaar) {
  // Opened as an unchanging file: no lock, no journal, nothing written.
  const std::string uri = LocalFileURI(fileName, "immutable=1");
  sqlite3* db = nullptr;
  bool found = false;
  // Whether or not the open succeeds, db is closed below; sqlite3_close accepts a null handle.
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    // Only the row with the lowest ID is read; a failed prepare (for example, no notilo table)
    // leaves q null, and finalizing null is harmless.
    if (sqlite3_prepare_v2(db, "SELECT Naam, Schooljaar FROM notilo ORDER BY ID LIMIT 1", -1, &q, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW && sqlite3_column_type(q, 0) == SQLITE_TEXT &&
        sqlite3_column_type(q, 1) == SQLITE_INTEGER) {
      name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      // name and schooljaar are assigned even when the name is empty and false is returned.
      schooljaar = sqlite3_column_int(q, 1);
      found = !name.empty();
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return found;
}

}  // namespace notilo
