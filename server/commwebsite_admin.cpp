// The administration calls of the website connection: schools, candidate
// sources and groups, the server's gradebook list, the report-point upload,
// and the pupils, report periods and subjects of a source or group.
#include "base/format.h"
#include "core/status.h"
#include "opf/log.h"
#include "server/adminrecords.h"
#include "server/commwebsite.h"
#include "server/mdlbrondata.h"
#include "server/mdlschooldata.h"
#include "server/mdlserverdata.h"

namespace notilo {

namespace {

// Logs the resource and its filter at debug level; the pupil, period and subject calls below call
// it just before their request.
void TraceQuery(const char* resource, const std::string& query) {
  Log(Format("REST call for \"%s\" with filter: %s", resource, query.c_str()), lsDebug);
}

}  // namespace

// ---------------------------------------------------------------- schools, sources, groups

void TWebSiteComm::GetSchoolData(TSchoolDataList* list) {
  // Checked before any request, so a null list raises ENotilo and the service is never contacted.
  if (list == nullptr) RaiseNotiloError("GetSchoolData() expects a valid AList instance.");
  Log("Calling WebClient.RESTGetJSON with SchoolData resource", lsDebug);
  try {
    // The filter uses the user name set with SetSchoolDataUser, passed through QueryValue. An
    // empty reply leaves the list as it was, so nothing is appended.
    const std::optional<TJSON> reply = RESTGetJSON("SchoolData", "", "Username=" + QueryValue(SchoolDataUser()));
    if (reply) ReadSchoolDataList(*reply, *list);
  } catch (const EOvixWebClient& e) {
    // Only failures of the web client are logged here, with their class and message, and then
    // rethrown unchanged. Any other exception passes through without this log line.
    Log(Format("Error %s getting school data: %s", e.ClassName(), e.Message().c_str()), lsNormal);
    throw;
  }
}

// The shared body of the four Get...Bronnen calls. The route chooses the operation name for the
// log and the TypeID of the filter; each row of "LesGroepKandidaatDeel" is appended to the list
// through ReadQzBronData. The result counts the rows in the reply, not the entries the list
// gained.
int TWebSiteComm::GetKandidaatBronnen(int route, int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list,
                                      int schooljaar) {
  static const char* const kOperations[] = {"GetLesverdelingBronnen", "GetKlasTitularisBronnen", "GetMijnGroepenBronnen",
                                            "GetVakTitularisBronnen"};
  // The route becomes an index into kOperations, so it must be one of the four routes, in the
  // order of that array.
  const auto schoolRoute = static_cast<TSchoolRoute>(route);
  const char* operation = kOperations[schoolRoute];
  Log(std::string("Entering TWebSiteComm.") + operation, lsDebug);
  int count = 0;
  {
    // The inner block pops the status before the exit log line. On an exception the status is
    // still popped, and the exit line is not written.
    TStatusScope status(SchoolRouteStatus(schoolRoute));
    // For example, teacher 12, school 3 and school year y give
    // "LeraarID=12&Schooljaar=y&ISID=3&TypeID=" followed by the route's type ID.
    const std::string query = Format("LeraarID=%d&Schooljaar=%d&ISID=%d&TypeID=%d", leraarID, schooljaar, schoolID,
                                     SchoolRouteTypeID(schoolRoute));
    const TJSON rows = RESTGetList("LesGroepKandidaatDeel", "", query);
    for (const TJSON& element : rows) ReadQzBronData(element, schoolRoute, severalSchools, list);
    count = static_cast<int>(rows.size());
  }
  Log(std::string("Exiting TWebSiteComm.") + operation, lsDebug);
  return count;
}

// The four wrappers differ only in the route constant they pass.
int TWebSiteComm::GetLesverdelingBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list,
                                         int schooljaar) {
  return GetKandidaatBronnen(srLesverdeling, leraarID, schoolID, severalSchools, list, schooljaar);
}

int TWebSiteComm::GetKlasTitularisBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list,
                                          int schooljaar) {
  return GetKandidaatBronnen(srKlasTitularis, leraarID, schoolID, severalSchools, list,
                             schooljaar);
}

int TWebSiteComm::GetMijnGroepenBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list,
                                        int schooljaar) {
  return GetKandidaatBronnen(srMijnGroepen, leraarID, schoolID, severalSchools, list, schooljaar);
}

