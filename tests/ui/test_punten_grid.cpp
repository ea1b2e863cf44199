// The points grid's cell and column rules (text, colours, widths) and the
// grid mediator's layout, without painting.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/datetime.h"
#include "core/mdldisplay.h"
#include "tests/ui/punten_fixture.h"
#include "ui/common/guitools.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo::testing {
namespace {

// The time of 10:15 lies after midnight of the same day, which lets the membership cases below
// tell an end at midnight apart from an end at the test's own moment.
const TDateTime kOctober = EncodeDateTime(2023, 10, 12, 10, 15, 0);

// One point cell outside any grid: its pupil's membership view and the column.
class PuntCellRules : public PuntenTest {
protected:
  // One pupil, Peeters, in class 3A with number 4. The membership view is built from that pupil's
  // membership in the group.
  void SetUp() override {
    PuntenTest::SetUp();
    leerling = AddLeerling("Peeters", "3A", 4);
    lid = groep->Leden()->FindByLeerling(leerling);
    view = std::make_unique<TDisplayLid>(lid);
  }
  void TearDown() override {
    // The view is released first, while the membership it was made from still exists.
    view.reset();
    PuntenTest::TearDown();
  }

  // The cell of the pupil in the column, its point looked up.
  std::unique_ptr<TPuntCellMediator> Cell(TBaseToets* toets) {
    // Column 3 and row 1 are the first test column and the first pupil row: columns 0 to 2 hold
    // class, number and name, and row 0 holds the headers.
    auto cell = std::make_unique<TPuntCellMediator>(nullptr, 3, 1, view.get(), toets);
    // The point is looked up before any text or colour is read.
    cell->LookupPunt();
    return cell;
  }

  // An entered column T1 with maximum 10 at kOctober and the given desired score.
  TIngaveToets* Entered(double gewenst) {
    TIngaveToets* toets = AddIngave("T1", 10, kOctober);
    toets->SetGewenst(TFixed::FromDouble(gewenst));
    return toets;
  }

