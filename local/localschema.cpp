#include "local/localschema.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "base/format.h"
#include "local/localdb.h"

namespace notilo {

namespace {

// A reference to a parent row: checked at commit, so one save may write
// parent and child in any order; removing the parent removes its children.
#define NOTILO_REF(table) " REFERENCES " table "(ID) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED"

const char* const kSchema =
    "CREATE TABLE schema_version (Version INTEGER NOT NULL);\n"
    "CREATE TABLE id_sequence (NextID INTEGER NOT NULL);\n"
    "CREATE TABLE notilo (ID INTEGER PRIMARY KEY, Naam VARCHAR(100), Schooljaar INTEGER, Versie INTEGER,"
    " UseCount INTEGER, LeerlingSort INTEGER, Rowheight INTEGER);\n"
    "CREATE TABLE NotiloParameter (ID INTEGER PRIMARY KEY, NotiloID INTEGER, ParameterType VARCHAR(5) NOT NULL,"
    " Code VARCHAR(20), Omschrijving VARCHAR(100), Extra INTEGER);\n"
    "CREATE TABLE notilopersoon (ID INTEGER PRIMARY KEY, NotiloID INTEGER, LeerlingID INTEGER, Naam VARCHAR(100),"
    " Voornaam VARCHAR(100), Geslacht VARCHAR(1), Geboortedatum VARCHAR(19), Stamboeknummer VARCHAR(30));\n"
    "CREATE TABLE notilogroep (ID INTEGER PRIMARY KEY, NotiloID INTEGER, Omschrijving VARCHAR(100));\n"
    "CREATE TABLE NotiloLid (ID INTEGER PRIMARY KEY, NotiloID INTEGER,"
    " GroepID INTEGER NOT NULL" NOTILO_REF("notilogroep") ","
    " PersoonID INTEGER NOT NULL" NOTILO_REF("notilopersoon") ","
    " DatumIn VARCHAR(19), DatumUit VARCHAR(19), KlasNummer INTEGER, KlasCode VARCHAR(20), KlasID INTEGER,"
    " LoopbaanID INTEGER, InstellingID INTEGER, Flags INTEGER);\n"
    "CREATE TABLE notilovak (ID INTEGER PRIMARY KEY, NotiloID INTEGER,"
    " GroepID INTEGER NOT NULL" NOTILO_REF("notilogroep") ","
    " Code VARCHAR(20), Naam VARCHAR(100), OrigineelVakID INTEGER, PubliekeNaam VARCHAR(100));\n"
    "CREATE TABLE notilotoets (ID INTEGER PRIMARY KEY, NotiloID INTEGER,"
    " GroepID INTEGER NOT NULL" NOTILO_REF("notilogroep") ","
    " VakID INTEGER NOT NULL" NOTILO_REF("notilovak") ","
    " BronType VARCHAR(10), Code VARCHAR(20), Omschrijving VARCHAR(100), Datum VARCHAR(19), Maximum REAL,"
    " TypeBeoordelingID INTEGER, Flags INTEGER, ValueType INTEGER, AangemaaktDoor INTEGER,"
    " PublicatieDatum VARCHAR(19), Synchronisatieop VARCHAR(19), Competenties VARCHAR(250), Gewenst REAL,"
    " VolgendeToetsID INTEGER, Formule VARCHAR(250), PeriodeID INTEGER, Periodecode VARCHAR(10),"
    " Periodeomschrijving VARCHAR(50));\n"
    "CREATE TABLE NotiloPunt (ID INTEGER PRIMARY KEY, NotiloID INTEGER,"
    " PersoonID INTEGER NOT NULL" NOTILO_REF("notilopersoon") ","
    " ToetsID INTEGER NOT NULL" NOTILO_REF("notilotoets") ","
    " Afwezigheidscode VARCHAR(10), Commentaar VARCHAR(250), EmptyValue INTEGER, Tekst VARCHAR(50), Numeriek REAL,"
    " SymboolID INTEGER);\n"
    "CREATE TABLE notilobron (ID INTEGER PRIMARY KEY, NotiloID INTEGER, ExterneID INTEGER, BronType VARCHAR(20),"
    " SubType VARCHAR(20), Code VARCHAR(20), Omschrijving VARCHAR(100), InstellingID INTEGER, Source VARCHAR(20));\n"
    "CREATE INDEX NotiloLid_GroepID ON NotiloLid(GroepID);\n"
    "CREATE INDEX NotiloLid_PersoonID ON NotiloLid(PersoonID);\n"
    "CREATE INDEX notilovak_GroepID ON notilovak(GroepID);\n"
    "CREATE INDEX notilotoets_GroepID ON notilotoets(GroepID);\n"
    "CREATE INDEX notilotoets_VakID ON notilotoets(VakID);\n"
    "CREATE INDEX NotiloPunt_ToetsID ON NotiloPunt(ToetsID);\n"
    "CREATE INDEX NotiloPunt_PersoonID ON NotiloPunt(PersoonID);\n"
    "CREATE INDEX notilobron_Source ON notilobron(Source);\n";

#undef NOTILO_REF

std::string ReadScript(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw ELocalStore(Format("Het script \"%s\" om de tabellen te maken kan niet gelezen worden.", fileName.c_str()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasTable(TLocalDatabase& db, const char* table) {
  TLocalStatement& q = db.Prepare("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
  q.Bind(1, std::string(table));
  const bool found = q.Step() && q.Int(0) > 0;
  q.Reset();
  return found;
}

// Nothing at all in the file: no table, index or view of anyone's.
bool IsEmptyFile(TLocalDatabase& db) {
  TLocalStatement& q = db.Prepare("SELECT count(*) FROM sqlite_master");
  const bool empty = q.Step() && q.Int(0) == 0;
  q.Reset();
  return empty;
}

void RecordVersion(TLocalDatabase& db) {
  db.Exec("DELETE FROM schema_version");
  db.Prepare("INSERT INTO schema_version (Version) VALUES (?)").Bind(1, int64_t{kLocalSchemaVersion}).Run();
}

// The steps from each older version to the next; none yet.
void UpgradeFrom(TLocalDatabase& db, int version) {
  (void)db;
  (void)version;
}

// The kind of value a declared column type stores (SQLite's affinity rules),
// so that a script's "INT" and the program's "INTEGER" count as the same.
std::string Affinity(std::string type) {
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (type.find("INT") != std::string::npos) return "INTEGER";
  if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
      type.find("TEXT") != std::string::npos)
    return "TEXT";
  if (type.empty() || type.find("BLOB") != std::string::npos) return "BLOB";
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
      type.find("DOUB") != std::string::npos)
    return "REAL";
  return "NUMERIC";
}

using TColumnTypes = std::map<std::string, std::string>;  // column name -> affinity
using TTableColumns = std::map<std::string, TColumnTypes>;

TColumnTypes ColumnsOf(sqlite3* db, const std::string& table) {
  TColumnTypes columns;
  sqlite3_stmt* q = nullptr;
  const std::string sql = "SELECT name, type FROM pragma_table_info(?)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
      columns.emplace(name != nullptr ? name : "", Affinity(type != nullptr ? type : ""));
    }
  }
  sqlite3_finalize(q);
  return columns;
}

// Every table and column of the program's own schema, read from a database
// made in memory with it, so the check can never disagree with the schema.
const TTableColumns& ExpectedColumns() {
  static const TTableColumns expected = [] {
    TTableColumns tables;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
      std::vector<std::string> names;
      sqlite3_stmt* q = nullptr;
      sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &q, nullptr);
      while (sqlite3_step(q) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
      sqlite3_finalize(q);
      for (const std::string& name : names) tables.emplace(name, ColumnsOf(db, name));
    }
    sqlite3_close(db);
    return tables;
  }();
  return expected;
}

std::string NotOurs(TLocalDatabase& db, const std::string& why) {
  return Format("Het bestand \"%s\" is geen notiloje van dit programma: %s.", db.FileName().c_str(), why.c_str());
}

// How a table keys its rows by ID.
struct TIDKey {
  // The ID is the primary key, alone.
  bool primary = false;
  // It is the row's own number: always a whole number, never NULL.
  bool rowid = false;
  bool notNull = false;
};

TIDKey IDKeyOf(TLocalDatabase& db, const std::string& table) {
  TIDKey key;
  TLocalStatement& q = db.Prepare(
      "SELECT sum(pk > 0), max(CASE WHEN name = 'ID' COLLATE NOCASE THEN pk END),"
      " max(CASE WHEN name = 'ID' COLLATE NOCASE THEN upper(type) END),"
      " max(CASE WHEN name = 'ID' COLLATE NOCASE THEN \"notnull\" END) FROM pragma_table_info(?)");
  q.Bind(1, table);
  if (q.Step()) {
    key.primary = q.Int(0) == 1 && q.Int(1) == 1;
    key.notNull = q.Int(3) != 0;
    key.rowid = key.primary && q.Text(2) == "INTEGER";
  }
  q.Reset();
  if (key.primary) {
    // A key SQLite keeps in an index of its own is no row number: the column
    // declared "INTEGER PRIMARY KEY DESC", or a table without row numbers.
    TLocalStatement& index =
        db.Prepare("SELECT count(*) FROM pragma_index_list(?) WHERE origin = 'pk'");
    index.Bind(1, table);
    if (index.Step() && index.Int(0) != 0) key.rowid = false;
    index.Reset();
    // A table without row numbers keys by the column itself, which is then never NULL.
    TLocalStatement& kind = db.Prepare(
        "SELECT upper(coalesce(sql, '')) LIKE '%WITHOUT%ROWID%' FROM sqlite_master WHERE type='table' AND name=?");
    kind.Bind(1, table);
    if (kind.Step() && kind.Int(0) != 0) key.notNull = true;
    kind.Reset();
  }
  return key;
}

// Refuses a file that lacks a table or column the program reads or writes, or
// holds one of another kind, a view or virtual table in a table's place, a
// table whose ID is not its primary key (every ID would read as nothing, and a
// change would write a twin), or a trigger (which would change or drop what a
// save writes behind its back); before anything is written to it. The version
// tables of a file older than they are may be missing, for the upgrade to
// make, but what stands in their place must be such a table.
void CheckTables(TLocalDatabase& db, bool withVersionTables) {
  {
    TLocalStatement& q = db.Prepare("SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name LIMIT 1");
    const std::string trigger = q.Step() ? q.Text(0) : std::string();
    q.Reset();
    if (!trigger.empty())
      throw ELocalStore(NotOurs(db, Format("het bevat de trigger \"%s\"", trigger.c_str())));
  }
  for (const auto& [table, columns] : ExpectedColumns()) {
    const bool versionTable = table == "schema_version" || table == "id_sequence";
    TLocalStatement& kind = db.Prepare(
        "SELECT min(type = 'table' AND coalesce(sql, '') NOT LIKE 'CREATE VIRTUAL%') FROM sqlite_master"
        " WHERE name=? COLLATE NOCASE");
    kind.Bind(1, table);
    const bool present = kind.Step() && !kind.IsNull(0);
    const bool plainTable = present && kind.Int(0) != 0;
    kind.Reset();
    if (!present && versionTable && !withVersionTables) continue;
    if (!present)
      throw ELocalStore(NotOurs(db, Format("de tabel \"%s\" ontbreekt", table.c_str())));
    if (!plainTable)
      throw ELocalStore(NotOurs(db, Format("\"%s\" is geen gewone tabel", table.c_str())));
    const TColumnTypes found = ColumnsOf(db.Handle(), table);
    for (const auto& [column, affinity] : columns) {
      const auto it = found.find(column);
      if (it == found.end())
        throw ELocalStore(
            NotOurs(db, Format("de kolom \"%s\" van tabel \"%s\" ontbreekt", column.c_str(), table.c_str())));
      if (it->second != affinity)
        throw ELocalStore(
            NotOurs(db, Format("de kolom \"%s\" van tabel \"%s\" heeft een ander type", column.c_str(), table.c_str())));
    }
    if (columns.count("ID") == 0) continue;
    const TIDKey key = IDKeyOf(db, table);
    if (!key.primary || !(key.rowid || key.notNull))
      throw ELocalStore(NotOurs(db, Format("de kolom \"ID\" is niet de sleutel van tabel \"%s\"", table.c_str())));
  }
}

// Every ID of every table lies within the range the program hands out IDs
// from: a row above it would make the next new ID one the opening refuses.
void CheckIDs(TLocalDatabase& db) {
  for (const char* table : kLocalIDTables) {
    const bool rowid = IDKeyOf(db, table).rowid;
    // The row's own number is found at either end of the table at once; any
    // other key is read whole, for values that are no whole number.
    TLocalStatement& q = db.Prepare(
        rowid ? Format("SELECT min(ID), max(ID), 0 FROM \"%s\"", table)
              : Format("SELECT min(ID), max(ID), count(*) FROM \"%s\" WHERE typeof(ID) <> 'integer'", table));
    bool valid = true;
    if (q.Step()) {
      if (rowid) valid = q.IsNull(0) || (LocalIDInRange(q.Int(0)) && LocalIDInRange(q.Int(1)));
      else valid = q.Int(2) == 0;
    }
    q.Reset();
    if (valid && !rowid) {
      TLocalStatement& range = db.Prepare(Format("SELECT min(ID), max(ID) FROM \"%s\"", table));
      if (range.Step() && !range.IsNull(0)) valid = LocalIDInRange(range.Int(0)) && LocalIDInRange(range.Int(1));
      range.Reset();
    }
    if (!valid)
      throw ELocalStore(Format("Het notiloje \"%s\" bevat in tabel \"%s\" een ID buiten het bereik van 1 tot "
                               "%lld. Het bestand wordt niet geopend.",
                               db.FileName().c_str(), table, static_cast<long long>(kLocalMaxID)));
  }
}

// The counter new IDs come from: a whole number from 1 to the largest the
// program hands out, so that no new row can ever get a negative or reused ID.
void CheckCounter(TLocalDatabase& db) {
  TLocalStatement& q = db.Prepare(
      "SELECT count(*), coalesce(sum(typeof(NextID) <> 'integer'), 0), min(NextID), max(NextID) FROM id_sequence");
  bool valid = true;
  if (q.Step() && q.Int(0) > 0)
    valid = q.Int(1) == 0 && LocalIDInRange(q.Int(2)) && LocalIDInRange(q.Int(3));
  q.Reset();
  if (!valid)
    throw ELocalStore(Format("Het notiloje \"%s\" heeft een ongeldige teller voor nieuwe gegevens "
                             "(tabel \"id_sequence\"). Het bestand wordt niet geopend.",
                             db.FileName().c_str()));
}

// One of SQLite's own checks (`pragma` answers "ok" for a sound file); any
// other answer, or a failure to check, refuses the file with `message`.
void CheckWith(TLocalDatabase& db, const char* pragma, const std::string& message) {
  std::string result;
  std::string details;
  try {
    TLocalStatement& q = db.Prepare(pragma);
    result = q.Step() ? q.Text(0) : std::string();
    q.Reset();
  } catch (const ELocalStore& e) {
    details = e.Details();
  }
  if (result != "ok") throw ELocalStore(message, details.empty() ? result : details);
}

// The file as SQLite reads it with the journal beside it replayed must be
// whole; a journal of another (newer) file put beside an older copy is not.
void CheckWhole(TLocalDatabase& db) {
  CheckWith(db, "PRAGMA integrity_check(1)",
            Format("Het notiloje \"%s\" is beschadigd: met het journaal ernaast (\"%s-wal\") klopt de inhoud "
                   "niet. Het bestand en zijn journaal worden niet geopend en niet gewijzigd.",
                   db.FileName().c_str(), db.FileName().c_str()));
}

// SQLite's own check of every page and of every index against its table: a
// damaged file is refused before a save could report success for a row that
// never reached it, or an index that lost a row hid it from a read.
void CheckPages(TLocalDatabase& db) {
  CheckWith(db, "PRAGMA integrity_check(1)",
            Format("Het notiloje \"%s\" is beschadigd: SQLite vindt fouten in het bestand. Het wordt niet "
                   "geopend en niet gewijzigd.",
                   db.FileName().c_str()));
}

// The version a file records; a value that is no whole number within range is refused.
int ReadVersion(TLocalDatabase& db) {
  if (!HasTable(db, "schema_version")) return 0;
  TLocalStatement& q = db.Prepare("SELECT max(Version), typeof(max(Version)) FROM schema_version");
  if (!q.Step() || q.IsNull(0)) {
    q.Reset();
    return 0;
  }
  const std::string type = q.Text(1);
  const int64_t version = q.Int(0);
  q.Reset();
  if (type != "integer" || version < 0 || version > INT_MAX)
    throw ELocalStore(Format("Het notiloje \"%s\" vermeldt een ongeldige bestandsversie. Het bestand wordt niet "
                             "geopend.",
                             db.FileName().c_str()));
  return static_cast<int>(version);
}

}  // namespace

