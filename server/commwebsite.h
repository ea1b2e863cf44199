#pragma once
// The connection to the school's web service: one web client, the logon with
// the configured website settings, the age of that logon, and the REST
// wrappers the rest of the program calls. The administration calls are
// further methods of TWebSiteComm.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "core/mdlnotilo.h"
#include "server/ovixwebclient.h"

namespace notilo {

class TEnvironment;
class TSchoolDataList;
class TQzBronDataList;
class TBronGroepList;
class TBronDataList;
class TLesGroepList;
class TServerNotiloList;
class TPuntDataList;
class TBronLeerlingList;
class TRapportPeriodeDataList;
class TVakOnderDeelDataList;
class TGroepVakList;
class TIDList;
class TGroep;
class TLeerlingList;

// Results of Connect.
inline constexpr int kConnectOK = 0;
inline constexpr int kConnectNoAPI = 1;
inline constexpr int kConnectRefused = 2;

class TWebSiteComm {
public:
  TWebSiteComm();
  ~TWebSiteComm();
  TWebSiteComm(const TWebSiteComm&) = delete;
  TWebSiteComm& operator=(const TWebSiteComm&) = delete;

  TOvixWebClient* WebClient() const { return webClient_.get(); }
  const std::string& SchoolDataUser() const { return schoolDataUser_; }
  TDateTime LastLogin() const { return lastLogin_; }

  // The clock of LastLogin and LoginExpired.
  std::function<TDateTime()> Clock = [] { return Now(); };

  // Saves the configuration, loads the API description and logs on:
  // kConnectOK, kConnectNoAPI or kConnectRefused. Raises ENotilo for missing
  // settings and for every other failure of the logon.
  int Connect(TEnvironment& environment);
  // Why the last Connect did not log on, as a teacher reads it: with 1
  // "Kan de website niet contacteren." and the cause in Dutch, with 2
  // "Aanmeldgegevens zijn niet correct.", after a failure of the logon's own
  // request (raised wrapped) its cause in Dutch; the library's own text is its
  // details. None after a logon and after a failure of the settings.
  const ENotilo* ConnectFailure() const { return connectFailure_ ? &*connectFailure_ : nullptr; }
  // More than 10 whole minutes since the last successful Connect (always
  // true before the first one).
  bool LoginExpired() const;
  void SetSchoolDataUser(const std::string& text);
  // The query with "Limit=0" added unless it names a limit already.
  static std::string AddLimit(const std::string& query);

  std::optional<TJSON> RESTGetJSON(const std::string& resource, const std::string& id, const std::string& query);
  TJSON RESTGetList(const std::string& resource, const std::string& id, const std::string& query);
  TJSONRows RESTGetRows(const std::string& resource, const std::string& id, const std::string& query);
  // The "ID" of the created record: a whole number up to 2^53, sent as a number
  // or as a text; anything else raises EConvertError.
  int64_t RESTPost(const std::string& resource, const TJSON& object);
  void RESTPut(const std::string& resource, const TJSON& object, int64_t id);

  void PushContactStatus(const std::string& text);
  void ShowProgress(const std::string& text, int position, int count);

  // Administration calls (commwebsite_admin.cpp). Lists returned are the caller's.
  // Appends the teacher's schools; raises ENotilo without a list.
  void GetSchoolData(TSchoolDataList* list);
  // The candidate sources of one school and route; the number of rows read.
  int GetLesverdelingBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list, int schooljaar);
  int GetKlasTitularisBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list, int schooljaar);
  int GetMijnGroepenBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list, int schooljaar);
  int GetVakTitularisBronnen(int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list, int schooljaar);
  // The candidate groups of one school and route; the number of groups or rows read.
  int GetLesverdelingGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID);
  int GetKlasTitularisGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID);
  int GetMijnGroepenGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID);
  int GetVakTitularisGroepen(TBronGroepList& list, int leraarID, int schooljaar, int schoolID);
  // Every candidate source, and every distinct candidate group, of all the teacher's schools.
  std::unique_ptr<TBronDataList> GetBronnen(int schooljaar);
  std::unique_ptr<TLesGroepList> GetGroepen(int schooljaar);

  // The live gradebooks into `list` (emptied first), the names of deleted ones into `deleted`.
  void GetServerNotilos(TServerNotiloList& list, std::vector<std::string>& deleted);
  // Sends the report points in one RPC call; nothing for an empty list.
  void SetRapportPunten(const TPuntDataList* punten);
  // Does nothing: the pupils' IDs are kept by the service itself.
  void SynchronizeLeerlingIDs(TLeerlingList* leerlingen);

  // "Klas", "Klasgroep", "Leseenheid" for the kinds 0 to 2; "" otherwise.
  static std::string BronDataTypeName(int kind);
  // The pupils of a source; nullptr when the reply has no "data" array.
  std::unique_ptr<TBronLeerlingList> GetBronLeerlingen(int id, int kind);
  // The IDs of the class's point report periods (the list is emptied first).
  void GetRapportPeriodeIDs(int klasID, TIDList& list);
  std::unique_ptr<TRapportPeriodeDataList> GetRapportPeriodes(int id, int kind);
  std::unique_ptr<TVakOnderDeelDataList> GetRapportVakOnderdelen(int id, int kind, std::string& klasCode, int& klasID);
  std::unique_ptr<TGroepVakList> GetLeerlingGroepVakken(const TGroep& groep);

private:
  bool DoLogin(const TEnvironment& environment);
  int GetKandidaatBronnen(int route, int leraarID, int schoolID, bool severalSchools, TQzBronDataList& list,
                          int schooljaar);
  int GetKandidaatGroepen(int route, TBronGroepList& list, int leraarID, int schooljaar, int schoolID);

  // Declared first so that it goes last: the request log is closed before
  // the client that writes to it.
  std::unique_ptr<TOvixWebClient> webClient_;
  std::unique_ptr<TRequestLog> requestLog_;
  std::string schoolDataUser_;
  TDateTime lastLogin_ = 0;
  std::optional<ENotilo> connectFailure_;
};

// The shared connection of the persistence visitors and the main window;
// created by GetWebSiteComm on first use, freed at program end.
extern std::unique_ptr<TWebSiteComm> GWebSiteComm;
TWebSiteComm* GetWebSiteComm();

// "/" to append to a website address that ends in a host or folder name
// without a document: true when nothing follows the last "/" of its path.
bool WebSiteNeedsSlash(const std::string& address);

}  // namespace notilo