  TLeerling* leerling = nullptr;
  TLid* lid = nullptr;
  std::unique_ptr<TDisplayLid> view;
};

// Declared ahead so that TCellCase's arrange can take the table fixture by reference.
class PuntCellRuleTable;

// One row of the rule table: arrange builds the column and its points and returns the column.
// color and text are what the pupil's cell must show.
struct TCellCase {
  const char* name;
  std::function<TBaseToets*(PuntCellRuleTable&)> arrange;
  int32_t color;
  const char* text;
};

// The helpers are public because the table's lambdas are not members and cannot reach the
// fixture's protected members.
class PuntCellRuleTable : public PuntCellRules, public ::testing::WithParamInterface<TCellCase> {
public:
  // Gives the table's lambdas the fixture's helpers.
  TIngaveToets* Ingave(const std::string& code, double maximum) { return AddIngave(code, maximum, kOctober); }
  TBerekenToets* Bereken(const std::string& code, const std::string& formule) {
    return AddBereken(code, formule, kOctober);
  }
  // Called with a value of -1 together with an absence code to give an absent point.
  TBasePunt* Punt(TBaseToets* toets, double value, const std::string& afwezig = "") {
    return SetPunt(leerling, toets, value, afwezig);
  }
  TIngaveToets* WithGewenst(double gewenst) { return Entered(gewenst); }
  TLid* Lid() { return lid; }
  // The point the group holds for the pupil in a calculated column.
  TBasePunt* BerekendPunt(TBaseToets* toets) { return groep->Punten()->FindPunt(leerling, toets); }
};

TEST_P(PuntCellRuleTable, ColourAndText) {
  const TCellCase& c = GetParam();
  TBaseToets* toets = c.arrange(*this);
  auto cell = Cell(toets);
  EXPECT_EQ(cell->GetColor(), c.color) << c.name;
  EXPECT_EQ(cell->GetText(), c.text) << c.name;
}

// Cases are named by index because their descriptions contain spaces, which test names cannot.
INSTANTIATE_TEST_SUITE_P(
    Rules, PuntCellRuleTable,
    ::testing::Values(
        TCellCase{"below the desired score",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // 4.99 lies below the desired 5, so the cell takes the shortage colour. The
                    // text keeps two decimals and uses a comma.
                    t.Punt(toets, 4.99);
                    return toets;
                  },
                  kKleurTekort, "4,99"},
        TCellCase{"at the desired score",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // Exactly 5 keeps the base colour: only a score strictly below the desired one
                    // counts as short.
                    t.Punt(toets, 5);
                    return toets;
                  },
                  kKleurToets, "5"},
        TCellCase{"no point", [](PuntCellRuleTable& t) { return t.WithGewenst(5); }, kKleurToets, ""},
        TCellCase{"absent with a configured code",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    t.Punt(toets, -1, "Z");
                    return toets;
                  },
                  kKleurZiek, "Z"},
        TCellCase{"absence code in another letter case",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // The lowercase "z" still gives the sick colour, so absence codes are matched
                    // regardless of letter case, while the text keeps the case as typed.
                    t.Punt(toets, -1, "z");
                    return toets;
                  },
                  kKleurZiek, "z"},
        TCellCase{"unknown absence code keeps the base colour",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // An unknown code is still shown as text but does not change the colour.
                    t.Punt(toets, -1, "Q");
                    return toets;
                  },
                  kKleurToets, "Q"},
        TCellCase{"membership starting after the test, point filled",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    t.Punt(toets, 8);
                    // The membership starts one day after the test, so the cell shows the
                    // not-in-group colour even though a point exists.
                    t.Lid()->SetVan(kOctober + 1);
                    return toets;
                  },
                  kKleurNietInGroep, "8"},
        TCellCase{"membership ending at the test's moment still counts",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    t.Punt(toets, 8);
                    // An end equal to the test's moment counts as in the group, so the end bound
                    // is inclusive.
                    t.Lid()->SetTot(kOctober);
                    return toets;
                  },
                  kKleurToets, "8"},
        // Memberships are whole days: the points entry gives this pupil a row.
        TCellCase{"membership ending at midnight of a test later that day still counts",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // The end at midnight of 12 October lies before 10:15 on that day, yet it
                    // still counts.
                    t.Lid()->SetTot(EncodeDate(2023, 10, 12));
                    return toets;
                  },
                  kKleurToets, ""},
        TCellCase{"membership ending the day before the test",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // An end on 11 October, the day before the test, puts the cell outside the
                    // group.
                    t.Lid()->SetTot(EncodeDate(2023, 10, 11));
                    return toets;
                  },
                  kKleurNietInGroep, ""},
        TCellCase{"entered test without evaluation type",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // Without an evaluation type, the cell falls back to clWindow.
                    toets->SetTypeBeoordeling(nullptr);
                    t.Punt(toets, 2);
                    return toets;
                  },
                  clWindow, "2"},
        TCellCase{"evaluation type without colour",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // A type colour of -1 also falls back to clWindow.
                    toets->TypeBeoordeling()->SetKleur(-1);
                    t.Punt(toets, 7);
                    return toets;
                  },
                  clWindow, "7"},
        TCellCase{"calculated below half the maximum",
                  [](PuntCellRuleTable& t) {
                    // T1 has maximum 20, so half is 10. TOT = T1 gives 9.99, which is below 10 and
                    // takes the shortage colour; the next case gives 10 and the calculated colour.
                    TIngaveToets* bron = t.Ingave("T1", 20);
                    t.Punt(bron, 9.99);
                    return t.Bereken("TOT", "T1");
                  },
                  kKleurTekort, "9,99"},
        TCellCase{"calculated at half the maximum",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* bron = t.Ingave("T1", 20);
                    t.Punt(bron, 10);
                    return t.Bereken("TOT", "T1");
                  },
                  kKleurBerekend, "10"},
        TCellCase{"calculated with a report period",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* bron = t.Ingave("T1", 20);
                    t.Punt(bron, 15);
                    TBerekenToets* toets = t.Bereken("TOT", "T1");
                    // A report period gives the report-point colour in place of the calculated
                    // one.
                    toets->SetRapportPeriode(std::make_unique<TRapportPeriode>());
                    return toets;
                  },
                  kKleurRapportPunt, "15"},
        TCellCase{"typed over a calculation, even below half",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* bron = t.Ingave("T1", 20);
                    t.Punt(bron, 15);
                    TBerekenToets* toets = t.Bereken("TOT", "T1");
                    auto* punt = static_cast<TBerekenPunt*>(t.BerekendPunt(toets));
                    // A typed-over point keeps its own colour even at 2, which is far below half
                    // of 20.
                    punt->SetTochIngegeven(true);
                    punt->GetValue()->SetAsFloat(TFixed::FromInt(2));
                    return toets;
                  },
                  kKleurTochIngegeven, "2"},
        TCellCase{"character value",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    toets->SetValueType(vtCharacter);
                    // A character column shows its string as the cell's text.
                    t.Punt(toets, -1)->GetValue()->SetAsString("goed");
                    return toets;
                  },
                  kKleurToets, "goed"},
        TCellCase{"a deleted point counts as none",
                  [](PuntCellRuleTable& t) {
                    TIngaveToets* toets = t.WithGewenst(5);
                    // A point marked as deleted is treated as no point: empty text and the base
                    // colour.
                    t.Punt(toets, 1)->SetDeleted(true);
                    return toets;
                  },
                  kKleurToets, ""}),
    [](const ::testing::TestParamInfo<TCellCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(PuntCellRules, WithoutMembershipTheCellIsNotInTheGroup) {
  TIngaveToets* toets = Entered(5);
  // Both a null view and an empty view without a membership give the not-in-group colour.
  TPuntCellMediator none(nullptr, 3, 1, nullptr, toets);
  EXPECT_EQ(none.GetColor(), kKleurNietInGroep);
  TDisplayLid empty;
  TPuntCellMediator noLid(nullptr, 3, 1, &empty, toets);
  EXPECT_EQ(noLid.GetColor(), kKleurNietInGroep);
  // With the configured colour set to -1, the cell falls back to clWindow.
  notilo->Configuratie()->SetKleur(6, -1);
  EXPECT_EQ(noLid.GetColor(), clWindow);
}

TEST_F(PuntCellRules, WithoutTestTheCellHasTheWindowColour) {
  // Without a test column the cell has nothing to look up: window colour and empty text.
  TPuntCellMediator cell(nullptr, 3, 1, view.get(), nullptr);
  cell.LookupPunt();
  EXPECT_EQ(cell.GetColor(), clWindow);
  EXPECT_EQ(cell.GetText(), "");
}

TEST_F(PuntCellRules, TheTextIsKeptUntilTheCellIsMarkedStale) {
  TIngaveToets* toets = Entered(5);
  TBasePunt* punt = SetPunt(leerling, toets, 6);
  auto cell = Cell(toets);
  EXPECT_EQ(cell->GetText(), "6");
  // The cell follows its own point at once.
  punt->GetValue()->SetAsFloat(TFixed::FromDouble(7.5));
  EXPECT_EQ(cell->GetText(), "7,5");
  // A value written without notification shows after the cell is marked stale.
  static_cast<TFloatPuntValue*>(punt->GetValue())->StoreCalculated(TFixed::FromInt(3));
  EXPECT_EQ(cell->GetText(), "7,5");
  cell->Stale = true;
  EXPECT_EQ(cell->GetText(), "3");
}

TEST_F(PuntCellRules, AFreedPointIsDroppedAtOnce) {
  TIngaveToets* toets = Entered(5);
  TBasePunt* punt = SetPunt(leerling, toets, 6);
  auto cell = Cell(toets);
  ASSERT_EQ(cell->Punt(), punt);
  // The point is taken from both lists, and the cell drops its pointer immediately instead of
  // keeping a dangling one.
  groep->Punten()->Remove(punt);
  notilo->Punten()->Remove(punt);
  EXPECT_EQ(cell->Punt(), nullptr);
  EXPECT_EQ(cell->GetText(), "");
  EXPECT_EQ(cell->GetColor(), kKleurToets);
}

TEST_F(PuntCellRules, SymbolPointsShowNoText) {
  TIngaveToets* toets = Entered(5);
  toets->SetValueType(vtSymbol);
  TBasePunt* punt = SetPunt(leerling, toets, -1);
  // A symbol point has a value but no text.
  punt->GetValue()->SetAsSymbol(toetsType);
  auto cell = Cell(toets);
  EXPECT_EQ(cell->GetText(), "");
  EXPECT_EQ(cell->GetColor(), kKleurToets);
}

// ---------------------------------------------------------------- headers

class HeaderRules : public PuntenTest {
protected:
  std::string Text(TBaseToets* toets) {
    // Column 3, row 0: the header cell of the first test column.
    TPuntColHeaderMediator header(nullptr, 3, 0, toets);
    return header.GetText();
  }
  int32_t Colour(TBaseToets* toets) {
    TPuntColHeaderMediator header(nullptr, 3, 0, toets);
    return header.GetColor();
  }
};

TEST_F(HeaderRules, CodeMaximumAndAverage) {
  TIngaveToets* toets = AddIngave("ABC", 20, kOctober);
  TLeerling* a = AddLeerling("A", "3A", 1);
  TLeerling* b = AddLeerling("B", "3A", 2);
  TLeerling* c = AddLeerling("C", "3A", 3);
  TLeerling* d = AddLeerling("D", "3A", 4);
  SetPunt(a, toets, 12);
  SetPunt(b, toets, 15);
  // The absent pupil and the deleted 19 are both left out, so the average is (12 + 15) / 2 = 13.5.
  // The header lines are code, maximum and average, joined by CRLF.
  SetPunt(c, toets, -1, "Z");  // empty: not counted
  SetPunt(d, toets, 19)->SetDeleted(true);
  EXPECT_EQ(Text(toets), "ABC\r\n20\r\n13,5");
  EXPECT_EQ(Colour(toets), kKleurToets);
}

TEST_F(HeaderRules, HiddenPupilsCountInTheAverage) {
  TIngaveToets* toets = AddIngave("ABC", 20, kOctober);
  TLeerling* a = AddLeerling("A", "3A", 1);
  TLeerling* b = AddLeerling("B", "3A", 2);
  // A hidden pupil's point still counts: (10 + 11) / 2 = 10.5.
  groep->Leden()->FindByLeerling(b)->SetVerbergen(true);
  SetPunt(a, toets, 10);
  SetPunt(b, toets, 11);
  EXPECT_EQ(Text(toets), "ABC\r\n20\r\n10,5");
}

TEST_F(HeaderRules, LinesByValueTypeAndMaximum) {
  TIngaveToets* zonderMaximum = AddIngave("NUL", 0, kOctober);
  // A maximum of 0 leaves out the maximum line. A column without points keeps its maximum line but
  // has an empty average line. A character column shows the code line only.
  EXPECT_EQ(Text(zonderMaximum), "NUL\r\n");
  TIngaveToets* leeg = AddIngave("LEEG", 20, kOctober);
  EXPECT_EQ(Text(leeg), "LEEG\r\n20\r\n");
  TIngaveToets* tekst = AddIngave("TXT", 20, kOctober);
  tekst->SetValueType(vtCharacter);
  SetPunt(AddLeerling("A", "3A", 1), tekst, -1)->GetValue()->SetAsString("goed");
  EXPECT_EQ(Text(tekst), "TXT\r\n");
}

TEST_F(HeaderRules, ColoursOfCalculatedColumns) {
  AddIngave("T1", 20, kOctober);
  TBerekenToets* zonderPeriode = AddBereken("TOT", "T1", kOctober);
  EXPECT_EQ(Colour(zonderPeriode), kKleurBerekend);
  TBerekenToets* rapport = AddBereken("RAP", "T1", kOctober);
  rapport->SetRapportPeriode(std::make_unique<TRapportPeriode>());
  // For a report column, the sent state takes precedence: sent gives the sent colour, not sent
  // gives the report-point colour.
  rapport->SetDoorgestuurd(true);
  EXPECT_EQ(Colour(rapport), kKleurDoorgestuurd);
  rapport->SetDoorgestuurd(false);
  EXPECT_EQ(Colour(rapport), kKleurRapportPunt);
  // With that configured colour set to -1, the header falls back to clWindow.
  notilo->Configuratie()->SetKleur(4, -1);
  EXPECT_EQ(Colour(rapport), clWindow);
  TIngaveToets* zonderType = AddIngave("T2", 20, kOctober);
  zonderType->SetTypeBeoordeling(nullptr);
  EXPECT_EQ(Colour(zonderType), clWindow);
}

// ---------------------------------------------------------------- row headers

TEST_F(PuntenTest, RowHeadersShowNameClassAndNumber) {
  TLeerling* leerling = AddLeerling("Peeters", "3A", 4);
  TDisplayLid view(groep->Leden()->FindByLeerling(leerling));
  // The second argument is the column and the last one picks the field: 0 name, 1 class, 2 number.
  // The name joins surname and first name.
  TPuntRowHeaderMediator naam(nullptr, 2, 1, &view, 0);
  TPuntRowHeaderMediator klas(nullptr, 0, 1, &view, 1);
  TPuntRowHeaderMediator nummer(nullptr, 1, 1, &view, 2);
  EXPECT_EQ(naam.GetText(), "Peeters Jan");
  EXPECT_EQ(klas.GetText(), "3A");
  EXPECT_EQ(nummer.GetText(), "4");
  EXPECT_EQ(naam.GetTextStyle().Alignment, Qt::AlignLeft);
  EXPECT_EQ(klas.GetTextStyle().Alignment, Qt::AlignLeft);
  EXPECT_EQ(nummer.GetTextStyle().Alignment, Qt::AlignHCenter);
  // Row header cells take the button-face colour.
  EXPECT_EQ(naam.GetColor(), clBtnFace);
  // Without a view, the text is the cell's column and row, as "(2,5)".
  TPuntRowHeaderMediator leeg(nullptr, 2, 5, nullptr, 0);
  EXPECT_EQ(leeg.GetText(), "(2,5)");
}

// ---------------------------------------------------------------- the grid mediator

class GridMediatorTest : public PuntenGridTest {
protected:
  // Connects the mediator to the grid, which builds the rows and columns.
  void Show() { Connect(); }

  TPuntCellMediator* Cell(TBaseToets* toets, TLeerling* leerling) const {
    // dynamic_cast gives null when the place holds a header and not a point cell.
    return dynamic_cast<TPuntCellMediator*>(mediator->CellAt(mediator->ColumnOfToets(toets), RowOf(leerling)));
  }
};

TEST_F(GridMediatorTest, LayoutOfPupilAndTestColumns) {
  AddLeerling("Wouters", "3B", 2);
  AddLeerling("Aerts", "3A", 7);
  TIngaveToets* later = AddIngave("B2", 20, EncodeDate(2023, 11, 3));
  TIngaveToets* eerder = AddIngave("A1", 20, EncodeDate(2023, 10, 3));
  TIngaveToets* zelfdeDag = AddIngave("A0", 20, EncodeDate(2023, 10, 3));
  Show();
  // Two pupils plus the header row give 3 rows; three pupil columns plus three tests give 6
  // columns. The header row is three scaled lines high, and pupil rows are 28 pixels.
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->ColCount(), 6);
  EXPECT_EQ(grid->RowHeights(0), 3 * ScaleY(28));
  EXPECT_EQ(grid->RowHeights(1), 28);
  // Class code, class number, name; then the tests by date and code.
  EXPECT_EQ(mediator->CellAt(0, 0)->GetText(), "Klas");
  EXPECT_EQ(mediator->CellAt(1, 0)->GetText(), "Nr.");
  EXPECT_EQ(mediator->CellAt(2, 0)->GetText(), "Leerling");
  EXPECT_EQ(mediator->CellAt(2, 1)->GetText(), "Aerts Jan");
  EXPECT_EQ(mediator->CellAt(0, 2)->GetText(), "3B");
  // A0 and A1 share a date, so the code decides and A0 comes first; B2 comes last as the latest.
  EXPECT_EQ(mediator->ToetsOfColumn(3), zelfdeDag);
  EXPECT_EQ(mediator->ToetsOfColumn(4), eerder);
  EXPECT_EQ(mediator->ToetsOfColumn(5), later);
  // Columns below 3 belong to the pupil part and have no test.
  EXPECT_EQ(mediator->ToetsOfColumn(2), nullptr);
  EXPECT_EQ(mediator->ColumnOfToets(later), 5);
  // SelectToets returns the column it made current.
  EXPECT_EQ(mediator->SelectToets(eerder), 4);
  EXPECT_EQ(mediator->GetSelectedToets(), eerder);
  // Asking for pupil column 1 lands on 3, the first test column.
  grid->SetCol(1);
  EXPECT_EQ(grid->Col(), 3) << "the current cell stays in the scrolling part";
}

