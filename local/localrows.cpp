/*
 * Maps the gradebook's objects to rows of a SQLite file and back. Reading goes through
 * TLocalStore::Read, which hands the visited object or list to a reader for its table. Each reader
 * matches rows to objects already in memory by ID, adds objects for rows it has not met, sets
 * their fields and marks them clean. While reading points, duplicate rows for one pupil and column
 * are collected in spares_. Saving goes through Save, which collects the pending objects of a tree
 * and the new objects they refer to, hands out IDs from the file's counter, and writes each object
 * under its own savepoint through write and a TRow filled by FillRow. All writes of one action
 * share a single transaction: beginAction opens it, CommitAction stores the counter and commits,
 * and rollbackAction gives every object remembered in saved_ back its state and OID.
 */
#include "local/localrows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "local/localdb.h"
#include "local/localschema.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"

namespace notilo {

namespace {

// The store that GLocalStore and CommitLocalAction reach; null until SetGLocalStore installs one,
// and replacing it destroys the previous store, which commits its open action.
std::unique_ptr<TLocalStore> gLocalStore;
// When false, each Save commits its own action before returning; when true, the action stays open
// until CommitLocalAction is called.
bool gCommitsAtIdle = false;

// Gives 0 for a null object or one whose OID does not read as an int64, so 0 stands for "no ID"
// throughout this file.
int64_t IDOf(const TtiObject* obj) {
  int64_t id = 0;
  return obj != nullptr && obj->OID().TryAsInt64(id) ? id : 0;
}

// A zero date becomes the empty text, and TextDate turns empty or unparseable text back into zero,
// so an unset date survives a write and a read.
std::string DateText(TDateTime dt) { return dt == 0 ? std::string() : DateTimeToISO(false, dt); }

TDateTime TextDate(const std::string& text) {
  TDateTime dt = 0;
  return TryISOToDateTime(text, dt, false) ? dt : 0;
}

double FixedToReal(TFixed value) { return value.ToDouble(); }
// The raw value is the real scaled by 10000 and rounded to the nearest step: 7.5 gives raw 75000,
// and 0.33335 gives llround(3333.5) = 3334.
TFixed RealToFixed(double value) { return TFixed::FromRaw(std::llround(value * 10000.0)); }

// A source held in a list belongs to the list's owner; otherwise its direct owner is used. FillRow
// writes that owner's OID as the Source column, and ReadBronRows filters on it.
TtiObject* BronOwnerOf(const TBron& bron) {
  TtiObject* owner = bron.Owner();
  return owner != nullptr && owner->IsList() ? owner->Owner() : owner;
}

// A save that failed, as the teacher reads it; SQLite's own text goes to the log as well.
ELocalStore SaveFailure(const TLocalDatabase& db, const ELocalStore& cause) {
  const std::string message = Format("Bewaren in notiloje \"%s\" mislukt. %s", db.FileName().c_str(),
                                     cause.Message().c_str());
  // The log line adds SQLite's details in parentheses only when there are any; the thrown error
  // keeps the message and the details apart.
  Log(cause.Details().empty() ? message : message + " (" + cause.Details() + ")", lsError);
  return ELocalStore(message, cause.Details());
}

// Save's tree walk only queues objects in these states, so clean and posDeleted objects are
// skipped.
bool IsPendingState(TPerObjectState state) { return state == posCreate || state == posUpdate || state == posDelete; }

// The counter and the rows themselves: a file whose counter fell behind (its
// gradebook row or counter removed, an old file) still gets IDs no row holds.
// A counter past the middle of the range while the rows leave room below it
// (a row once given a huge ID in the SQL console, then renumbered) follows
// the rows again: one such row never ends the gradebook's growth.
int64_t NextFreeID(TLocalDatabase& db) {
  // Starts at 1, so an empty id_sequence table or a NULL maximum never hands out ID 0, which IDOf
  // uses for "no ID".
  int64_t counter = 1;
  TLocalStatement& sequence = db.Prepare("SELECT max(NextID) FROM id_sequence");
  // A stored counter above the range is clamped to one past its end, where HandOutID refuses it
  // instead of wrapping.
  if (sequence.Step() && !sequence.IsNull(0)) counter = std::max(counter, std::min(sequence.Int(0), kLocalMaxID + 1));
  sequence.Reset();
  // The ID after one at the end of the range stays just past it: never an overflow.
  const auto after = [](int64_t id) { return id < kLocalMaxID ? id + 1 : kLocalMaxID + 1; };
  // One past the highest ID found in any ID table, and 1 when every table is empty.
  int64_t afterRows = 1;
  for (const char* table : kLocalIDTables) {
    // A table taken away while the file is open holds no ID a save could meet.
    try {
      TLocalStatement& q = db.Prepare(std::string("SELECT max(ID) FROM ") + table);
      if (q.Step() && !q.IsNull(0)) afterRows = std::max(afterRows, after(q.Int(0)));
      q.Reset();
    } catch (const ELocalStore&) {
    }
  }
  // Example: the counter holds kLocalIDRoom + 5 and the highest row is 99, so afterRows is 100 and
  // numbering resumes at 100. In every other case the larger of the two wins, so neither a stale
  // counter nor rows above it lead to an ID that is already taken.
  if (counter > kLocalIDRoom && afterRows <= kLocalIDRoom) return afterRows;
  return std::max(counter, afterRows);
}

// The ID about to be handed out, refused when the counter written after it
// would lie outside the range the opening accepts: the file stays openable.
int64_t HandOutID(const TLocalDatabase& db, int64_t id) {
  // The last ID handed out is kLocalMaxID - 1, which leaves kLocalMaxID as the highest counter
  // that is ever written.
  if (id >= 1 && id < kLocalMaxID) return id;
  throw ELocalStore(Format("Het notiloje \"%s\" heeft geen nieuwe nummers meer voor nieuwe gegevens: het hoogste "
                           "nummer (%lld) is bereikt. De nieuwe gegevens zijn niet bewaard.",
                           db.FileName().c_str(), static_cast<long long>(kLocalMaxID)));
}

void WriteNextID(TLocalDatabase& db, int64_t next) {
  // The table is cleared before the insert, so it keeps a single row; NextFreeID takes max(NextID)
  // in any case.
  db.Exec("DELETE FROM id_sequence");
  db.Prepare("INSERT INTO id_sequence (NextID) VALUES (?)").Bind(1, next).Run();
}

// An ID the file gave out, as opposed to a new object's own number.
bool IsFileID(int64_t id) { return id > 0 && id < TtiOIDGeneratorInt64::DefaultFirst; }

// Every reference written so far points at a row: references are checked only
// at commit, so an object that breaks one is found out here.
bool ReferencesResolved(sqlite3* db) {
  int current = 0;
  int highwater = 0;
  // SQLite's running count of deferred foreign-key violations in the open transaction; the
  // high-water value is not used. write compares the count before and after one object, so only
  // violations that object adds make it fail.
  sqlite3_db_status(db, SQLITE_DBSTATUS_DEFERRED_FKS, &current, &highwater, 0);
  return current == 0;
}

// ---------------------------------------------------------------- writing rows

// One row to insert or update: column names and values, in order.
class TRow {
public:
  // The column name is kept as a pointer, not copied; every caller in this file passes a string
  // literal.
  void Int(const char* name, int64_t v) { cols_.push_back({name, kInt, v, 0, {}}); }
  void Real(const char* name, double v) { cols_.push_back({name, kReal, 0, v, {}}); }
  void Text(const char* name, const std::string& v) { cols_.push_back({name, kText, 0, 0, v}); }
  void Null(const char* name) { cols_.push_back({name, kNull, 0, 0, {}}); }
  // A reference: NULL for none.
  void Ref(const char* name, const TtiObject* obj) {
    // An object whose OID is not an int64 is written as 0, not as NULL.
    if (obj != nullptr) Int(name, IDOf(obj));
    else Null(name);
  }

  // False when the file has no row of the ID.
  bool Update(TLocalDatabase& db, const char* table, int64_t id) const {
    // Builds "UPDATE t SET a=?, b=? WHERE ID=?". The columns are bound from index 1 and the ID
    // goes last: with two columns, the ID is bound at index 3.
    std::string sql = std::string("UPDATE ") + table + " SET ";
    for (size_t i = 0; i < cols_.size(); ++i) sql += std::string(i ? ", " : "") + cols_[i].name + "=?";
    sql += " WHERE ID=?";
    TLocalStatement& update = db.Prepare(sql);
    bindAll(update, 1);
    update.Bind(static_cast<int>(cols_.size()) + 1, id).Run();
    // sqlite3_changes counts the rows changed by the most recent statement on the handle, which is
    // this UPDATE, so 0 means no row had the ID.
    return sqlite3_changes(db.Handle()) > 0;
  }

