// Dates, numbers and Qt's own texts: Dutch throughout, dates one way, a date
// typed or picked read back as the same day and a number typed in any entry
// read as the grid reads it, in every locale.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "base/datetime.h"
#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/ui/config_ui_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/application.h"
#include "ui/common/dateedit.h"
#include "ui/common/numberentry.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/print/dlgprepareprint.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/frmberekendetoets.h"
#include "ui/punten/frmingavetoets.h"

namespace notilo {
namespace {

using testing::UiTest;

class RegionalTest : public UiTest {
protected:
  void TearDown() override {
    RegionalSettings() = saved_;
    UiTest::TearDown();
  }
  // Copied when the fixture is built, before a test touches the global settings, so TearDown can
  // put them back and no locale set by one test leaks into the next.
  TRegionalSettings saved_ = RegionalSettings();
};

TEST_F(RegionalTest, EveryLocaleShowsDatesOneWayAndReadsThemBack) {
  struct TCase {
    const char* Locale;
    char Separator;
  };
  // Each locale paired with the decimal separator it must yield; the date checks below expect one
  // format whatever the locale.
  const TCase cases[] = {{"C", ','},     {"C.UTF-8", ','}, {"POSIX", ','}, {"nl_BE", ','}, {"nl_NL", ','},
                         {"fr_BE", ','}, {"de_DE", ','},   {"en_US", '.'}, {"en_GB", '.'}, {"ja_JP", '.'},
                         // Numbers in digits of their own: the grid's conventions instead.
                         {"ar_EG", ','}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    // The global settings are replaced by those derived from the locale, as the program would
    // derive them.
    RegionalSettings() = RegionalSettingsFor(QLocale(QString::fromLatin1(c.Locale)));
    EXPECT_EQ(RegionalSettings().DecimalSeparator, c.Separator);
    // As the printed lists show them: 5 December 2026 with its leading zero.
    const TDateTime december = EncodeDate(2026, 12, 5);
    // Day and month take leading zeros and the order is day/month/year in every locale, and
    // DatumToStr must agree with the format string.
    EXPECT_EQ(FormatDateTime(RegionalSettings().ShortDateFormat, december), "05/12/2026");
    EXPECT_EQ(FormatDateTime(RegionalSettings().ShortDateFormat, december), DatumToStr(december));
    // Written and read back by the date edit: the same day, 2020 stays 2020.
    TDateEdit edit;
    edit.SetDate(december);
    EXPECT_EQ(edit.Edit()->text().toStdString(), "05/12/2026");
    // Each date written into the edit must read back as the same day; 2020 and 1999 check that a
    // four-digit year is kept as typed rather than folded into another century.
    for (const TDateTime date : {december, EncodeDate(2020, 1, 31), EncodeDate(1999, 7, 4)}) {
      edit.SetDate(date);
      EXPECT_EQ(edit.Date(), date) << edit.Edit()->text().toStdString();
    }
  }
}

// Every number entry of the program, opened under each locale the program
// supports: a maximum typed with a decimal comma or point is that maximum,
// never ten times it, and a value shows with the grid's separator.
class NumberEntryTest : public RegionalTest {
protected:
  void SetUp() override {
    RegionalTest::SetUp();
    testing::RegisterBindings();
    // The program installs it at start-up; each test may run in a process of its own.
    InstallNumberEntry(*qApp);
  }
  // ApplyRegionalSettings also changes Qt's default locale (checked below against
  // QLocale().decimalPoint()), so the default captured at construction is restored before the base
  // teardown.
  void TearDown() override {
    QLocale::setDefault(savedLocale_);
    RegionalTest::TearDown();
  }
  // A default-constructed QLocale holds the process default at the moment the fixture is built.
  QLocale savedLocale_;
};

// Looks the entry up by object name; on a miss the failure is recorded and null returned, so each
// caller asserts before using it.
template <class TSpin>
TSpin* Entry(QWidget& dialog, const char* name) {
  auto* spin = dialog.findChild<TSpin*>(QString::fromLatin1(name));
  EXPECT_NE(spin, nullptr) << name;
  return spin;
}

// Clears the whole text, types the new one key by key, then has the entry interpret it as it would
// on leaving the field, so the value and any message follow at once.
void Type(QAbstractSpinBox* spin, const char* text) {
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, QString::fromLatin1(text));
  spin->interpretText();
}

// Entries with a nonzero Whole are QSpinBoxes and get only that whole number; the others are
// QDoubleSpinBoxes and get the decimal checks.
TEST_F(NumberEntryTest, DecimalsAreTypedAndShownAsTheGridDoesInEveryLocale) {
  struct TDialog {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    const char* Entry;
    int Whole;  // typed into an entry of whole numbers; 0 for a decimal entry
  };
  const TDialog dialogs[] = {
      {"maximum", [] { return std::make_unique<TIngaveToetsForm>(); }, "SEMaximum", 0},
      {"desired score", [] { return std::make_unique<TIngaveToetsForm>(); }, "SEGewenst", 0},
      {"total's maximum", [] { return std::make_unique<TBerekendeToetsForm>(); }, "SEMaximum", 0},
      {"new maximum", [] { return std::make_unique<TNieuwMaximumForm>(); }, "ENieuwMax", 0},
      {"row height", [] { return std::make_unique<TConfiguratieForm>(); }, "ERijhoogte", 25},
      {"decimals", [] { return std::make_unique<TPreparePrintForm>(); }, "edtNoDecimals", 3},
  };
  for (const char* locale : {"C.UTF-8", "nl_BE", "en_US"}) {
    ApplyRegionalSettings(QLocale(QString::fromLatin1(locale)));
    const QString separator(QChar::fromLatin1(RegionalSettings().DecimalSeparator));
    EXPECT_EQ(QLocale().decimalPoint(), separator) << locale;
    for (const TDialog& d : dialogs) {
      SCOPED_TRACE(std::string(locale) + " " + d.Name);
      const std::unique_ptr<QDialog> dialog = d.Make();
      if (d.Whole != 0) {
        auto* spin = Entry<QSpinBox>(*dialog, d.Entry);
        ASSERT_NE(spin, nullptr);
        Type(spin, std::to_string(d.Whole).c_str());
        EXPECT_EQ(spin->value(), d.Whole);
        continue;
      }
      auto* spin = Entry<QDoubleSpinBox>(*dialog, d.Entry);
      ASSERT_NE(spin, nullptr);
      // Both separators must give 12.5 whatever the locale, never 125.
      for (const char* typed : {"12,5", "12.5"}) {
        Type(spin, typed);
        EXPECT_DOUBLE_EQ(spin->value(), 12.5) << typed;
      }
      Type(spin, "250");
      EXPECT_DOUBLE_EQ(spin->value(), 250);
      // The value set in code must show the locale's separator right after "10", e.g. "10," under
      // nl_BE and "10." under en_US.
      spin->setValue(10);
      EXPECT_EQ(spin->text().left(3), "10" + separator) << spin->text().toStdString();
    }
  }
}

// A maximum the entry cannot read whole, or one beyond its range, is refused
// with a message and the entry keeps the value it had: 950 never becomes 95,
// "1.000" never 1, "1.234,5" never 1,23.
TEST_F(NumberEntryTest, ATextTheEntryCannotReadWholeIsRefusedWithAMessage) {
  struct TDialog {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    const char* Entry;
  };
  const TDialog dialogs[] = {
      {"maximum", [] { return std::make_unique<TIngaveToetsForm>(); }, "SEMaximum"},
      {"total's maximum", [] { return std::make_unique<TBerekendeToetsForm>(); }, "SEMaximum"},
      {"new maximum", [] { return std::make_unique<TNieuwMaximumForm>(); }, "ENieuwMax"},
  };
  struct TCase {
    const char* Text;
    bool Pasted;
    // "%s" stands for the decimal separator of the locale.
    const char* Message;
  };
  // A typed "1.000" or "1,000" is echoed with the locale's own separator in place, while pasted
  // text is quoted exactly as pasted; 950 and 1250 exceed the maximum of 900 that the messages
  // name.
  const TCase cases[] = {
      {"950", false, "950 is meer dan het maximum 900."},
      {"1250", false, "1250 is meer dan het maximum 900."},
      {"1.000", false, "\"1%s000\" is geen correct getal."},
      {"1,000", false, "\"1%s000\" is geen correct getal."},
      {"950", true, "950 is meer dan het maximum 900."},
      {"1.234,5", true, "\"1.234,5\" is geen correct getal."},
      {"1,234.5", true, "\"1,234.5\" is geen correct getal."},
      {"1.000", true, "\"1.000\" is geen correct getal."},
      {"12,345", true, "\"12,345\" is geen correct getal."},
  };
  for (const char* locale : {"nl_BE", "en_US"}) {
    ApplyRegionalSettings(QLocale(QString::fromLatin1(locale)));
    const std::string separator(1, RegionalSettings().DecimalSeparator);
    for (const TDialog& d : dialogs) {
      for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(locale) + " " + d.Name + " " + c.Text + (c.Pasted ? " pasted" : " typed"));
        const std::unique_ptr<QDialog> dialog = d.Make();
        auto* spin = Entry<QDoubleSpinBox>(*dialog, d.Entry);
        ASSERT_NE(spin, nullptr);
        // 20 is the value every refused text must leave standing.
        spin->setValue(20);
        const size_t asked = Asked().size();
        // Queues the answer for the one message box each case expects.
        Answer(mrOK);
        spin->selectAll();
        if (c.Pasted) {
          QGuiApplication::clipboard()->setText(QString::fromLatin1(c.Text));
          QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
        } else {
          QTest::keyClicks(spin, QString::fromLatin1(c.Text));
        }
        spin->interpretText();
        ASSERT_EQ(Asked().size(), asked + 1);
        std::string expected = c.Message;
        // Only the first "%s" is replaced, e.g. "\"1%s000\"" becomes "\"1,000\"" under nl_BE.
        if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, separator);
        EXPECT_EQ(Asked().back().Text, expected);
        EXPECT_DOUBLE_EQ(spin->value(), 20);
      }
      // What the entry can read is taken, pasted with either separator.
      const std::unique_ptr<QDialog> dialog = d.Make();
      auto* spin = Entry<QDoubleSpinBox>(*dialog, d.Entry);
      ASSERT_NE(spin, nullptr);
      // Pasted text is taken with either separator, and surrounding spaces do not stop " 900 "
      // from reading as 900.
      for (const char* pasted : {"12.5", "12,5", " 900 "}) {
        spin->selectAll();
        QGuiApplication::clipboard()->setText(QString::fromLatin1(pasted));
        QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
        spin->interpretText();
        EXPECT_DOUBLE_EQ(spin->value(), std::string(pasted) == " 900 " ? 900 : 12.5) << pasted;
      }
    }
  }
}