TEST_F(GridMediatorTest, AGroupWithoutMembersShowsOnlyTheHeaderRow) {
  AddIngave("T1", 20, kOctober);
  Show();
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->ColCount(), 4);
  // Each of the three pupil columns holds only its header cell.
  for (int col = 0; col < 3; ++col) EXPECT_EQ(mediator->Column(col)->Cells().size(), 1u);
  EXPECT_EQ(mediator->CellAt(2, 0)->GetText(), "Leerling");
}

TEST_F(GridMediatorTest, ColumnWidthsFollowTheWidestCell) {
  AddLeerling("Van den Broecke-Verstraeten", "3A", 1);
  TIngaveToets* toets = AddIngave("K", 20, kOctober);
  Show();
  TGridCellMediator* naam = mediator->CellAt(2, 1);
  // The preferred width is the text width plus the scaled margin.
  EXPECT_EQ(naam->GetPreferredWidth(), grid->TextWidth("Van den Broecke-Verstraeten Jan") + ScaleY(CellMargin));
  EXPECT_EQ(grid->ColWidths(2), naam->GetPreferredWidth());
  // The header's longest line decides; never below 30 pixels.
  const int header = mediator->CellAt(3, 0)->GetPreferredWidth();
  // "K" is narrower than "20" and the average line is empty, so "20" is the widest header line.
  EXPECT_EQ(header, grid->TextWidth("20") + ScaleY(CellMargin));
  EXPECT_EQ(grid->ColWidths(mediator->ColumnOfToets(toets)), std::max(header, 30));
  TPuntCellMediator orphan(mediator.get(), 3, 1, nullptr, nullptr);
  // A cell with no view and no test asks for no width.
  EXPECT_EQ(orphan.GetPreferredWidth(), 0);
}

