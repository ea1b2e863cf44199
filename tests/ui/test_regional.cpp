// Dates, numbers and Qt's own texts: Dutch throughout, and a date typed or
// picked is read back as the same day in every locale.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <string>

#include "base/datetime.h"
#include "base/regional.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/application.h"
#include "ui/common/dateedit.h"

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

TEST_F(RegionalTest, EveryLocaleShowsAFourDigitYearAndReadsItsOwnDatesBack) {
  struct TCase {
    const char* Locale;
    const char* Expected;  // 5 December 2026
    char Separator;
  };
  const TCase cases[] = {
      {"C", "5/12/2026", ','},      {"POSIX", "5/12/2026", ','},  {"nl_BE", "5/12/2026", ','},
      {"nl_NL", "05-12-2026", ','}, {"fr_BE", "5/12/2026", ','}, {"de_DE", "05.12.2026", ','},
      {"en_US", "12/5/2026", '.'},  {"en_GB", "05/12/2026", '.'}, {"ja_JP", "2026/12/05", '.'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    RegionalSettings() = RegionalSettingsFor(QLocale(QString::fromLatin1(c.Locale)));
    EXPECT_EQ(RegionalSettings().DecimalSeparator, c.Separator);
    EXPECT_EQ(FormatDateTime(RegionalSettings().ShortDateFormat, EncodeDate(2026, 12, 5)), c.Expected);
    // Written and read back by the date edit: the same day, 2020 stays 2020.
    TDateEdit edit;
    for (const TDateTime date : {EncodeDate(2026, 12, 5), EncodeDate(2020, 1, 31), EncodeDate(1999, 7, 4)}) {
      edit.SetDate(date);
      EXPECT_EQ(edit.Date(), date) << edit.Edit()->text().toStdString();
    }
  }
}

TEST_F(RegionalTest, QtPatternsBecomeTheProgramsPatternLetters) {
  struct TCase {
    const char* Qt;
    const char* Expected;
  };
  for (const TCase& c : {TCase{"dd/MM/yyyy", "dd/mm/yyyy"}, TCase{"M/d/yy", "m/d/yy"}, TCase{"d.MM.yy", "d.mm.yy"},
                         TCase{"yyyy-MM-dd", "yyyy-mm-dd"}, TCase{"dd-MM-yyyy", "dd-mm-yyyy"},
                         // Names are shown as numbers, weekdays left out.
                         TCase{"dd MMM yyyy", "dd mm yyyy"}, TCase{"dddd d MMMM yyyy", "d mm yyyy"},
                         TCase{"ddd, d.M.yy", "d.m.yy"}})
    EXPECT_EQ(RegionalDatePattern(QString(c.Qt)), c.Expected) << c.Qt;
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