// A whole-number entry refuses a decimal and a number beyond its range alike.
TEST_F(NumberEntryTest, AWholeNumberEntryRefusesDecimalsAndNumbersBeyondItsRange) {
  TConfiguratieForm dialog;
  auto* spin = Entry<QSpinBox>(dialog, "ERijhoogte");
  ASSERT_NE(spin, nullptr);
  spin->setValue(25);
  // Ten times the entry's maximum is sure to be beyond its range.
  const QString over = QString::number(spin->maximum() * 10);
  for (const QString& typed : {QStringLiteral("2,5"), QStringLiteral("2.5"), over}) {
    SCOPED_TRACE(typed.toStdString());
    Answer(mrOK);
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    spin->interpretText();
    ASSERT_FALSE(Asked().empty());
    // A decimal is refused at its separator: typing "2,5" must give "\"2,\" is geen geheel
    // getal.", the text up to and including the separator, while the number over the range is
    // named with the maximum.
    EXPECT_EQ(Asked().back().Text, typed == over ? over.toStdString() + " is meer dan het maximum " +
                                                        std::to_string(spin->maximum()) + "."
                                                  : "\"2" + typed.mid(1, 1).toStdString() + "\" is geen geheel getal.");
    EXPECT_EQ(spin->value(), 25);
  }
}