TEST_F(GridMediatorTest, MembersCannotChangeWhileTheGridShows) {
  TLeerling* leerling = AddLeerling("Aerts", "3A", 1);
  Show();
  try {
    // While the mediator is active, adding a row throws ENotilo, and so does removing one.
    leden->Add(std::make_unique<TDisplayLid>(groep->Leden()->FindByLeerling(leerling)));
    FAIL() << "no refusal";
  } catch (const ENotilo& e) {
    EXPECT_STREQ(e.what(), "Kan nog geen leerling toevoegen");
  }
  try {
    leden->Delete(0);
    FAIL() << "no refusal";
  } catch (const ENotilo& e) {
    EXPECT_STREQ(e.what(), "Kan nog geen leerling verwijderen");
  }
  EXPECT_EQ(grid->RowCount(), 2);
  // Once inactive, the rows may be cleared without a refusal.
  mediator->SetActive(false);
  EXPECT_NO_THROW(leden->Clear());
}

TEST_F(GridMediatorTest, FiltersChooseTheColumns) {
  TIngaveToets* t1 = AddIngave("T1", 20, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 20, EncodeDate(2024, 2, 3));
  TBerekenToets* tot = AddBereken("TOT", "T1+T2", EncodeDate(2024, 6, 3));
  Show();
  // 3 pupil columns + T1, T2, TOT = 6. The trimester filter {1, 2} leaves out T1, giving 5.
  // Keeping calculated columns only then leaves TOT alone at column 3.
  EXPECT_EQ(grid->ColCount(), 6);
  mediator->Filter()->SetTrimesterFilter({1, 2});
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(mediator->ColumnOfToets(t1), -1);
  mediator->Filter()->SetPuntBronFilter({pbBerekend});
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(mediator->ToetsOfColumn(3), tot);
  mediator->Filter()->SetPuntBronFilter({});
  // With both filters reset, T2 is back at column 4, after T1.
  mediator->Filter()->SetTrimesterFilter({0, 1, 2});
  EXPECT_EQ(mediator->ColumnOfToets(t2), 4);
}

