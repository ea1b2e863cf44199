#pragma once
// An open gradebook for the points window and its grid: one group with one
// subject, the gradebook colours set to distinct values, an absence code and
// two evaluation types; helpers for pupils, columns and points; and visitor
// groups that count how often the model reads or saves.
#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/mednotilo_puntengrid.h"
#include "tests/ui/ui_fixture.h"

namespace notilo::testing {

// The gradebook colours of the fixture by index (0x00BBGGRR).
inline constexpr int32_t kKleurBerekend = 0x00D0E0F0;       // 1
inline constexpr int32_t kKleurDoorgestuurd = 0x0080C080;   // 2
inline constexpr int32_t kKleurRapportPunt = 0x00F0C080;    // 4
inline constexpr int32_t kKleurNietInGroep = 0x00808080;    // 6
inline constexpr int32_t kKleurTekort = 0x008080FF;         // 7
inline constexpr int32_t kKleurTochIngegeven = 0x0000C0FF;  // 8
inline constexpr int32_t kKleurToets = 0x00E0FFE0;          // the type "TOETS"
inline constexpr int32_t kKleurTotaal = 0x00FFE0E0;         // the type "TOTAAL"
inline constexpr int32_t kKleurZiek = 0x00C0FFFF;           // the absence code "Z"

// Counts the runs of visitor groups; a read of a list marks it clean, as a
// real read does.
class TGroupRuns {
public:
  TGroupRuns() = default;
  ~TGroupRuns();
  TGroupRuns(const TGroupRuns&) = delete;
  TGroupRuns& operator=(const TGroupRuns&) = delete;
  void Register(const std::vector<std::string>& groups);
  int Count(const std::string& group) const;
  void Clear();

private:
  std::vector<std::string> groups_;
};

class PuntenTest : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  TLeerling* AddLeerling(const std::string& naam, const std::string& klas, int nummer, TGroep* in = nullptr);
  TIngaveToets* AddIngave(const std::string& code, double maximum, TDateTime datum, TVak* in = nullptr);
  TBerekenToets* AddBereken(const std::string& code, const std::string& formule, TDateTime datum, TVak* in = nullptr);
  // An entered point with a number, or only an absence code when `value` is negative.
  TBasePunt* SetPunt(TLeerling* leerling, TBaseToets* toets, double value, const std::string& afwezig = "");
  TGroep* AddGroep(const std::string& omschrijving);
  TVak* AddVak(TGroep* in, const std::string& naam);

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* toetsType = nullptr;
  TTypeBeoordeling* totaalType = nullptr;
  TGroupRuns runs;
  bool savedRemoteMode = true;
};

// The points grid of the group's subject: three fixed columns and a header
// row; Connect() hands the mediator the members (sorted by name) and tests.
class PuntenGridTest : public PuntenTest {
protected:
  void SetUp() override;
  void TearDown() override;

  void Connect();
  // The grid row of the pupil, -1 when it is not shown.
  int RowOf(TLeerling* leerling) const;

  std::unique_ptr<TDrawGrid> grid;
  std::unique_ptr<TBaseObjectList> leden;
  std::unique_ptr<TBaseToetsList> toetsen;
  std::unique_ptr<TPuntenGridMediator> mediator;
};

// The colour of a pixel as 0x00BBGGRR.
int32_t PixelKleur(const QImage& image, const QPoint& point);

}  // namespace notilo::testing