int TWebSiteComm::GetVakTitularisBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list,
                                         int schooljaar) {
  return GetKandidaatBronnen(srVakTitularis, leraarID, schoolID, severalSchools, list,
                             schooljaar);
}

// Builds the same filter as GetKandidaatBronnen but reads "LesGroepKandidaat" as a single JSON
// reply. ReadBronGroepen appends to the list and supplies the count.
int TWebSiteComm::GetKandidaatGroepen(int route, TBronGroepList& list, int leraarID, int schooljaar, int schoolID) {
  const auto schoolRoute = static_cast<TSchoolRoute>(route);
  const std::string query = "LeraarID=" + std::to_string(leraarID) + "&Schooljaar=" + std::to_string(schooljaar) +
                            "&ISID=" + std::to_string(schoolID) + "&TypeID=" + std::to_string(SchoolRouteTypeID(schoolRoute));
  const std::optional<TJSON> reply = RESTGetJSON("LesGroepKandidaat", "", query);
  // No reply gives 0 and leaves the list untouched.
  return reply ? ReadBronGroepen(*reply, schoolRoute, list) : 0;
}

int TWebSiteComm::GetLesverdelingGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID) {
  return GetKandidaatGroepen(srLesverdeling, list, leraarID, schooljaar, schoolID);
}

int TWebSiteComm::GetKlasTitularisGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID) {
  return GetKandidaatGroepen(srKlasTitularis, list, leraarID, schooljaar, schoolID);
}

int TWebSiteComm::GetMijnGroepenGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID) {
  return GetKandidaatGroepen(srMijnGroepen, list, leraarID, schooljaar, schoolID);
}

int TWebSiteComm::GetVakTitularisGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID) {
  return GetKandidaatGroepen(srVakTitularis, list, leraarID, schooljaar, schoolID);
}

// Reads the teacher's schools first, then each school's candidate sources. The route comes from
// the school's ISFlags and the teacher ID is its PSID. Each school's rows go into one list, which
// is converted only after every school has been read. A failure at any school ends the call with
// nothing returned.
std::unique_ptr<TBronDataList> TWebSiteComm::GetBronnen(int schooljaar) {
  Log("Calling TWebSiteComm.GetBronnen", lsDebug);
  TStatusScope status(Format("Leerling groepen ophalen voor schooljaar %d", schooljaar));
  TQzBronDataList bronnen;
  {
    TSchoolDataList scholen;
    GetSchoolData(&scholen);
    // With two schools, the flag is true for both of them. With one school it is false, and
    // ReadQzBronData receives that for its rows.
    const bool several = scholen.Count() > 1;
    for (int i = 0; i < scholen.Count(); ++i) {
      const TSchoolData* school = scholen.GetItems(i);
      GetKandidaatBronnen(SchoolRouteOf(school->ISFlags), school->PSID, school->ISID, several, bronnen, schooljaar);
    }
  }
  // An empty result is only logged; it is still converted like any other.
  if (bronnen.Count() == 0) Log("GetBronnen returned 0 elements", lsDebug);
  return QzBronDataToBronDataList(bronnen);
}

// Walks the schools the same way as GetBronnen, collecting every school's candidate groups into
// one list before a single conversion.
std::unique_ptr<TLesGroepList> TWebSiteComm::GetGroepen(int schooljaar) {
  Log("Calling TWebSiteComm.GetGroepen", lsDebug);
  TStatusScope status(Format("Voorstel lesgroepen ophalen voor schooljaar %d", schooljaar));
  TBronGroepList groepen;
  {
    TSchoolDataList scholen;
    GetSchoolData(&scholen);
    for (int i = 0; i < scholen.Count(); ++i) {
      const TSchoolData* school = scholen.GetItems(i);
      GetKandidaatGroepen(SchoolRouteOf(school->ISFlags), groepen, school->PSID, schooljaar, school->ISID);
    }
  }
  if (groepen.Count() == 0) Log("GetGroepen returned 0 elements", lsDebug);
  return BronGroepenToLesGroepList(groepen);
}

// ---------------------------------------------------------------- gradebooks and upload