TEST_F(GridMediatorTest, RemovingAColumnKeepsTheOthersAndTheirWidths) {
  TIngaveToets* t1 = AddIngave("T1", 20, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 20, EncodeDate(2023, 10, 4));
  TIngaveToets* t3 = AddIngave("T3", 20, EncodeDate(2023, 10, 5));
  Show();
  grid->SetColWidths(5, 77);
  // The column mediator of T3, checked after the removal to be the same object.
  TColumnMediators* third = mediator->Column(5);
  mediator->RemoveToetsColumn(t2);
  EXPECT_EQ(grid->ColCount(), 5);
  // T3's column moves from 5 to 4 as the same object. Its index, its cells' Col and its width 77
  // follow it.
  EXPECT_EQ(mediator->Column(4), third);
  EXPECT_EQ(third->Index(), 4);
  EXPECT_EQ(mediator->CellAt(4, 0)->Col, 4);
  EXPECT_EQ(grid->ColWidths(4), 77);
  EXPECT_EQ(mediator->ColumnOfToets(t3), 4);
  EXPECT_EQ(mediator->ColumnOfToets(t1), 3);
  EXPECT_EQ(mediator->ColumnOfToets(t2), -1);
}

// Counts the column mediators that are freed while it watches them.
class TFreedColumns : public TtiObserver {
public:
  void Watch(TPuntenGridMediator& mediator) {
    // Only the columns present now are watched.
    for (int i = 0; i < mediator.ColumnCount(); ++i) mediator.Column(i)->AttachObserver(this);
  }
  void Update(TtiObject* subject, TNotifyOperation operation) override {
    if (operation == noFree) {
      ++Freed;
      // Detaches while the column is being freed, so it keeps no link to it.
      subject->DetachObserver(this);
    }
  }
  int Freed = 0;
};

