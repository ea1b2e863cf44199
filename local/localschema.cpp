#include "local/localschema.h"

#include <fstream>
#include <sstream>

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
  return q.Step() && q.Int(0) > 0;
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

}  // namespace

const std::string& LocalSchemaSQL() {
  static const std::string schema = kSchema;
  return schema;
}

int LocalSchemaVersion(TLocalDatabase& db) {
  if (!HasTable(db, "schema_version")) return 0;
  TLocalStatement& q = db.Prepare("SELECT max(Version) FROM schema_version");
  return q.Step() && !q.IsNull(0) ? static_cast<int>(q.Int(0)) : 0;
}

void PrepareLocalSchema(TLocalDatabase& db, const std::string& createScriptFileName) {
  const bool empty = !HasTable(db, "notilo");
  if (empty) {
    const std::string script = createScriptFileName.empty() ? LocalSchemaSQL() : ReadScript(createScriptFileName);
    TLocalTransaction transaction(db);
    try {
      db.Exec(script);
      if (!HasTable(db, "schema_version")) db.Exec("CREATE TABLE schema_version (Version INTEGER NOT NULL)");
      if (!HasTable(db, "id_sequence")) db.Exec("CREATE TABLE id_sequence (NextID INTEGER NOT NULL)");
      RecordVersion(db);
    } catch (const ELocalStore& e) {
      throw ELocalStore(Format("De tabellen van notiloje \"%s\" konden niet gemaakt worden: %s",
                               db.FileName().c_str(), e.Message().c_str()));
    }
    transaction.Commit();
    return;
  }
  const int version = LocalSchemaVersion(db);
  if (version > kLocalSchemaVersion)
    throw ELocalStore(Format("Het notiloje \"%s\" is gemaakt door een nieuwere versie van het programma "
                             "(bestandsversie %d, dit programma kent versie %d). Het bestand wordt niet geopend.",
                             db.FileName().c_str(), version, kLocalSchemaVersion));
  if (version == kLocalSchemaVersion) return;
  TLocalTransaction transaction(db);
  try {
    if (!HasTable(db, "schema_version")) db.Exec("CREATE TABLE schema_version (Version INTEGER NOT NULL)");
    if (!HasTable(db, "id_sequence")) db.Exec("CREATE TABLE id_sequence (NextID INTEGER NOT NULL)");
    for (int v = version; v < kLocalSchemaVersion; ++v) UpgradeFrom(db, v);
    RecordVersion(db);
  } catch (const ELocalStore& e) {
    throw ELocalStore(Format("Het notiloje \"%s\" kon niet bijgewerkt worden naar versie %d: %s",
                             db.FileName().c_str(), kLocalSchemaVersion, e.Message().c_str()));
  }
  transaction.Commit();
}

}  // namespace notilo
