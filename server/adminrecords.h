#pragma once
// The administration's rows of one source or group (pupils, report periods,
// report subject parts, subjects) read into the server records, and the
// queries that ask for them.
#include <memory>
#include <string>

#include "core/idlist.h"
#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"
#include "server/restrow.h"

namespace notilo {

// A query value percent-encoded: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string QueryValue(const std::string& value);

// The name of a source kind 0, 1, 2: "Klas", "Klasgroep", "Leseenheid"; "" for others.
std::string BronKindName(int kind);
// "Klas=", "Klasgroep=" or "Leseenheid=" followed by the ID; "" for other kinds.
std::string BronFilter(int kind, int id);
// "BronList=" and, per class, class-group or lesson-unit source of the group,
// the kind (0 to 2), "_" and the source's BronID, joined with "_"; "" without such sources.
std::string BronListFilter(const TGroep& groep);

std::string BronLeerlingenQuery(int id, int kind);
std::string RapportPeriodeIDsQuery(int klasID);
std::string RapportPeriodesQuery(int id, int kind);
std::string RapportVakOnderdelenQuery(int id, int kind);

// Reads the pupils of a "Leerling" reply; nullptr when the reply has no "data" array.
std::unique_ptr<TBronLeerlingList> ReadBronLeerlingen(const TJSONData& reply);
// Adds the "ID" of every element of a "RapportPeriode" array.
void ReadRapportPeriodeIDs(const TJSONData& array, TIDList& list);
std::unique_ptr<TRapportPeriodeDataList> ReadRapportPeriodes(const TJSONData& array);
// The class of the first part with a class sets `klasCode` and `klasID`.
std::unique_ptr<TVakOnderDeelDataList> ReadRapportVakOnderdelen(const TJSONData& array, std::string& klasCode, int& klasID);
std::unique_ptr<TGroepVakList> ReadGroepVakken(const TJSONData& array);

}  // namespace notilo