TEST_F(GridMediatorTest, ATestAddedToOrRemovedFromTheListChangesOnlyItsColumn) {
  TIngaveToets* t1 = AddIngave("T1", 20, EncodeDate(2023, 10, 3));
  TIngaveToets* t3 = AddIngave("T3", 20, EncodeDate(2023, 10, 5));
  AddLeerling("Aerts", "3A", 1);
  Show();
  // T2 is made after Show but is not in the shown list until it is added below.
  TIngaveToets* t2 = AddIngave("T2", 20, EncodeDate(2023, 10, 4));
  // Width 77 on T3's column, which must move with T3 from 4 to 5.
  grid->SetColWidths(4, 77);
  TFreedColumns freed;
  freed.Watch(*mediator);

  toetsen->Add(static_cast<TtiObject*>(t2));
  EXPECT_EQ(freed.Freed, 0) << "no other column is made again";
  EXPECT_EQ(grid->ColCount(), 6);
  EXPECT_EQ(mediator->ColumnOfToets(t1), 3);
  EXPECT_EQ(mediator->ColumnOfToets(t2), 4) << "in the filter's order, not last";
  EXPECT_EQ(mediator->ColumnOfToets(t3), 5);
  EXPECT_EQ(mediator->CellAt(5, 1)->Col, 5);
  EXPECT_EQ(grid->ColWidths(5), 77);
  // The new column has no points yet, so its average line is empty.
  EXPECT_EQ(mediator->CellAt(4, 0)->GetText(), "T2\r\n20\r\n");

  toetsen->Remove(t1);
  // Removing T1 frees exactly its own column.
  EXPECT_EQ(freed.Freed, 1);
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(mediator->ColumnOfToets(t2), 3);
  EXPECT_EQ(mediator->ColumnOfToets(t3), 4);
  EXPECT_EQ(grid->ColWidths(4), 77);
}

// Counts the columns each rebuild makes.
class TCountingGridMediator : public TPuntenGridMediator {
public:
  void AddToetsColumn(int index, TBaseToets* toets) override {
    // Counts each test column made, so a test can see how many columns a rebuild produced.
    ++Made;
    TPuntenGridMediator::AddToetsColumn(index, toets);
  }
  int Made = 0;
};

TEST_F(GridMediatorTest, SeveralFilterChangesOfOneActionBuildTheGridOnce) {
  // Replaced before Show so that the counting mediator is the one connected.
  mediator = std::make_unique<TCountingGridMediator>();
  auto& counting = static_cast<TCountingGridMediator&>(*mediator);
  AddIngave("T1", 20, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 20, EncodeDate(2024, 2, 3));
  AddBereken("TOT", "T1+T2", EncodeDate(2024, 6, 3));
  AddLeerling("Aerts", "3A", 1);
  Show();
  counting.Made = 0;
  TBuildToetsList& filter = *mediator->Filter();
  // Both filter changes inside one call end in one rebuild: trimesters 1 and 2 with entered
  // columns only leave T2, which is then made current.
  mediator->RebuildOnce(
      [&] {
        filter.SetTrimesterFilter({1, 2});
        filter.SetPuntBronFilter({pbIngegeven});
        return true;
      },
      t2);
  EXPECT_EQ(counting.Made, 1) << "one rebuild, showing T2 only";
  EXPECT_EQ(mediator->GetSelectedToets(), t2);

  counting.Made = 0;
  // No filter change and a false result build nothing.
  mediator->RebuildOnce([] { return false; });
  EXPECT_EQ(counting.Made, 0) << "nothing changed, nothing built";
  // The cleared source filter is a change, so it is built even though the lambda returns false: T2
  // and TOT give 2 columns.
  mediator->RebuildOnce([&] {
    filter.SetPuntBronFilter({});
    return false;
  });
  EXPECT_EQ(counting.Made, 2) << "a change that was asked for is built once";
}

