/*
 * Fills a store before serving, either from a JSON seed file or with a generated school whose size
 * comes from a spec string. LoadSeed inserts the file's users under the user resource and each
 * named resource's records as given, all inside one store transaction. Generate parses the whole
 * spec before touching the store. It then inserts a fixed user and school record, and for each
 * class its groups, pupils, report periods and subjects, all in one transaction. After that it
 * builds an optional gradebook through GenerateNotilo.
 */
#include "tools/schoolserver/seed.h"

#include <stdexcept>

#include "base/datetime.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/safefile.h"
#include "base/textutil.h"
#include "tools/schoolserver/notilorules.h"
#include "tools/schoolserver/service.h"

namespace notilo::schoolserver {

void LoadSeed(TStore& store, const std::string& path) {
  std::string text;
  // Parsing does not throw, so a text that is no JSON and a JSON value other than an object are
  // refused alike, both with a runtime_error naming the path.
  if (!ReadWholeFile(path, text)) throw std::runtime_error("Cannot read seed file " + path);
  const json seed = json::parse(text, nullptr, false);
  if (!seed.is_object()) throw std::runtime_error("Seed file is no JSON object: " + path);
  store.Transaction([&] {
    // A missing "users" or "resources" key counts as empty.
    for (const json& user : seed.value("users", json::array())) store.Insert(kUserResource, user);
    const json resources = seed.value("resources", json::object());
    // Each key of "resources" is a resource name, and its value lists the records inserted under
    // it, in order.
    for (auto it = resources.begin(); it != resources.end(); ++it)
      for (const json& record : it.value()) store.Insert(it.key(), record);
  });
}

void Generate(TStore& store, const std::string& spec) {
  // Defaults when the spec leaves an item out: 30 classes of 25 pupils, 4 periods, 10 subjects,
  // and no gradebook.
  int classes = 30, pupils = 25, periods = 4, subjects = 10;
  int notiloGroups = 0, notiloPupils = 0, notiloTests = 0, notiloVakken = 1, notiloBerekend = 0;
  for (const std::string& item : SplitString(spec, ',')) {
    const size_t eq = item.find('=');
    // "notilo=GxPxT[xSxC]": also a gradebook of G groups of P pupils with S
    // subjects (1 when left out) of T tests each, the last C of them calculated.
    if (eq != std::string::npos && Trim(item.substr(0, eq)) == "notilo") {
      const std::vector<std::string> sizes = SplitString(Trim(item.substr(eq + 1)), 'x');
      // Three or five parts are accepted. "notilo=2x20x5" gives 2 groups of 20 pupils with 5
      // tests, and "notilo=2x20x5x3x1" adds 3 subjects whose last test is calculated. Negative
      // counts are refused.
      if ((sizes.size() != 3 && sizes.size() != 5) || !TryStrToInt(sizes[0], notiloGroups) ||
          !TryStrToInt(sizes[1], notiloPupils) || !TryStrToInt(sizes[2], notiloTests) || notiloGroups < 0 ||
          notiloPupils < 0 || notiloTests < 0)
        throw std::invalid_argument("Bad generate item: " + item);
      // The calculated count may not exceed the tests per subject, and at least one subject is
      // required.
      if (sizes.size() == 5 && (!TryStrToInt(sizes[3], notiloVakken) || !TryStrToInt(sizes[4], notiloBerekend) ||
                                notiloVakken < 1 || notiloBerekend < 0 || notiloBerekend > notiloTests))
        throw std::invalid_argument("Bad generate item: " + item);
      continue;
    }
    int value = 0;
    // Other items need a non-negative integer after "=". An item without "=", a bad number or an
    // unknown key throws invalid_argument before anything is inserted.
    if (eq == std::string::npos || !TryStrToInt(Trim(item.substr(eq + 1)), value) || value < 0)
      throw std::invalid_argument("Bad generate item: " + item);
    const std::string key = Trim(item.substr(0, eq));
    if (key == "classes") classes = value;
    else if (key == "pupils") pupils = value;
    else if (key == "periods") periods = value;
    else if (key == "subjects") subjects = value;
    else throw std::invalid_argument("Bad generate item: " + item);
  }
  // The dates below are built around the school year that SchooljaarOf gives for today.
  const int year = SchooljaarOf(Now());
  store.Transaction([&] {
    store.Insert(kUserResource, json{{"userid", 17}, {"login", "docent"}, {"password", "geheim"},
                                     {"name", "Marie Wouters"}, {"office365", "marie.wouters@zonnebloem.example"}});
    store.Insert("SchoolData", json{{"Username", "docent"}, {"DVID", 2}, {"ISFlags", 2048}, {"ISID", 5},
                                    {"SCID", 3}, {"PSID", 101}});
    // Pupil IDs run on across classes: with 25 pupils, class 0 gets 100000 to 100024 and class 1
    // starts at 100025.
    int pupilID = 100000;
    for (int c = 0; c < classes; ++c) {
      // Class IDs start at 1000 and group IDs at 5000, one of each per class.
      const int classID = 1000 + c;
      // Class codes run through the letters A to Z and then raise the leading number: class 0 is
      // "1A", class 25 is "1Z" and class 27 is "2B".
      const std::string code = Format("%d%c", c / 26 + 1, 'A' + c % 26);
      store.Insert("LesGroepKandidaatDeel",
                   json{{"THEID", classID}, {"KLCode", code}, {"Omschrijving", "Klas " + code}, {"InstellingID", 5},
                        {"ISCode", "ZBI"}, {"BronType", 0}, {"DetailCode", ""}, {"DetailDescr", ""},
                        {"LeraarID", 101}, {"Schooljaar", year}, {"ISID", 5}, {"TypeID", 1}});
      store.Insert("LesGroepKandidaat",
                   json{{"LTD_ID", 5000 + c}, {"LVG_KLAS_FK", classID}, {"LVG_KLASGROEP_FK", -1},
                        {"LVG_LESEENHEID_FK", -1}, {"InstellingID", 5}, {"LeraarID", 101}, {"Schooljaar", year},
                        {"ISID", 5}, {"TypeID", 1}});
      // The three derived numbers add 1000000, 2000000 and 3000000 to the pupil ID, so pupil
      // 100000 has InschrijvingID 1100000. Birth dates cycle through months 1 to 12 and days 1 to
      // 28, fifteen years before the school year, so p=13 gives month 2, day 14.
      for (int p = 0; p < pupils; ++p, ++pupilID)
        store.Insert("Leerling",
                     json{{"ID", pupilID}, {"Naam", Format("Leerling%d", pupilID)}, {"Voornaam", Format("Voornaam%d", p + 1)},
                          {"GeboorteDatum", Format("%d-%02d-%02d", year - 15, p % 12 + 1, p % 28 + 1)},
                          {"InschrijvingID", std::to_string(pupilID + 1000000)},
                          {"LoopbaanID", std::to_string(pupilID + 2000000)},
                          {"StamboekNummer", std::to_string(pupilID + 3000000)}, {"KlasCode", code},
                          {"KlasNummer", std::to_string(p + 1)}, {"KlasID", std::to_string(classID)},
                          {"KlasgroepCode", ""}, {"LoopbaanVan", Format("%d-09-01", year)},
                          {"LoopbaanTot", Format("%d-06-30", year + 1)}, {"Klas", classID}});
      // The first two periods fall in months 10 and 11 of the school year, and later ones in
      // months 2, 3 and onward of the next year, all on day 15.
      for (int r = 0; r < periods; ++r)
        store.Insert("RapportPeriode",
                     json{{"Code", Format("P%d", r + 1)}, {"Omschrijving", Format("Periode %d", r + 1)},
                          {"InstellingID", 5}, {"DatumDitSchoolJaar", Format("%d-%02d-15", year + (r > 1), r > 1 ? r : 10 + r)},
                          {"RelatieveSchaal", true}, {"AfdrukSchaal", 20}, {"Klas", classID}, {"PeriodeType", "ptPunt"}});
      // Subjects are repeated for each class with codes V01, V02 and so on, linked to the class by
      // its ID.
      for (int s = 0; s < subjects; ++s)
        store.Insert("RapportVakOnderdeel",
                     json{{"Code", Format("V%02d", s + 1)}, {"Omschrijving", Format("Vak %d", s + 1)}, {"KlasID", classID},
                          {"KlasCode", code}, {"InstellingID", 5}, {"Klas", classID}});
    }
    // The pupil-group subjects are inserted once for the whole school, not per class.
    for (int s = 0; s < subjects; ++s)
      store.Insert("LeerlingGroepVakken",
                   json{{"Code", Format("V%02d", s + 1)}, {"Omschrijving", Format("Vak %d", s + 1)}, {"InstellingID", 5}});
  });
  // The gradebook is built only when there is at least one group, after the transaction above has
  // finished.
  if (notiloGroups > 0) GenerateNotilo(store, notiloGroups, notiloPupils, notiloTests, notiloVakken, notiloBerekend);
}

}  // namespace notilo::schoolserver