const std::string& LocalSchemaSQL() {
  static const std::string schema = kSchema;
  return schema;
}

int LocalSchemaVersion(TLocalDatabase& db) { return ReadVersion(db); }

void PrepareLocalSchema(TLocalDatabase& db, const std::string& createScriptFileName) {
  if (db.JournalFound()) CheckWhole(db);
  else if (!db.Created()) CheckPages(db);
  if (IsEmptyFile(db)) {
    // Only a file this opening made gets the tables: an existing one without
    // them is someone else's, or what is left of a gradebook.
    if (!db.Created())
      throw ELocalStore(Format("Het bestand \"%s\" bevat geen tabellen: het is geen notiloje en wordt niet geopend. "
                               "Er werd niets in geschreven.",
                               db.FileName().c_str()));
    const std::string script = createScriptFileName.empty() ? LocalSchemaSQL() : ReadScript(createScriptFileName);
    // Our own new file: its journal comes first, so the tables are made through it.
    db.UseJournal();
    TLocalTransaction transaction(db);
    try {
      db.Exec(script);
      if (!HasTable(db, "schema_version")) db.Exec("CREATE TABLE schema_version (Version INTEGER NOT NULL)");
      if (!HasTable(db, "id_sequence")) db.Exec("CREATE TABLE id_sequence (NextID INTEGER NOT NULL)");
      CheckTables(db, true);
      RecordVersion(db);
    } catch (const ELocalStore& e) {
      throw ELocalStore(Format("De tabellen van notiloje \"%s\" konden niet gemaakt worden: %s",
                               db.FileName().c_str(), e.Message().c_str()),
                        e.Details());
    }
    transaction.Commit();
    db.MarkReady();
    return;
  }
  const int version = ReadVersion(db);
  if (version > kLocalSchemaVersion)
    throw ELocalStore(Format("Het notiloje \"%s\" is gemaakt door een nieuwere versie van het programma "
                             "(bestandsversie %d, dit programma kent versie %d). Het bestand wordt niet geopend.",
                             db.FileName().c_str(), version, kLocalSchemaVersion));
  CheckTables(db, version == kLocalSchemaVersion);
  // One rule for every version: an older file's counter and IDs are kept by its upgrade.
  CheckIDs(db);
  if (HasTable(db, "id_sequence")) CheckCounter(db);
  db.MarkReady();
  db.UseJournal();
  if (version == kLocalSchemaVersion) return;
  TLocalTransaction transaction(db);
  try {
    if (!HasTable(db, "schema_version")) db.Exec("CREATE TABLE schema_version (Version INTEGER NOT NULL)");
    if (!HasTable(db, "id_sequence")) db.Exec("CREATE TABLE id_sequence (NextID INTEGER NOT NULL)");
    for (int v = version; v < kLocalSchemaVersion; ++v) UpgradeFrom(db, v);
    RecordVersion(db);
  } catch (const ELocalStore& e) {
    throw ELocalStore(Format("Het notiloje \"%s\" kon niet bijgewerkt worden naar versie %d: %s",
                             db.FileName().c_str(), kLocalSchemaVersion, e.Message().c_str()),
                      e.Details());
  }
  transaction.Commit();
}

}  // namespace notilo