TEST_F(GridMediatorTest, AFreedTestLeavesTheGridAndTheTestList) {
  TIngaveToets* t1 = AddIngave("T1", 20, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 20, EncodeDate(2023, 10, 4));
  AddLeerling("Aerts", "3A", 1);
  Show();
  // A test removed from the group's list also leaves the shown list and the grid.
  groep->Toetsen()->Remove(t1);
  EXPECT_EQ(toetsen->Count(), 1);
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(mediator->ToetsOfColumn(3), t2);
  // Also while the filter keeps it out of sight.
  mediator->Filter()->SetTrimesterFilter({});
  EXPECT_EQ(grid->ColCount(), 3);
  // T2 is removed while hidden and still leaves the list, so restoring the filter brings back no
  // columns.
  groep->Toetsen()->Remove(t2);
  EXPECT_EQ(toetsen->Count(), 0);
  mediator->Filter()->SetTrimesterFilter({0, 1, 2});
  EXPECT_EQ(grid->ColCount(), 3);
}

TEST_F(GridMediatorTest, APointChangeReachesTheDependentColumnsOfItsRow) {
  TLeerling* a = AddLeerling("Aerts", "3A", 1);
  TLeerling* b = AddLeerling("Bosmans", "3A", 2);
  TIngaveToets* t1 = AddIngave("T1", 10, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 10, EncodeDate(2023, 10, 4));
  TBerekenToets* tot = AddBereken("TOT", "T1+T2", EncodeDate(2023, 10, 5));
  TBasePunt* punt = SetPunt(a, t1, 4);
  SetPunt(a, t2, 5);
  SetPunt(b, t1, 6);
  SetPunt(b, t2, 7);
  Show();
  // Aerts: 4 + 5 = 9. Bosmans: 6 + 7 = 13. The header of TOT shows maximum 20 and average (9 + 13)
  // / 2 = 11.
  EXPECT_EQ(Cell(tot, a)->GetText(), "9");
  EXPECT_EQ(mediator->CellAt(mediator->ColumnOfToets(tot), 0)->GetText(), "TOT\r\n20\r\n11");
  // Changing Aerts' T1 to 8 gives TOT 8 + 5 = 13. The T1 average becomes (8 + 6) / 2 = 7 and the
  // TOT average (13 + 13) / 2 = 13.
  punt->GetValue()->SetAsFloat(TFixed::FromInt(8));
  EXPECT_EQ(Cell(t1, a)->GetText(), "8");
  EXPECT_EQ(Cell(tot, a)->GetText(), "13");
  // Only the changed pupil's row is marked stale.
  EXPECT_FALSE(Cell(tot, b)->Stale) << "other rows keep their text";
  EXPECT_EQ(mediator->CellAt(mediator->ColumnOfToets(t1), 0)->GetText(), "T1\r\n10\r\n7");
  EXPECT_EQ(mediator->CellAt(mediator->ColumnOfToets(tot), 0)->GetText(), "TOT\r\n20\r\n13");
  // T2's header is still a header mediator after the update.
  EXPECT_TRUE(dynamic_cast<TPuntColHeaderMediator*>(mediator->CellAt(mediator->ColumnOfToets(t2), 0)) != nullptr);
}

// Cells and column averages kept by the grid and the model follow every
// change they depend on; each case reads them first and again after the change.
struct TShownChangeCase {
  const char* name;
  std::function<void()> change;
  const char* totalOfAerts;
  const char* totalHeader;
};

