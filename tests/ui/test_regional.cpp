// Dates, numbers and Qt's own texts: Dutch throughout, dates one way, a date
// typed or picked read back as the same day and a number typed in any entry
// read as the grid reads it, in every locale.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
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
  TRegionalSettings saved_ = RegionalSettings();
};

TEST_F(RegionalTest, EveryLocaleShowsDatesOneWayAndReadsThemBack) {
  struct TCase {
    const char* Locale;
    char Separator;
  };
  const TCase cases[] = {{"C", ','},     {"C.UTF-8", ','}, {"POSIX", ','}, {"nl_BE", ','}, {"nl_NL", ','},
                         {"fr_BE", ','}, {"de_DE", ','},   {"en_US", '.'}, {"en_GB", '.'}, {"ja_JP", '.'},
                         // Numbers in digits of their own: the grid's conventions instead.
                         {"ar_EG", ','}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    RegionalSettings() = RegionalSettingsFor(QLocale(QString::fromLatin1(c.Locale)));
    EXPECT_EQ(RegionalSettings().DecimalSeparator, c.Separator);
    // As the printed lists show them: 5 December 2026 with its leading zero.
    const TDateTime december = EncodeDate(2026, 12, 5);
    EXPECT_EQ(FormatDateTime(RegionalSettings().ShortDateFormat, december), "05/12/2026");
    EXPECT_EQ(FormatDateTime(RegionalSettings().ShortDateFormat, december), DatumToStr(december));
    // Written and read back by the date edit: the same day, 2020 stays 2020.
    TDateEdit edit;
    edit.SetDate(december);
    EXPECT_EQ(edit.Edit()->text().toStdString(), "05/12/2026");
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
  }
  void TearDown() override {
    QLocale::setDefault(savedLocale_);
    RegionalTest::TearDown();
  }
  QLocale savedLocale_;
};

template <class TSpin>
TSpin* Entry(QWidget& dialog, const char* name) {
  auto* spin = dialog.findChild<TSpin*>(QString::fromLatin1(name));
  EXPECT_NE(spin, nullptr) << name;
  return spin;
}

void Type(QAbstractSpinBox* spin, const char* text) {
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, QString::fromLatin1(text));
  spin->interpretText();
}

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
      for (const char* typed : {"12,5", "12.5"}) {
        Type(spin, typed);
        EXPECT_DOUBLE_EQ(spin->value(), 12.5) << typed;
      }
      Type(spin, "250");
      EXPECT_DOUBLE_EQ(spin->value(), 250);
      spin->setValue(10);
      EXPECT_EQ(spin->text().left(3), "10" + separator) << spin->text().toStdString();
    }
  }
}

TEST_F(RegionalTest, TypedDatesAcceptShortDaysMonthsAndYears) {
  RegionalSettings().ShortDateFormat = "dd/mm/yyyy";
  TDateEdit edit;
  const int century = QDate::currentDate().year() / 100 * 100;
  struct TCase {
    const char* Typed;
    TDateTime Expected;
  };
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
      if (row > 0 && index.data().toString() == "15") fifteenth = index;
    }
  ASSERT_TRUE(fifteenth.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(fifteenth).center());
  EXPECT_EQ(edit.Date(), EncodeDate(2026, 3, 15));
  EXPECT_FALSE(calendar->isVisible());
}

TEST_F(RegionalTest, QtsOwnButtonsSpeakDutch) {
  ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Annuleren");
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Ja");
}

}  // namespace
}  // namespace notilo