TEST_F(RegionalTest, TypedDatesAcceptShortDaysMonthsAndYears) {
  RegionalSettings().ShortDateFormat = "dd/mm/yyyy";
  TDateEdit edit;
  // Two-digit years are placed by the current century: in 2026 the century is 2000, so "5-3-26"
  // reads as 2026 and "5/3/98" as 1998, a century earlier.
  const int century = QDate::currentDate().year() / 100 * 100;
  struct TCase {
    const char* Typed;
    TDateTime Expected;
  };
  // A dash also works as separator, and an impossible day, a missing or extra part, a three-digit
  // year and empty text must all read as 0.
  for (const TCase& c : {TCase{"5/3/2026", EncodeDate(2026, 3, 5)}, TCase{"05/03/2026", EncodeDate(2026, 3, 5)},
                         TCase{"5-3-26", EncodeDate(century + 26, 3, 5)},
                         TCase{"5/3/98", EncodeDate(century - 100 + 98, 3, 5)}, TCase{"31/2/2026", 0},
                         TCase{"5/3", 0}, TCase{"5/3/2026/1", 0}, TCase{"5/3/202", 0}, TCase{"", 0}}) {
    edit.Edit()->setText(QString::fromLatin1(c.Typed));
    EXPECT_EQ(edit.Date(), c.Expected) << c.Typed;
  }
}

TEST_F(RegionalTest, TheCalendarPicksADayWithOneClickAndNamesItsMonthsInDutch) {
  TDateEdit edit;
  edit.SetDate(EncodeDate(2026, 3, 1));
  edit.show();
  edit.ButtonClick();
  auto* calendar = edit.findChild<QCalendarWidget*>("Calendar");
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->locale().monthName(3), "maart");
  auto* view = calendar->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  QModelIndex fifteenth;
  for (int row = 0; row < view->model()->rowCount() && !fifteenth.isValid(); ++row)
    for (int column = 0; column < view->model()->columnCount(); ++column) {
      const QModelIndex index = view->model()->index(row, column);
      // Row 0 is skipped because it holds the weekday header rather than days.
      if (row > 0 && index.data().toString() == "15") fifteenth = index;
    }
  ASSERT_TRUE(fifteenth.isValid());
  // One click on the day must set the date and close the popup, checked by the two expectations
  // below.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(fifteenth).center());
  EXPECT_EQ(edit.Date(), EncodeDate(2026, 3, 15));
  EXPECT_FALSE(calendar->isVisible());
}

TEST_F(RegionalTest, QtsOwnButtonsSpeakDutch) {
  // Qt's standard buttons take their texts from the installed translations; the ampersand of the
  // keyboard mnemonic is removed before comparing.
  ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Annuleren");
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Ja");
}

}  // namespace
}  // namespace notilo