TEST_F(GridMediatorTest, ACalculatedCellAndItsAverageFollowEveryChangeTheyDependOn) {
  TLeerling* a = nullptr;
  TIngaveToets* t2 = nullptr;
  TBerekenToets* tot = nullptr;
  TBasePunt* punt = nullptr;
  TBasePunt* otherPunt = nullptr;
  // Types 3 over Aerts' calculated total and returns that point.
  auto typeOver = [&] {
    auto* total = static_cast<TBerekenPunt*>(Cell(tot, a)->Punt());
    total->SetTochIngegeven(true);
    total->GetValue()->SetAsFloat(TFixed::FromInt(3));
    return total;
  };
  const TShownChangeCase cases[] = {
      {"a source value changes", [&] { punt->GetValue()->SetAsFloat(TFixed::FromInt(8)); }, "13", "TOT\r\n20\r\n13"},
      {"a source value is cleared", [&] { punt->ClearValue(); }, "10", "TOT\r\n20\r\n11,5"},
      {"another pupil's source value changes", [&] { otherPunt->GetValue()->SetAsFloat(TFixed::FromInt(8)); }, "9",
       "TOT\r\n20\r\n12"},
      {"a source point is marked for deletion", [&] { punt->SetDeleted(true); }, "10", "TOT\r\n20\r\n11,5"},
      {"the formula changes", [&] { tot->SetFormule("(2*'T1')+(1*'T2')"); }, "13", "TOT\r\n30\r\n16"},
      {"a source column's maximum changes", [&] { t2->SetMaximum(TFixed::FromInt(30)); }, "4,5", "TOT\r\n20\r\n5,5"},
      {"the calculated point is typed over", [&] { typeOver(); }, "3", "TOT\r\n20\r\n8"},
      {"a typed-over point is calculated again",
       [&] {
         TBerekenPunt* total = typeOver();
         EXPECT_EQ(Cell(tot, a)->GetText(), "3");
         total->SetTochIngegeven(false);
       },
       "9", "TOT\r\n20\r\n11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh fixture, so no case sees another's changes.
    TearDown();
    SetUp();
    a = AddLeerling("Aerts", "3A", 1);
    TLeerling* b = AddLeerling("Bosmans", "3A", 2);
    TIngaveToets* t1 = AddIngave("T1", 10, EncodeDate(2023, 10, 3));
    t2 = AddIngave("T2", 10, EncodeDate(2023, 10, 4));
    // With a clear, the result for Aerts is 5 of 10 scaled to 20, which is 10. A formula of
    // 2*T1+T2 gives 2*4+5 = 13 and a maximum of 30. Raising T2's maximum to 30 gives 9/40*20 =
    // 4.5, with the average (4.5 + 6.5) / 2 = 5.5.
    tot = AddBereken("TOT", "(1*'T1')+(1*'T2')", EncodeDate(2023, 10, 5));
    punt = SetPunt(a, t1, 4);
    SetPunt(a, t2, 5);
    otherPunt = SetPunt(b, t1, 6);
    SetPunt(b, t2, 7);
    Show();
    TGridCellMediator* header = mediator->CellAt(mediator->ColumnOfToets(tot), 0);
    EXPECT_EQ(Cell(tot, a)->GetText(), "9");
    EXPECT_EQ(header->GetText(), "TOT\r\n20\r\n11");
    // The change runs after the first reads, so the cached text is what must follow it.
    c.change();
    EXPECT_EQ(Cell(tot, a)->GetText(), c.totalOfAerts);
    EXPECT_EQ(header->GetText(), c.totalHeader);
  }
}

// A rebuild reuses the point cells of the one before: each shows and follows
// only the point of its new place.
TEST_F(GridMediatorTest, ARebuiltGridShowsAndFollowsOnlyTheNewPoints) {
  TLeerling* a = AddLeerling("Aerts", "3A", 1);
  TLeerling* b = AddLeerling("Bosmans", "3A", 2);
  TIngaveToets* t1 = AddIngave("T1", 10, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 10, EncodeDate(2024, 2, 3));
  TBasePunt* firstOfAerts = SetPunt(a, t1, 4);
  SetPunt(b, t1, 6);
  TBasePunt* secondOfAerts = SetPunt(a, t2, 5);
  Show();
  EXPECT_EQ(Cell(t1, a)->GetText(), "4");
  EXPECT_EQ(Cell(t1, b)->GetText(), "6");
  // The rebuild drops T1, and T2 takes the cells of T1's old column.
  mediator->Filter()->SetTrimesterFilter({1, 2});
  ASSERT_EQ(mediator->ColumnOfToets(t1), -1);
  EXPECT_EQ(Cell(t2, a)->GetText(), "5");
  // Bosmans has no T2 point, so the reused cell must not keep his old T1 point.
  EXPECT_EQ(Cell(t2, b)->Punt(), nullptr);
  EXPECT_EQ(Cell(t2, b)->GetText(), "");
  EXPECT_TRUE(Cell(t2, a)->Active);
  firstOfAerts->GetValue()->SetAsFloat(TFixed::FromInt(9));
  // A change to the T1 point no longer reaches the reused cell.
  EXPECT_FALSE(Cell(t2, a)->Stale) << "the point of the column no longer shown is not followed";
  secondOfAerts->GetValue()->SetAsFloat(TFixed::FromInt(7));
  EXPECT_EQ(Cell(t2, a)->GetText(), "7");
}

TEST_F(GridMediatorTest, RefreshingAColumnFindsNewPoints) {
  TLeerling* a = AddLeerling("Aerts", "3A", 1);
  TIngaveToets* t1 = AddIngave("T1", 10, EncodeDate(2023, 10, 3));
  TBerekenToets* tot = AddBereken("TOT", "T1*2", EncodeDate(2023, 10, 5));
  Show();
  EXPECT_EQ(Cell(t1, a)->Punt(), nullptr);
  // A point added after Show is not seen until its column is refreshed, and TOT (T1*2) waits until
  // its dependent columns are refreshed: 3 * 2 = 6.
  SetPunt(a, t1, 3);
  EXPECT_EQ(Cell(t1, a)->GetText(), "");
  mediator->RefreshToetsColumn(t1);
  EXPECT_EQ(Cell(t1, a)->GetText(), "3");
  EXPECT_EQ(Cell(tot, a)->GetText(), "");
  mediator->RefreshDependentColumns(t1);
  EXPECT_EQ(Cell(tot, a)->GetText(), "6");
}

TEST_F(GridMediatorTest, AnInactiveMediatorLeavesTheCellsAlone) {
  AddLeerling("Aerts", "3A", 1);
  AddIngave("T1", 10, kOctober);
  Show();
  mediator->SetActive(false);
  // The rows may be replaced now; nothing of the old ones is touched.
  leden->Clear();
  // While inactive, the columns and their cells are left as they were.
  EXPECT_EQ(mediator->ColumnCount(), 4);
  mediator->SetActive(true);
  // Reactivating rebuilds from the now empty rows, leaving only the header row.
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(mediator->Column(3)->Cells().size(), 1u);
}

}  // namespace
}  // namespace notilo::testing