void TWebSiteComm::GetServerNotilos(TServerNotiloList& list, std::vector<std::string>& deleted) {
  static const char* const kText = "Ophalen lijst notilojes van website";
  // Emptied before the request, so after a failure the caller holds an empty list. `deleted` is
  // not emptied here.
  list.Clear();
  // What PushContactStatus shows, popped again also on failure.
  TStatusScope status(std::string(kText) + ": website contacteren.");
  // "ShowDeleted=1" asks for the deleted gradebooks as well; ReadServerNotilo receives every row
  // along with both lists.
  const TJSON rows = RESTGetList("notilo", "", "ShowDeleted=1");
  const int count = static_cast<int>(rows.size());
  for (int i = 0; i < count; ++i) {
    // Progress is shown before each row is read, counted from 1. With 3 rows it shows 1/3, 2/3 and
    // 3/3.
    ShowProgress(kText, i + 1, count);
    ReadServerNotilo(rows[static_cast<size_t>(i)], i, list, deleted);
  }
}

void TWebSiteComm::SetRapportPunten(const TPuntDataList* punten) {
  // Returns before any status is pushed or any request is made.
  if (punten == nullptr || punten->Length() == 0) return;
  TStatusScope status("Doorsturen rapportpunt");
  // Goes straight to the web client's RPC call rather than through the REST wrappers.
  webClient_->RPCCall("NotiloAPI", "SetRapportPunten", PuntDataListToJSON(*punten));
}

// Empty on purpose; the argument is not even named.
void TWebSiteComm::SynchronizeLeerlingIDs(TLeerlingList*) {}

// ---------------------------------------------------------------- pupils, periods, subjects

std::string TWebSiteComm::BronDataTypeName(int kind) { return BronKindName(kind); }

// The status names the kind. For example, kind 0 with id 12 shows "Leerlingen in Klas 12 ophalen".
std::unique_ptr<TBronLeerlingList> TWebSiteComm::GetBronLeerlingen(int id, int kind) {
  TStatusScope status(Format("Leerlingen in %s %d ophalen", BronDataTypeName(kind).c_str(), id));
  const std::string query = BronLeerlingenQuery(id, kind);
  TraceQuery("Leerling", query);
  const std::optional<TJSON> reply = RESTGetJSON("Leerling", "", query);
  return reply ? ReadBronLeerlingen(*reply) : nullptr;
}

void TWebSiteComm::GetRapportPeriodeIDs(int klasID, TIDList& list) {
  // Emptied before the request, so a failed call leaves an empty list.
  list.Clear();
  TStatusScope status(Format("Periodes voor %s %d ophalen", "klas", klasID));
  const std::string query = RapportPeriodeIDsQuery(klasID);
  TraceQuery("RapportPeriode", query);
  ReadRapportPeriodeIDs(RESTGetList("RapportPeriode", "", query), list);
}

std::unique_ptr<TRapportPeriodeDataList> TWebSiteComm::GetRapportPeriodes(int id, int kind) {
  TStatusScope status(Format("Periodes voor %s %d ophalen", BronDataTypeName(kind).c_str(), id));
  const std::string query = RapportPeriodesQuery(id, kind);
  TraceQuery("RapportPeriode", query);
  return ReadRapportPeriodes(RESTGetList("RapportPeriode", "", query));
}

std::unique_ptr<TVakOnderDeelDataList> TWebSiteComm::GetRapportVakOnderdelen(int id, int kind, std::string& klasCode,
                                                                             int& klasID) {
  // The out values are reset before the request, so a call that raises leaves "" and 0 rather than
  // an earlier group's class.
  klasCode.clear();
  klasID = 0;
  TStatusScope status(Format("Kandidaat vakken voor groep (bron %s, ID %d) ophalen", BronDataTypeName(kind).c_str(), id));
  const std::string query = RapportVakOnderdelenQuery(id, kind);
  TraceQuery("RapportVakOnderdeel", query);
  return ReadRapportVakOnderdelen(RESTGetList("RapportVakOnderdeel", "", query), klasCode, klasID);
}

std::unique_ptr<TGroepVakList> TWebSiteComm::GetLeerlingGroepVakken(const TGroep& groep) {
  TStatusScope status("Vakken voor groep leerlingen ophalen");
  // The filter is derived from the group by BronListFilter.
  const std::string query = BronListFilter(groep);
  TraceQuery("LeerlingGroepVakken", query);
  return ReadGroepVakken(RESTGetList("LeerlingGroepVakken", "", query));
}

}  // namespace notilo