  void Write(TLocalDatabase& db, const char* table, int64_t id, bool create) const {
    // A row that went missing is written again: the teacher's values are kept.
    if (!create && Update(db, table, id)) return;
    // Builds "INSERT INTO t (ID, a, b) VALUES (?, ?, ?)". The ID is bound at index 1 and the
    // columns follow from index 2.
    std::string sql = std::string("INSERT INTO ") + table + " (ID";
    for (const TCol& c : cols_) sql += std::string(", ") + c.name;
    sql += ") VALUES (?";
    for (size_t i = 0; i < cols_.size(); ++i) sql += ", ?";
    sql += ")";
    TLocalStatement& insert = db.Prepare(sql);
    insert.Bind(1, id);
    bindAll(insert, 2);
    insert.Run();
  }

private:
  enum TType { kNull, kInt, kReal, kText };
  // Only the member that matches type is used when binding; the others stay at zero or empty.
  struct TCol {
    const char* name;
    TType type;
    int64_t i;
    double r;
    std::string s;
  };
  // first is the bind index of the first column: 1 for an UPDATE, whose ID comes after the
  // columns, and 2 for an INSERT, whose ID comes first.
  void bindAll(TLocalStatement& q, int first) const {
    for (size_t i = 0; i < cols_.size(); ++i) {
      const int index = first + static_cast<int>(i);
      switch (cols_[i].type) {
        case kNull: q.BindNull(index); break;
        case kInt: q.Bind(index, cols_[i].i); break;
        case kReal: q.Bind(index, cols_[i].r); break;
        case kText: q.Bind(index, cols_[i].s); break;
      }
    }
  }
  std::vector<TCol> cols_;
};

// The rows the file holds for a point's pupil and column, lowest ID first.
std::vector<int64_t> PuntRowsOf(TLocalDatabase& db, const TBasePunt& punt) {
  std::vector<int64_t> rows;
  // A point that lacks its pupil or its column matches no row, so an empty list comes back.
  if (punt.Leerling() == nullptr || punt.Toets() == nullptr) return rows;
  TLocalStatement& q = db.Prepare("SELECT ID FROM NotiloPunt WHERE PersoonID=? AND ToetsID=? ORDER BY ID");
  q.Bind(1, IDOf(punt.Leerling())).Bind(2, IDOf(punt.Toets()));
  while (q.Step()) rows.push_back(q.Int(0));
  q.Reset();
  return rows;
}

void DeleteRow(TLocalDatabase& db, const char* table, int64_t id) {
  db.Prepare(std::string("DELETE FROM ") + table + " WHERE ID=?").Bind(1, id).Run();
}

// One row per pupil and column: a point goes into the row the file holds for
// the pair (its own, else the lowest ID) and the pair's other rows go. The ID
// written is returned; `others` tells whether the file held a row of the pair
// under another ID.
int64_t WritePuntRow(TLocalDatabase& db, const TBasePunt& punt, const TRow& fields, int64_t id, bool create,
                     bool& others) {
  const std::vector<int64_t> rows = PuntRowsOf(db, punt);
  // True when any row of the pair has an ID other than the point's own.
  others = std::any_of(rows.begin(), rows.end(), [id](int64_t row) { return row != id; });
  int64_t target = 0;
  // Example: with rows {12, 30} and id 30, row 30 is the target and row 12 is deleted. With id 50,
  // row 12 is the target, row 30 is deleted, and 12 is returned, so the caller gives the point ID
  // 12.
  if (std::find(rows.begin(), rows.end(), id) != rows.end()) target = id;
  else if (!rows.empty()) target = rows.front();
  for (const int64_t row : rows)
    if (row != target) DeleteRow(db, "NotiloPunt", row);
  // The file has no row for the pair, so the point is written under its own ID, inserted or
  // updated as create says.
  if (target == 0) {
    fields.Write(db, "NotiloPunt", id, create);
    return id;
  }
  // create is false here because the target row was just listed, so Write updates it in place.
  fields.Write(db, "NotiloPunt", target, false);
  return target;
}

// The gradebook and its configuration share the notilo row. The three code kinds share
// NotiloParameter and are told apart by ParameterType. Kinds without a table give nullptr.
const char* TableOf(unsigned kind) {
  switch (kind) {
    case lkNotilo:
    case lkConfiguratie: return "notilo";
    case lkKleur:
    case lkAfwezigCode:
    case lkTypeBeoordeling: return "NotiloParameter";
    case lkPersoon: return "notilopersoon";
    case lkGroep: return "notilogroep";
    case lkLid: return "NotiloLid";
    case lkVak: return "notilovak";
    case lkToets: return "notilotoets";
    case lkPunt: return "NotiloPunt";
    case lkBron: return "notilobron";
    default: return nullptr;
  }
}

void NeedParent(const TtiObject* parent, const char* what, const std::string& name) {
  // Callers pass null when either of the two parents is missing, so this one check covers both of
  // them.
  if (parent == nullptr)
    throw ELocalStore(Format("%s \"%s\" kan niet bewaard worden zonder %s.", what, name.c_str(),
                             std::string(what) == "Toets" ? "groep en vak" : "groep en leerling"));
}

// Fills the columns one kind stores. Rows that belong to the gradebook also carry notiloID.
// lkNotilo and lkConfiguratie fill different columns of the same notilo row.
void FillRow(TtiObject& obj, unsigned kind, int64_t notiloID, TRow& row) {
  switch (kind) {
    case lkNotilo: {
      auto& n = static_cast<TNotilo&>(obj);
      row.Text("Naam", n.Name());
      row.Int("Schooljaar", n.Schooljaar());
      row.Int("Versie", n.Versie());
      row.Int("UseCount", n.UseCount());
      break;
    }
    case lkConfiguratie: {
      auto& c = static_cast<TConfiguratie&>(obj);
      row.Int("LeerlingSort", c.LeerlingSort());
      row.Int("Rowheight", c.RowHeight());
      break;
    }
    case lkKleur:
    case lkAfwezigCode:
    case lkTypeBeoordeling: {
      auto& c = static_cast<TCodeKleur&>(obj);
      row.Int("NotiloID", notiloID);
      row.Text("ParameterType", c.ParameterType());
      row.Text("Code", c.Code());
      row.Text("Omschrijving", c.Omschrijving());
      row.Int("Extra", c.Kleur());
      break;
    }
    case lkPersoon: {
      auto& p = static_cast<TPersoon&>(obj);
      const auto* l = dynamic_cast<const TLeerling*>(&p);
      row.Int("NotiloID", notiloID);
      // A person who is not a pupil gets LeerlingID -1; ReadPersoonRows also reads a NULL
      // LeerlingID as -1.
      row.Int("LeerlingID", l != nullptr ? l->LL_ID() : -1);
      row.Text("Naam", p.Naam());
      row.Text("Voornaam", p.Voornaam());
      // Any value other than man is written as "V"; on reading, any text that starts with M or m
      // is taken as man.
      row.Text("Geslacht", p.Geslacht() == man ? "M" : "V");
      row.Text("Geboortedatum", DateText(p.Geboortedatum()));
      row.Text("Stamboeknummer", p.StamboekNummer());
      break;
    }
    case lkGroep:
      row.Int("NotiloID", notiloID);
      row.Text("Omschrijving", static_cast<TGroep&>(obj).Omschrijving());
      break;
    case lkLid: {
      auto& l = static_cast<TLid&>(obj);
      NeedParent(l.Groep() != nullptr ? static_cast<TtiObject*>(l.Leerling()) : nullptr, "Lidmaatschap", l.Klas());
      row.Int("NotiloID", notiloID);
      row.Ref("GroepID", l.Groep());
      row.Ref("PersoonID", l.Leerling());
      row.Text("DatumIn", DateText(l.Van()));
      row.Text("DatumUit", DateText(l.Tot()));
      row.Int("KlasNummer", l.KlasNummer());
      row.Text("KlasCode", l.Klas());
      row.Int("KlasID", l.KL_ID());
      row.Int("LoopbaanID", l.LB_ID());
      row.Int("InstellingID", l.InstellingID());
      // Bit 1 holds Tonen and bit 2 holds Verbergen, the same masks ReadLidRows uses: a membership
      // with both flags set stores 3.
      row.Int("Flags", (l.Tonen() ? 1 : 0) | (l.Verbergen() ? 2 : 0));
      break;
    }
    case lkVak: {
      auto& v = static_cast<TVak&>(obj);
      if (v.Groep() == nullptr)
        throw ELocalStore(Format("Vak \"%s\" kan niet bewaard worden zonder groep.", v.Code().c_str()));
      row.Int("NotiloID", notiloID);
      row.Ref("GroepID", v.Groep());
      row.Text("Code", v.Code());
      row.Text("Naam", v.Naam());
      row.Int("OrigineelVakID", v.IV_ID());
      row.Text("PubliekeNaam", v.PubliekeOmschrijving());
      break;
    }
    case lkToets: {
      auto& t = static_cast<TBaseToets&>(obj);
      NeedParent(t.Groep() != nullptr ? static_cast<TtiObject*>(t.Vak()) : nullptr, "Toets", t.Code());
      row.Int("NotiloID", notiloID);
      row.Ref("GroepID", t.Groep());
      row.Ref("VakID", t.Vak());
      // The BronType text decides the class ReadToetsRows makes for a row it has not met:
      // "btBerekend" gives a TBerekenToets, and any other text gives a TIngaveToets.
      row.Text("BronType", t.PuntBron() == pbIngegeven ? "btIngave" : t.PuntBron() == pbBerekend ? "btBerekend" : "btOnbekend");
      row.Text("Code", t.Code());
      row.Text("Omschrijving", t.Omschrijving());
      row.Text("Datum", DateText(t.Datum()));
      row.Real("Maximum", FixedToReal(t.Maximum()));
      row.Ref("TypeBeoordelingID", t.TypeBeoordeling());
      row.Int("Flags", t.Flags());
      row.Int("ValueType", static_cast<int>(t.ValueType()));
      row.Int("AangemaaktDoor", t.AangemaaktDoor());
      row.Text("PublicatieDatum", DateText(t.PublicatieDatum()));
      row.Text("Synchronisatieop", DateText(t.SynchronisatieOp()));
      // These columns exist only for one of the two subclasses; a column of neither class leaves
      // them out, so an UPDATE keeps whatever they held.
      if (const auto* i = dynamic_cast<const TIngaveToets*>(&t)) {
        row.Text("Competenties", i->Competenties());
        row.Real("Gewenst", FixedToReal(i->Gewenst()));
        row.Ref("VolgendeToetsID", i->VolgendeToets());
      } else if (const auto* b = dynamic_cast<const TBerekenToets*>(&t)) {
        row.Text("Formule", b->Formule());
        if (const TRapportPeriode* p = b->RapportPeriode()) {
          row.Int("PeriodeID", p->PE_ID());
          row.Text("Periodecode", p->Code());
          row.Text("Periodeomschrijving", p->Omschrijving());
        } else {
          row.Null("PeriodeID");
          row.Null("Periodecode");
          row.Null("Periodeomschrijving");
        }
      }
      break;
    }
    case lkPunt: {
      auto& p = static_cast<TBasePunt&>(obj);
      NeedParent(p.Toets() != nullptr ? static_cast<TtiObject*>(p.Leerling()) : nullptr, "Punt", p.Commentaar());
      row.Int("NotiloID", notiloID);
      row.Ref("PersoonID", p.Leerling());
      row.Ref("ToetsID", p.Toets());
      row.Text("Afwezigheidscode", p.AfwezigheidsCode());
      row.Text("Commentaar", p.Commentaar());
      // An empty point stores EmptyValue 1, NULL Numeriek and NULL SymboolID, and its Tekst holds
      // only the computed point's marker, or empty text.
      const bool empty = p.IsEmpty();
      row.Int("EmptyValue", empty ? 1 : 0);
      std::string tekst;
      // For a computed point, Tekst carries TochIngegeven as "+" or "-"; ReadPuntRows takes only
      // "+" as set.
      if (const auto* b = dynamic_cast<const TBerekenPunt*>(&p)) tekst = b->TochIngegeven() ? "+" : "-";
      bool numeric = false;
      int64_t symbol = 0;
      double value = 0;
      if (!empty) {
        TPuntValue* v = p.GetValue();
        switch (p.GetValueType()) {
          case vtNumerical: numeric = true; value = FixedToReal(v->GetAsFloat()); break;
          case vtCharacter: tekst = v->GetAsString(); break;
          // A symbol whose OID does not read as an int64 gives 0, which is then written as NULL
          // below.
          case vtSymbol: symbol = IDOf(v->GetAsSymbol()); break;
          default: break;
        }
      }
      row.Text("Tekst", tekst);
      if (numeric) row.Real("Numeriek", value);
      else row.Null("Numeriek");
      if (symbol > 0) row.Int("SymboolID", symbol);
      else row.Null("SymboolID");
      break;
    }
    case lkBron: {
      auto& b = static_cast<TBron&>(obj);
      row.Int("NotiloID", notiloID);
      row.Int("ExterneID", b.BronID());
      row.Text("BronType", BronTypeToStr(b.BronType()));
      row.Text("SubType", BronSubTypeToStr(b.BronSubType()));
      row.Text("Code", b.Code());
      row.Text("Omschrijving", b.Omschrijving());
      row.Int("InstellingID", b.InstellingID());
      const TtiObject* owner = BronOwnerOf(b);
      // An owner's OID text is what ReadBronRows binds to WHERE Source=?, so a source is read back
      // only by the list of the same owner.
      row.Text("Source", owner != nullptr ? owner->OID().AsString() : std::string());
      break;
    }
    default: break;
  }
}

// The new objects a row refers to: they are written in the same transaction.
void ReferencedObjects(TtiObject& obj, unsigned kind, std::vector<TtiObject*>& out) {
  // out is replaced on each call. Its entries may be null, and Save skips them.
  switch (kind) {
    case lkLid: out = {static_cast<TLid&>(obj).Groep(), static_cast<TLid&>(obj).Leerling()}; break;
    case lkVak: out = {static_cast<TVak&>(obj).Groep()}; break;
    case lkToets: {
      auto& t = static_cast<TBaseToets&>(obj);
      out = {t.Groep(), t.Vak(), t.TypeBeoordeling()};
      // Only entry columns have a next column to refer to.
      if (auto* i = dynamic_cast<TIngaveToets*>(&t)) out.push_back(i->VolgendeToets());
      break;
    }
    case lkPunt: out = {static_cast<TBasePunt&>(obj).Leerling(), static_cast<TBasePunt&>(obj).Toets()}; break;
    case lkBron: out = {BronOwnerOf(static_cast<TBron&>(obj))}; break;
    default: out.clear(); break;
  }
}

// ---------------------------------------------------------------- reading rows

// The columns of a query by name.
class TColumns {
public:
  explicit TColumns(TLocalStatement& q) {
    // Built once from the first row stepped; ReadToetsRows uses SELECT *, so it looks fields up by
    // name rather than by position.
    for (int i = 0; i < q.ColumnCount(); ++i) index_.emplace(q.ColumnName(i), i);
  }
  // Looked up for every field of every row: without making a string each time.
  int operator()(std::string_view name) const {
    const auto found = index_.find(name);
    // A file that lacks a column the reader asks for makes the read throw out_of_range.
    if (found == index_.end()) throw std::out_of_range("column " + std::string(name));
    return found->second;
  }

private:
  // With the transparent hash and std::equal_to<>, find accepts a string_view and no std::string
  // is built for the lookup.
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, int, THash, std::equal_to<>> index_;
};

template <class T>
std::unordered_map<int64_t, T*> MapByID(const TtiObjectList& list) {
  std::unordered_map<int64_t, T*> map;
  map.reserve(static_cast<size_t>(list.Count()));
  for (TtiObject* item : list) map.emplace(IDOf(item), static_cast<T*>(item));
  return map;
}

template <class T, class TAdd>
T* FindOrAddByID(std::unordered_map<int64_t, T*>& map, int64_t id, TAdd add) {
  if (auto found = map.find(id); found != map.end()) return found->second;
  T* item = add();
  item->OID().SetAsInt64(id);
  map.emplace(id, item);
  return item;
}

void ReadNotiloRow(TLocalDatabase& db, TNotilo& notilo, int64_t id) {
  // The OID is set and the state made clean even when no row exists, so an empty file leaves the
  // in-memory values as they were.
  TLocalStatement& q = db.Prepare("SELECT Versie, UseCount, Naam, Schooljaar FROM notilo WHERE ID=?");
  q.Bind(1, id);
  if (q.Step()) {
    notilo.SetVersie(static_cast<int>(q.Int(0)));
    notilo.SetUseCount(static_cast<int>(q.Int(1)));
    // The file knows its gradebook's name and year, as the server's record does.
    if (!q.IsNull(2)) notilo.SetName(q.Text(2));
    if (!q.IsNull(3)) notilo.SetSchooljaar(static_cast<int>(q.Int(3)));
  }
  notilo.OID().SetAsInt64(id);
  notilo.SetObjectState(posClean);
}

void ReadConfiguratieRow(TLocalDatabase& db, TConfiguratie& configuratie, int64_t id) {
  TLocalStatement& q = db.Prepare("SELECT LeerlingSort, Rowheight FROM notilo WHERE ID=?");
  q.Bind(1, id);
  configuratie.OID().SetAsInt64(id);
  // Without a row, the configuration keeps its state but still takes the gradebook's ID.
  if (!q.Step()) return;
  // LeerlingSort 1 means lsNummer and any other value means lsNaam. A NULL Rowheight becomes 20,
  // the same default NotiloID inserts.
  configuratie.SetLeerlingSort(q.Int(0) == 1 ? lsNummer : lsNaam);
  configuratie.SetRowHeight(q.IsNull(1) ? 20 : static_cast<int>(q.Int(1)));
  configuratie.SetObjectState(posClean);
}

void ReadCodeRows(TLocalDatabase& db, TCodeKleurList& list) {
  TLocalStatement& q =
      db.Prepare("SELECT ID, Code, Omschrijving, Extra FROM NotiloParameter WHERE ParameterType=? ORDER BY ID");
  // Only the rows of this list's ParameterType are read, because all three code lists share one
  // table.
  q.Bind(1, std::string(list.ParameterType()));
  auto byID = MapByID<TCodeKleur>(list);
  const bool kleuren = list.Is<TKleurList>();
  while (q.Step()) {
    const int64_t id = q.Int(0);
    TCodeKleur* item = nullptr;
    if (auto found = byID.find(id); found != byID.end()) item = found->second;
    // A colour the program added by its code before it was read keeps that entry.
    if (item == nullptr && kleuren) item = list.FindByCode(q.Text(1));
    if (item == nullptr) {
      if (auto* k = dynamic_cast<TKleurList*>(&list)) item = k->AddKleur(false);
      else if (auto* a = dynamic_cast<TAfwezigCodeList*>(&list)) item = a->AddAfwezigCode(false);
      else if (auto* t = dynamic_cast<TTypeBeoordelingList*>(&list)) item = t->AddTypeBeoordeling(false);
      else return;
      item->OID().SetAsInt64(id);
      byID.emplace(id, item);
    }
    // An item found by its code takes the ID of the row it was matched to.
    if (IDOf(item) != id) item->OID().SetAsInt64(id);
    item->SetCode(q.Text(1));
    item->SetOmschrijving(q.Text(2));
    item->SetKleur(static_cast<int>(q.Int(3)));
    item->SetObjectState(posClean);
  }
}

void ReadPersoonRows(TLocalDatabase& db, TLeerlingList& list) {
  TLocalStatement& q = db.Prepare(
      "SELECT ID, LeerlingID, Naam, Voornaam, Geslacht, Geboortedatum, Stamboeknummer FROM notilopersoon ORDER BY ID");
  auto byID = MapByID<TLeerling>(list);
  while (q.Step()) {
    // Every person row becomes a pupil of the list, since only AddLeerling is used.
    TLeerling* l = FindOrAddByID(byID, q.Int(0), [&] { return list.AddLeerling(false); });
    l->SetLL_ID(q.IsNull(1) ? -1 : static_cast<int>(q.Int(1)));
    l->SetNaam(q.Text(2));
    l->SetVoornaam(q.Text(3));
    const std::string geslacht = q.Text(4);
    l->SetGeslacht(!geslacht.empty() && (geslacht[0] == 'M' || geslacht[0] == 'm') ? man : vrouw);
    l->SetGeboortedatum(TextDate(q.Text(5)));
    l->SetStamboekNummer(q.Text(6));
    l->SetObjectState(posClean);
  }
}

void ReadGroepRows(TLocalDatabase& db, TGroepList& list) {
  TLocalStatement& q = db.Prepare("SELECT ID, Omschrijving FROM notilogroep ORDER BY ID");
  auto byID = MapByID<TGroep>(list);
  while (q.Step()) {
    TGroep* g = FindOrAddByID(byID, q.Int(0), [&] { return list.AddGroep(false); });
    g->SetOmschrijving(q.Text(1));
    g->SetObjectState(posClean);
  }
}

// Subjects, memberships and tests are read for the whole gradebook, whichever
// list the group runs on, as the server does.
void ReadVakRows(TLocalDatabase& db, TNotilo& notilo) {
  TLocalStatement& q =
      db.Prepare("SELECT ID, GroepID, Code, Naam, OrigineelVakID, PubliekeNaam FROM notilovak ORDER BY ID");
  auto groepen = MapByID<TGroep>(*notilo.Groepen());
  std::unordered_map<const TGroep*, std::unordered_map<int64_t, TVak*>> vakken;
  while (q.Step()) {
    // A subject's group is found or made by GroepID. vakken caches the subject map of each group,
    // which is built the first time that group is met.
    TGroep* groep = FindOrAddByID(groepen, q.Int(1), [&] { return notilo.Groepen()->AddGroep(false); });
    auto [slot, fresh] = vakken.try_emplace(groep);
    if (fresh) slot->second = MapByID<TVak>(*groep->Vakken());
    TVak* vak = FindOrAddByID(slot->second, q.Int(0), [&] { return groep->Vakken()->AddVak(false); });
    vak->SetGroep(groep);
    vak->SetCode(q.Text(2));
    vak->SetNaam(q.Text(3));
    vak->SetIV_ID(static_cast<int>(q.Int(4)));
    vak->SetPubliekeOmschrijving(q.Text(5));
    vak->SetObjectState(posClean);
  }
}

bool BronSubTypeOf(const std::string& text, TBronSubType& value) {
  // Compares the text with the string of each subtype from bstOnbekend to bstVakOnderdeel. It
  // returns false when none matches, and ReadBronRows then skips the row.
  for (int i = bstOnbekend; i <= bstVakOnderdeel; ++i)
    if (text == BronSubTypeToStr(static_cast<TBronSubType>(i))) {
      value = static_cast<TBronSubType>(i);
      return true;
    }
  return false;
}

TBronType BronTypeOf(const std::string& text) {
  // Text that matches no type reads as btOnbekend.
  for (int i = btOnbekend; i <= btKlastitularis; ++i)
    if (text == BronTypeToStr(static_cast<TBronType>(i))) return static_cast<TBronType>(i);
  return btOnbekend;
}

void ReadBronRows(TLocalDatabase& db, TBronList& list, TNotilo& notilo) {
  const TtiObject* owner = list.Owner();
  // A list without an owner has no Source text to match, so it reads nothing.
  if (owner == nullptr) return;
  TLocalStatement& q = db.Prepare(
      "SELECT ID, ExterneID, BronType, SubType, Code, Omschrijving, InstellingID FROM notilobron WHERE Source=? "
      "ORDER BY ID");
  q.Bind(1, owner->OID().AsString());
  TBronList* global = notilo.Bronnen();
  while (q.Step()) {
    const int64_t id = q.Int(0);
    TBronSubType subType = bstOnbekend;
    // Rows with an unknown subtype, or with one this list does not allow, are left out.
    if (!BronSubTypeOf(q.Text(3), subType) || !list.AllowedSubTypes().Contains(subType)) continue;
    TBron* bron = list.FindByID(id);
    if (bron == nullptr) {
      // One source, one owner: a source another list holds stays there.
      if (global->FindByID(id) != nullptr) continue;
      bron = list.AddBron(false);
      bron->OID().SetAsInt64(id);
    }
    // Each source read also joins the gradebook-wide list, once.
    if (global->IndexOf(bron) < 0) global->Add(static_cast<TtiObject*>(bron));
    bron->SetOmschrijving(q.Text(5));
    bron->SetCode(q.Text(4));
    bron->SetBronID(static_cast<int>(q.Int(1)));
    bron->SetBronSubType(subType);
    bron->SetBronType(BronTypeOf(q.Text(2)));
    bron->SetInstellingID(static_cast<int>(q.Int(6)));
    bron->SetObjectState(posClean);
  }
}

void ReadLidRows(TLocalDatabase& db, TNotilo& notilo) {
  TLocalStatement& q = db.Prepare(
      "SELECT ID, GroepID, PersoonID, DatumIn, DatumUit, KlasNummer, KlasCode, KlasID, LoopbaanID, InstellingID, Flags "
      "FROM NotiloLid ORDER BY ID");
  auto groepen = MapByID<TGroep>(*notilo.Groepen());
  auto leerlingen = MapByID<TLeerling>(*notilo.Leerlingen());
  auto leden = MapByID<TLid>(*notilo.Leden());
  while (q.Step()) {
    // A membership's group and pupil are found by their IDs, or made with only an ID when their
    // rows have not been read.
    TGroep* groep = FindOrAddByID(groepen, q.Int(1), [&] { return notilo.Groepen()->AddGroep(false); });
    TLeerling* leerling =
        FindOrAddByID(leerlingen, q.Int(2), [&] { return notilo.Leerlingen()->AddLeerling(false); });
    TLid* lid = FindOrAddByID(leden, q.Int(0), [&] { return notilo.Leden()->AddLid(false); });
    lid->SetGroep(groep);
    lid->SetLeerling(leerling);
    lid->SetVan(TextDate(q.Text(3)));
    lid->SetTot(TextDate(q.Text(4)));
    lid->SetKlasNummer(static_cast<int>(q.Int(5)));
    lid->SetKlas(q.Text(6));
    lid->SetKL_ID(static_cast<int>(q.Int(7)));
    lid->SetLB_ID(static_cast<int>(q.Int(8)));
    lid->SetInstellingID(static_cast<int>(q.Int(9)));
    const int64_t flags = q.Int(10);
    lid->SetTonen((flags & 1) != 0);
    lid->SetVerbergen((flags & 2) != 0);
    lid->SetObjectState(posClean);
  }
}

// Assigning the formula of a column being read only stores its text.
struct TLoadingScope {
  // The flag is cleared in the destructor, so it is reset even when setting a row's fields throws.
  explicit TLoadingScope(TBaseToets* toets) : bereken(dynamic_cast<TBerekenToets*>(toets)) {
    if (bereken != nullptr) bereken->SetLoading(true);
  }
  ~TLoadingScope() {
    if (bereken != nullptr) bereken->SetLoading(false);
  }
  TBerekenToets* bereken;
};

// A group's list reads the columns of that group; another list those of the
// whole gradebook.
void ReadToetsRows(TLocalDatabase& db, TBaseToetsList& list, TNotilo& notilo) {
  const TtiObject* owner = list.Owner();
  const bool ofGroep = owner != nullptr && owner->Is<TGroep>();
  TLocalStatement& q = db.Prepare(ofGroep ? "SELECT * FROM notilotoets WHERE GroepID=? ORDER BY ID"
                                          : "SELECT * FROM notilotoets ORDER BY ID");
  if (ofGroep) q.Bind(1, IDOf(owner));
  // This map spans the columns of every group, so a column already in memory is updated in place
  // and never made a second time.
  std::unordered_map<int64_t, TBaseToets*> toetsen;
  for (TtiObject* g : *notilo.Groepen())
    for (TtiObject* t : *static_cast<TGroep*>(g)->Toetsen()) toetsen.emplace(IDOf(t), static_cast<TBaseToets*>(t));
  auto groepen = MapByID<TGroep>(*notilo.Groepen());
  TTypeBeoordelingList* types = notilo.Configuratie()->TypeBeoordelingen();
  auto typeByID = MapByID<TCodeKleur>(*types);
  std::vector<std::pair<TIngaveToets*, int64_t>> volgende;
  bool first = true;
  std::unique_ptr<TColumns> col;
  while (q.Step()) {
    if (first) {
      // The name lookup is built from the first row only; an empty result never builds it.
      col = std::make_unique<TColumns>(q);
      first = false;
    }
    const TColumns& c = *col;
    const int64_t id = q.Int(c("ID"));
    TBaseToets* toets = nullptr;
    if (auto found = toetsen.find(id); found != toetsen.end()) toets = found->second;
    if (toets == nullptr) {
      const auto groep = groepen.find(q.Int(c("GroepID")));
      // A row whose group is not in memory is skipped.
      if (groep == groepen.end()) continue;
      // A VakID that the group does not hold leaves the column without a subject.
      TVak* vak = groep->second->Vakken()->FindByID(q.Int(c("VakID")));
      const std::string bronType = q.Text(c("BronType"));
      std::unique_ptr<TBaseToets> made;
      if (bronType == "btBerekend") made = std::make_unique<TBerekenToets>();
      else made = std::make_unique<TIngaveToets>();
      made->OID().SetAsInt64(id);
      // Before it joins its group: a code set in a group is checked against every formula there.
      made->SetCode(q.Text(c("Code")));
      made->SetGroep(groep->second);
      made->SetVak(vak);
      toets = made.get();
      groep->second->Toetsen()->Add(std::move(made));
      toetsen.emplace(id, toets);
    }
    // Kept for the rest of this row, so the formula set below is stored as text only.
    TLoadingScope loading(toets);
    toets->SetCode(q.Text(c("Code")));
    toets->SetOmschrijving(q.Text(c("Omschrijving")));
    toets->SetDatum(TextDate(q.Text(c("Datum"))));
    toets->SetMaximum(RealToFixed(q.Real(c("Maximum"))));
    toets->SetFlags(static_cast<uint32_t>(q.Int(c("Flags"))));
    toets->SetAangemaaktDoor(static_cast<int>(q.Int(c("AangemaaktDoor"))));
    toets->SetPublicatieDatum(TextDate(q.Text(c("PublicatieDatum"))));
    toets->SetSynchronisatieOp(TextDate(q.Text(c("Synchronisatieop"))));
    if (auto* ingave = dynamic_cast<TIngaveToets*>(toets)) {
      const int64_t valueType = q.Int(c("ValueType"));
      // Only entry columns take ValueType, and a value outside vtUnknown to vtSymbol reads as
      // vtUnknown.
      ingave->SetValueType(valueType >= vtUnknown && valueType <= vtSymbol ? static_cast<TValueType>(valueType) : vtUnknown);
      ingave->SetCompetenties(q.Text(c("Competenties")));
      ingave->SetGewenst(RealToFixed(q.Real(c("Gewenst"))));
      // The next column is linked after all rows are read, because it may have a higher ID that is
      // not read yet.
      if (!q.IsNull(c("VolgendeToetsID"))) volgende.emplace_back(ingave, q.Int(c("VolgendeToetsID")));
    } else if (auto* bereken = dynamic_cast<TBerekenToets*>(toets)) {
      bereken->SetFormule(q.Text(c("Formule")));
      if (!q.IsNull(c("Periodecode"))) {
        if (!bereken->HasRapportPeriode()) bereken->SetRapportPeriode(std::make_unique<TRapportPeriode>());
        bereken->RapportPeriode()->SetPE_ID(static_cast<int>(q.Int(c("PeriodeID"))));
        bereken->RapportPeriode()->SetCode(q.Text(c("Periodecode")));
        bereken->RapportPeriode()->SetOmschrijving(q.Text(c("Periodeomschrijving")));
      }
    }
    if (!q.IsNull(c("TypeBeoordelingID"))) {
      if (auto found = typeByID.find(q.Int(c("TypeBeoordelingID"))); found != typeByID.end())
        toets->SetTypeBeoordeling(static_cast<TTypeBeoordeling*>(found->second));
    }
    toets->SetObjectState(posClean);
  }
  for (const auto& [ingave, next] : volgende) {
    const auto found = toetsen.find(next);
    // A next column in another group, or one not in memory, is linked as null.
    ingave->SetVolgendeToets(found != toetsen.end() && found->second->Groep() == ingave->Groep() ? found->second
                                                                                                 : nullptr);
    // The entry column is marked clean again once its link is set.
    ingave->SetObjectState(posClean);
  }
}

// What in the file, in every group, read or not, still uses a code item: the
// points that show it as their symbol, the columns of an evaluation type and
// the points that carry an absence code.
int CodeKleurUses(TLocalDatabase& db, const TCodeKleur& item) {
  // Runs one count query with one bound value and gives 0 when no row comes back.
  auto count = [&db](const char* sql, auto value) {
    TLocalStatement& q = db.Prepare(sql);
    q.Bind(1, value);
    const int found = q.Step() ? static_cast<int>(q.Int(0)) : 0;
    q.Reset();
    return found;
  };
  const int64_t id = IDOf(&item);
  int found = count("SELECT count(*) FROM NotiloPunt WHERE SymboolID=?", id);
  if (item.Is<TTypeBeoordeling>()) found += count("SELECT count(*) FROM notilotoets WHERE TypeBeoordelingID=?", id);
  if (item.Is<TAfwezigCode>() && !item.Code().empty())
    found += count("SELECT count(*) FROM NotiloPunt WHERE Afwezigheidscode=? COLLATE NOCASE", item.Code());
  return found;
}

TtiObject* FindSymbol(TNotilo& notilo, int64_t id) {
  // Looks in the evaluation types, then the absence codes, then the colours, and returns the first
  // item with the ID.
  const TConfiguratie* c = notilo.Configuratie();
  for (const TCodeKleurList* list :
       std::initializer_list<const TCodeKleurList*>{c->TypeBeoordelingen(), c->AfwezigCodes(), c->Colors()})
    if (TCodeKleur* found = list->FindByID(id)) return found;
  return nullptr;
}

// Reads the points of one group's columns, or of every column, into the gradebook's point list.
// The group query orders by column and then by ID, so within each pupil and column the lowest ID
// still comes first.
void ReadPuntRows(TLocalDatabase& db, TBasePuntList& list, TNotilo& notilo, TSpareRows& spares) {
  const TtiObject* owner = list.Owner();
  const bool ofGroep = owner != nullptr && owner->Is<TGroep>();
  TLocalStatement& q = db.Prepare(
      ofGroep ? "SELECT p.ID, p.PersoonID, p.ToetsID, p.Afwezigheidscode, p.Commentaar, p.EmptyValue, p.Tekst, "
                "p.Numeriek, p.SymboolID FROM NotiloPunt p JOIN notilotoets t ON t.ID = p.ToetsID WHERE t.GroepID=? "
                "ORDER BY t.ID, p.ID"
              : "SELECT ID, PersoonID, ToetsID, Afwezigheidscode, Commentaar, EmptyValue, Tekst, Numeriek, SymboolID "
                "FROM NotiloPunt ORDER BY ID");
  if (ofGroep) q.Bind(1, IDOf(owner));
  auto leerlingen = MapByID<TLeerling>(*notilo.Leerlingen());
  std::unordered_map<int64_t, TBaseToets*> toetsen;
  std::unordered_set<const TBaseToets*> columns;
  for (TtiObject* g : *notilo.Groepen())
    if (!ofGroep || g == owner)
      for (TtiObject* t : *static_cast<TGroep*>(g)->Toetsen()) {
        toetsen.emplace(IDOf(t), static_cast<TBaseToets*>(t));
        columns.insert(static_cast<TBaseToets*>(t));
      }
  std::unordered_map<int64_t, TBasePunt*> punten;
  struct TKeyHash {
    size_t operator()(const std::pair<const void*, const void*>& k) const {
      // Combines the two pointer hashes, so the same pupil in different columns gives different
      // keys.
      return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
    }
  };
  // Each pupil's point in a column, and the row read as that point.
  struct TKeyed {
    TBasePunt* punt = nullptr;
    int64_t readID = 0;
  };
  std::unordered_map<std::pair<const void*, const void*>, TKeyed, TKeyHash> byKey;
  for (TtiObject* item : *notilo.Punten()) {
    auto* punt = static_cast<TBasePunt*>(item);
    // Points in columns out of scope are left out of both maps.
    if (!columns.count(punt->Toets())) continue;
    punten.emplace(IDOf(punt), punt);
    // A point waiting for deletion does not count as the pupil's point in its column.
    if (!IsDeletedState(*punt)) byKey.emplace(std::make_pair(punt->Leerling(), punt->Toets()), TKeyed{punt, 0});
  }
  std::unordered_set<const TtiObject*> inList;
  // A list that does not own its points gets each point at most once; inList tracks what it
  // already holds.
  if (!list.OwnsObjects())
    for (TtiObject* item : list) inList.insert(item);
  // Observers hear of the points once, when all of them are there.
  TtiUpdateScope allPoints(*notilo.Punten());
  std::optional<TtiUpdateScope> listPoints;
  // When the list being read is not the gradebook's own point list, its observers are held back as
  // well.
  if (&list != notilo.Punten()) listPoints.emplace(list);
  while (q.Step()) {
    const int64_t id = q.Int(0);
    const auto leerling = leerlingen.find(q.Int(1));
    const auto toets = toetsen.find(q.Int(2));
    // A row whose pupil or column is not in memory or not in scope is skipped.
    if (leerling == leerlingen.end() || toets == toetsen.end()) continue;
    const auto key = std::make_pair(static_cast<const void*>(leerling->second), static_cast<const void*>(toets->second));
    TKeyed& keyed = byKey.try_emplace(key).first->second;
    // A pupil has one point in a column: of rows that hold it twice, the
    // lowest ID (read first) is the point; the save of the point removes the others.
    if (keyed.readID != 0) {
      // Example: rows 40 and 55 hold the same pupil and column. Row 40 is read as the point, and
      // 55 goes into spares_[40], which deleteSpareRows removes when that point is next saved or
      // deleted.
      std::vector<int64_t>& rows = spares[keyed.readID];
      if (std::find(rows.begin(), rows.end(), id) == rows.end()) rows.push_back(id);
      continue;
    }
    keyed.readID = id;
    TBasePunt* punt = nullptr;
    bool made = false;
    if (auto found = punten.find(id); found != punten.end()) punt = found->second;
    if (punt == nullptr) {
      // A point of this pair that is already in memory under another ID takes the row's ID.
      if (keyed.punt != nullptr) {
        punt = keyed.punt;
      } else {
        punt = notilo.Punten()->AddPunt(toets->second, false);
        punt->SetLeerling(leerling->second);
        keyed.punt = punt;
        made = true;
      }
      punt->OID().SetAsInt64(id);
      punten.emplace(id, punt);
    }
    punt->SetAfwezigheidsCode(q.Text(3));
    punt->SetCommentaar(q.Text(4));
    // A nonzero EmptyValue empties the point, whatever Tekst or Numeriek hold.
    if (q.Int(5) != 0) {
      punt->ClearValue();
    } else {
      bool typedOver = true;
      if (auto* bereken = dynamic_cast<TBerekenPunt*>(punt)) {
        // A computed point's value is read only when Tekst is "+"; otherwise its value is left as
        // it was.
        typedOver = q.Text(6) == "+";
        bereken->SetTochIngegeven(typedOver);
      }
      TPuntValue* value = typedOver ? punt->GetValue() : nullptr;
      if (value != nullptr) {
        switch (punt->GetValueType()) {
          case vtNumerical:
            // A NULL Numeriek leaves the numeric value unchanged.
            if (!q.IsNull(7)) value->SetAsFloat(RealToFixed(q.Real(7)));
            break;
          case vtCharacter: value->SetAsString(q.Text(6)); break;
          case vtSymbol:
            if (!q.IsNull(8))
              if (TtiObject* symbol = FindSymbol(notilo, q.Int(8))) value->SetAsSymbol(symbol);
            break;
          default: break;
        }
      }
    }
    punt->SetObjectState(posClean);
    // A point made just now is in no list yet.
    if (!list.OwnsObjects() && (made || inList.insert(punt).second)) list.Add(static_cast<TtiObject*>(punt));
  }
}

}  // namespace

unsigned LocalKindOf(const TtiObject& obj) {
  // Lists map to the kind of the items they hold. Single objects are tested with subclasses first:
  // TAfwezigCode and TTypeBeoordeling come before TCodeKleur, so each code item gets its own kind.
  const TtiObject* o = &obj;
  if (obj.IsList()) {
    if (obj.Is<TCodeKleurList>()) {
      if (obj.Is<TAfwezigCodeList>()) return lkAfwezigCode;
      if (obj.Is<TTypeBeoordelingList>()) return lkTypeBeoordeling;
      return lkKleur;
    }
    if (obj.Is<TLeerlingList>() || obj.Is<TPersoonList>()) return lkPersoon;
    if (obj.Is<TGroepList>()) return lkGroep;
    if (obj.Is<TLidList>()) return lkLid;
    if (obj.Is<TVakList>()) return lkVak;
    if (obj.Is<TBaseToetsList>()) return lkToets;
    if (obj.Is<TBasePuntList>()) return lkPunt;
    if (obj.Is<TBronList>()) return lkBron;
    return lkNone;
  }
  if (o->Is<TBasePunt>()) return lkPunt;
  if (o->Is<TBaseToets>()) return lkToets;
  if (o->Is<TLid>()) return lkLid;
  if (o->Is<TPersoon>()) return lkPersoon;
  if (o->Is<TVak>()) return lkVak;
  if (o->Is<TBron>()) return lkBron;
  if (o->Is<TGroep>()) return lkGroep;
  if (o->Is<TAfwezigCode>()) return lkAfwezigCode;
  if (o->Is<TTypeBeoordeling>()) return lkTypeBeoordeling;
  if (o->Is<TCodeKleur>()) return lkKleur;
  if (o->Is<TConfiguratie>()) return lkConfiguratie;
  if (o->Is<TNotilo>()) return lkNotilo;
  return lkNone;
}

// Null until a store has been installed.
TLocalStore* GLocalStore() { return gLocalStore.get(); }
void SetGLocalStore(std::unique_ptr<TLocalStore> store) { gLocalStore = std::move(store); }

void SetLocalCommitsAtIdle(bool value) { gCommitsAtIdle = value; }
bool LocalCommitsAtIdle() { return gCommitsAtIdle; }

void CommitLocalAction() {
  // Does nothing when no store is installed.
  if (gLocalStore) gLocalStore->CommitAction();
}

TLocalStore::TLocalStore(std::unique_ptr<TLocalDatabase> db) : db_(std::move(db)) {}

TLocalStore::~TLocalStore() {
  // What a closing program still holds open is kept: a normal close commits.
  if (actionOpen_) {
    try {
      CommitAction();
    } catch (...) {
    }
  }
  forgetAll();
}

// Only noFree matters: the freed object is dropped from saved_, so rollbackAction never touches
// it.
void TLocalStore::Update(TtiObject* subject, TNotifyOperation operation) {
  // A freed object has nothing left to give back.
  if (operation == noFree) saved_.erase(subject);
}

void TLocalStore::remember(TtiObject* obj, TPerObjectState state, const std::string& oid) {
  // Only the first call for an object in an action is kept, so a rollback restores the state from
  // before the object's first save; the observer is attached only then.
  if (saved_.emplace(obj, TBefore{state, oid}).second) obj->AttachObserver(this);
}

void TLocalStore::forgetAll() {
  // Detaches the store from every remembered object, so no object keeps notifying a store that has
  // forgotten it.
  for (auto& [obj, before] : saved_) obj->DetachObserver(this);
  saved_.clear();
}

void TLocalStore::rollbackAction() noexcept {
  try {
    // Statements are reset before the rollback, and ROLLBACK runs only while a transaction is
    // open, since SQLite may already have ended it.
    db_->ResetStatements();
    if (db_->InTransaction()) db_->Exec("ROLLBACK");
  } catch (...) {
  }
  actionOpen_ = false;
  for (auto& [obj, before] : saved_) {
    // Each remembered object gets back the OID and state it had before the action, and is told
    // that it was not stored.
    obj->OID().SetAsString(before.oid);
    // A delete asked for since the save is still to be stored.
    if (obj->ObjectState() != posDelete) obj->SetObjectState(before.state);
    obj->SettleSave(soNotStored);
  }
  forgetAll();
}

void TLocalStore::beginAction() {
  // BEGIN IMMEDIATE takes the write lock at the start of the action. firstID_ records where
  // numbering began, so CommitAction writes the counter only when IDs were handed out.
  db_->Exec("BEGIN IMMEDIATE");
  actionOpen_ = true;
  nextID_ = firstID_ = NextFreeID(*db_);
}

void TLocalStore::CommitAction() {
  // Without an open action there is nothing to commit.
  if (!actionOpen_) return;
  try {
    db_->ResetStatements();
    if (nextID_ != firstID_) WriteNextID(*db_, nextID_);
    db_->Exec("COMMIT");
  } catch (const ELocalStore& e) {
    // A failed commit rolls the whole action back before the error is raised, so no object stays
    // marked as stored.
    rollbackAction();
    throw SaveFailure(*db_, e);
  }
  actionOpen_ = false;
  forgetAll();
  // Runs only after a successful commit.
  db_->Checkpoint();
}

const std::string& TLocalStore::FileName() const { return db_->FileName(); }

// Cached after the first call. Otherwise it takes the lowest ID in notilo, or inserts a row with
// default values in its own transaction and moves the counter past it. Save calls this before
// opening its action.
int64_t TLocalStore::NotiloID() {
  if (notiloID_ > 0) return notiloID_;
  TLocalStatement& q = db_->Prepare("SELECT min(ID) FROM notilo");
  // The result is cached; an empty notilo table falls through to create a row.
  if (q.Step() && !q.IsNull(0)) return notiloID_ = q.Int(0);
  q.Reset();
  TLocalTransaction transaction(*db_);
  const int64_t id = HandOutID(*db_, NextFreeID(*db_));
  db_->Prepare("INSERT INTO notilo (ID, Versie, UseCount, LeerlingSort, Rowheight) VALUES (?, 0, 1, 0, 20)")
      .Bind(1, id)
      .Run();
  WriteNextID(*db_, id + 1);
  transaction.Commit();
  return notiloID_ = id;
}

bool TLocalStore::Read(TtiObject& visited) {
  struct TEnd {
    TLocalDatabase& db;
    ~TEnd() { db.ResetStatements(); }
  } end{*db_};
  TNotilo* notilo = GNotilo();
  if (auto* n = dynamic_cast<TNotilo*>(&visited)) {
    ReadNotiloRow(*db_, *n, NotiloID());
    return true;
  }
  if (auto* c = dynamic_cast<TConfiguratie*>(&visited)) {
    ReadConfiguratieRow(*db_, *c, NotiloID());
    return true;
  }
  // A reference count owned by a code item is filled with that item's uses in the file, counted in
  // every group.
  if (auto* r = dynamic_cast<TReferenceCount*>(&visited); r != nullptr && r->Owner() != nullptr &&
                                                            r->Owner()->Is<TCodeKleur>()) {
    r->SetCount(CodeKleurUses(*db_, *static_cast<const TCodeKleur*>(r->Owner())));
    return true;
  }
  if (!visited.IsList()) return false;
  if (auto* list = dynamic_cast<TCodeKleurList*>(&visited)) ReadCodeRows(*db_, *list);
  else if (auto* list = dynamic_cast<TLeerlingList*>(&visited)) ReadPersoonRows(*db_, *list);
  else if (auto* list = dynamic_cast<TGroepList*>(&visited)) ReadGroepRows(*db_, *list);
  else if (notilo == nullptr) return false;
  else if (visited.Is<TVakList>()) ReadVakRows(*db_, *notilo);
  else if (visited.Is<TLidList>()) ReadLidRows(*db_, *notilo);
  else if (auto* list = dynamic_cast<TBaseToetsList*>(&visited)) ReadToetsRows(*db_, *list, *notilo);
  else if (auto* list = dynamic_cast<TBasePuntList*>(&visited)) ReadPuntRows(*db_, *list, *notilo, spares_);
  else if (auto* list = dynamic_cast<TBronList*>(&visited)) {
    // The gradebook-wide list only refers to the sources the owners' lists read.
    if (!list->Is<TGlobalBronList>()) ReadBronRows(*db_, *list, *notilo);
  } else
    return false;
  // Only lists reach this point; the gradebook, configuration and count return earlier.
  visited.SetObjectState(posClean);
  return true;
}

struct TLocalStore::TWork {
  TtiObject* obj;
  unsigned kind;
  // state and oid are kept from before the save: rollbackAction and Save's error path restore
  // them.
  TPerObjectState state;
  std::string oid;
  // A new row; otherwise the row of the object's ID is updated, or written
  // again when it went missing.
  bool insert;
};

void TLocalStore::deleteSpareRows(int64_t id) {
  // Only a point that had duplicate rows when it was read has an entry; its entry stays in the
  // map.
  const auto found = spares_.find(id);
  if (found == spares_.end()) return;
  for (const int64_t row : found->second) DeleteRow(*db_, "NotiloPunt", row);
}

void TLocalStore::settleReplacedDeletions(const TBasePunt& punt) {
  // Runs only when the point's write removed rows of its pupil and column under other IDs. Other
  // points of the same pupil and column that are waiting for deletion lost their rows there, so
  // they are settled as stored and remembered for a rollback.
  const TLeerling* leerling = punt.Leerling();
  if (leerling == nullptr) return;
  std::vector<TBasePunt*> replaced;
  for (TBasePunt* other : leerling->ReferringPunten().Punten())
    if (other != &punt && other->Toets() == punt.Toets() && other->ObjectState() == posDelete) replaced.push_back(other);
  for (TBasePunt* other : replaced) {
    remember(other, posDelete, other->OID().AsString());
    other->SetObjectState(posDeleted);
    other->SettleSave(soStored);
  }
}

// Writes or deletes one object and returns whether a point's write removed rows of its pupil and
// column under other IDs.
bool TLocalStore::write(const TWork& w, int64_t notiloID) {
  bool replaced = false;
  db_->Prepare("SAVEPOINT notilo_object").Run();
  // Checked before anything is written, so a transaction that already carries broken references
  // does not make every later object fail.
  const bool resolved = ReferencesResolved(db_->Handle());
  try {
    const bool gradebookRow = w.kind == lkNotilo || w.kind == lkConfiguratie;
    if (w.state == posDelete) {
      if (!gradebookRow) {
        int64_t id = 0;
        // An object whose OID is not an int64 deletes no row.
        if (w.obj->OID().TryAsInt64(id)) DeleteRow(*db_, TableOf(w.kind), id);
        // The point's other rows go with it, so that none comes back.
        if (w.kind == lkPunt) {
          deleteSpareRows(id);
          // A point whose earlier create may have gone through could hold a row under another ID,
          // so every row of its pupil and column goes.
          if (w.obj->CreateOutcomeUnknown())
            for (const int64_t row : PuntRowsOf(*db_, static_cast<TBasePunt&>(*w.obj))) DeleteRow(*db_, "NotiloPunt", row);
        }
      }
    } else {
      TRow fields;
      FillRow(*w.obj, w.kind, notiloID, fields);
      if (w.kind != lkPunt) {
        // The gradebook and its configuration always write the row of notiloID.
        fields.Write(*db_, TableOf(w.kind), gradebookRow ? notiloID : IDOf(w.obj), w.insert);
      } else {
        const int64_t id = IDOf(w.obj);
        // A new point, or one whose row is not where its ID says, goes into the
        // row the file holds for its pupil and column.
        if (w.insert || w.obj->CreateOutcomeUnknown() || !fields.Update(*db_, "NotiloPunt", id))
          w.obj->OID().SetAsInt64(WritePuntRow(*db_, static_cast<TBasePunt&>(*w.obj), fields, id, w.insert, replaced));
        deleteSpareRows(IDOf(w.obj));
      }
    }
    if (resolved && !ReferencesResolved(db_->Handle()))
      throw ELocalStore(LocalStoreFailure(nullptr, SQLITE_CONSTRAINT_FOREIGNKEY, db_->FileName()).Message(),
                        "FOREIGN KEY constraint failed");
    db_->Prepare("RELEASE notilo_object").Run();
    return replaced;
  } catch (...) {
    bool undone = false;
    // Rolling back to the savepoint undoes only this object's rows and keeps what earlier objects
    // wrote.
    try {
      db_->ResetStatements();
      if (db_->InTransaction()) {
        db_->Exec("ROLLBACK TO notilo_object");
        db_->Exec("RELEASE notilo_object");
        undone = true;
      }
    } catch (...) {
    }
    // Without its savepoint the transaction cannot be trusted: it goes whole.
    if (!undone) {
      try {
        if (db_->InTransaction()) db_->Exec("ROLLBACK");
      } catch (...) {
      }
    }
    // The original error goes on to Save, which restores the objects' states.
    throw;
  }
}

void TLocalStore::Save(TtiObject& root, unsigned kinds) {
  // kinds is a set of kind bits; only pending objects of those kinds are collected from the tree.
  std::vector<TWork> work;
  std::unordered_set<TtiObject*> seen;
  std::deque<TtiObject*> referenced;
  auto take = [&](TtiObject* obj, unsigned kind) {
    // Each object is queued once. Creates and updates are also scanned for the new objects they
    // refer to.
    if (!seen.insert(obj).second) return;
    work.push_back({obj, kind, obj->ObjectState(), obj->OID().AsString(), false});
    if (obj->ObjectState() == posCreate || obj->ObjectState() == posUpdate) referenced.push_back(obj);
  };
  // The gradebook itself is queued even when it is not pending, and a non-delete state writes its
  // row by update.
  const bool whole = kinds == lkAll && root.Is<TNotilo>();
  // The gradebook's row carries its name and year, so a whole save writes it always.
  if (whole) take(&root, lkNotilo);
  tiWalkObjectTree(&root, [&](TtiObject* obj) {
    if (!IsPendingState(obj->ObjectState())) return;
    const unsigned kind = LocalKindOf(*obj);
    // Lists themselves are never written, only their items.
    if (obj->IsList() || (kind & kinds) == 0) return;
    take(obj, kind);
  });
  std::vector<TtiObject*> refs;
  // A new object that is referred to is queued whatever its kind, and it is scanned in turn, so a
  // chain of new objects is written together.
  while (!referenced.empty()) {
    TtiObject* obj = referenced.front();
    referenced.pop_front();
    ReferencedObjects(*obj, LocalKindOf(*obj), refs);
    for (TtiObject* ref : refs)
      if (ref != nullptr && ref->ObjectState() == posCreate) take(ref, LocalKindOf(*ref));
  }
  if (work.empty()) return;
  // Deletions first; then the kinds in the order of their bits, which puts
  // every row after the rows it refers to, so an object is written only once
  // what it needs is in the file.
  std::stable_sort(work.begin(), work.end(), [](const TWork& a, const TWork& b) {
    const bool aDelete = a.state == posDelete;
    const bool bDelete = b.state == posDelete;
    if (aDelete != bDelete) return aDelete;
    // Deletions compare equal among themselves and a stable sort keeps the walk order within each
    // kind.
    return !aDelete && a.kind < b.kind;
  });

  // Found or created before the action opens, so the gradebook row's own transaction never runs
  // inside it.
  const int64_t notiloID = NotiloID();
  db_->ResetStatements();
  size_t done = 0;
  try {
    if (!actionOpen_) beginAction();
    for (TWork& w : work) {
      // Every create gets its ID before any row is written, so a reference to a new object written
      // later in the list already carries its final ID; references are checked only at commit.
      if (w.state != posCreate) continue;
      if (w.kind == lkNotilo || w.kind == lkConfiguratie) {
        w.obj->OID().SetAsInt64(notiloID);
      } else if (!(w.obj->CreateOutcomeUnknown() && IsFileID(IDOf(w.obj)))) {
        // One whose earlier create may have gone through keeps its ID, so its row is found.
        w.obj->OID().SetAsInt64(HandOutID(*db_, nextID_));
        // Each ID handed out moves the counter, which CommitAction stores.
        ++nextID_;
        w.insert = true;
      }
    }
    for (; done < work.size(); ++done) {
      const TWork& w = work[done];
      // The object's before-state is remembered only after its write succeeds; a failing object is
      // restored by the handler below.
      const bool replaced = write(w, notiloID);
      remember(w.obj, w.state, w.oid);
      if (w.state == posDelete) w.obj->SetObjectState(posDeleted);
      else if (w.state != posDeleted) w.obj->SetObjectState(posClean);
      w.obj->SettleSave(soStored);
      // The cast holds because only a point's write reports rows of its pupil and column removed
      // under other IDs.
      if (replaced) settleReplacedDeletions(static_cast<const TBasePunt&>(*w.obj));
      // A point's value is written with it.
      if (w.kind == lkPunt)
        if (TPuntValue* value = static_cast<TBasePunt*>(w.obj)->CurrentValue();
            value != nullptr && IsPendingState(value->ObjectState())) {
          remember(value, value->ObjectState(), value->OID().AsString());
          value->SetObjectState(posClean);
        }
    }
  } catch (...) {
    // The failing object and those not tried keep what they were before this save.
    for (size_t i = done; i < work.size(); ++i) work[i].obj->OID().SetAsString(work[i].oid);
    if (done < work.size()) {
      // done is the index of the object whose write threw; the objects before it were settled as
      // stored.
      work[done].obj->SetObjectState(work[done].state);
      work[done].obj->SettleSave(soNotStored);
    }
    // SQLite gives up the whole transaction on some failures (a full disk):
    // nothing of the action is stored then.
    if (actionOpen_ && !db_->InTransaction()) rollbackAction();
    // What was stored before the failure is committed now.
    if (!gCommitsAtIdle) CommitAction();
    try {
      // Other errors pass on unchanged, while a store error is rethrown with the file name added
      // and logged.
      throw;
    } catch (const ELocalStore& e) {
      throw SaveFailure(*db_, e);
    }
  }
  // In the case of success, the action is committed here unless commits are left to
  // CommitLocalAction.
  if (!gCommitsAtIdle) CommitAction();
}

}  // namespace notilo
