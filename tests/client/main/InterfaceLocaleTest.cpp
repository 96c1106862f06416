// The interface language sets Qt's locale (calendars, Qt's own texts), but numbers and dates keep the station's
// format whatever the language.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "EditNumerique.h"
#include "StationSeparator.h"
#include "UnitCaptions.h"
#include "UnitDateFieldEdit.h"
#include "UnitTranslations.h"

namespace {

// Runs each test once per station separator, and inside it once per language, so that number
// format and language are varied independently. The language is process-wide state, so TearDown
// puts French back before the base class undoes its own part.
class InterfaceLocale : public StationSeparatorTest {
 protected:
  void SetUp() override {
    StationSeparatorTest::SetUp();
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    ASSERT_TRUE(RegisterEnglishLanguageFile());
  }
  void TearDown() override {
    SetInterfaceLanguage(LanguageFrench);
    StationSeparatorTest::TearDown();
  }
};

// sendEvent delivers the focus loss at once, without needing an active window or a second widget
// to take the focus.
void Leave(QWidget& W) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&W, &out);
}

const struct {
  std::uint32_t Language;
  QLocale::Language Locale;
  const char* February;
} Languages[] = {{LanguageFrench, QLocale::French, "février"}, {LanguageEnglish, QLocale::English, "February"}};

}  // namespace

TEST_P(InterfaceLocale, TheNumericEditorKeepsTheStationsDecimalSeparator) {
  for (const auto& l : Languages) {
    SCOPED_TRACE(l.February);
    SetInterfaceLanguage(l.Language);
    EXPECT_EQ(QLocale().language(), l.Locale);
    TEditNumeric e;
    e.SetLowMaxBound(6.5f);
    e.SetLowMinBound(7.0f);
    e.SetHighMinBound(8.5f);
    e.SetHighMaxBound(9.5f);
    e.SetValueStep(0.05f);
    e.SetDecimals(2);
    // The hint states the inner bounds, 7.00 and 8.50; the outer ones, 6.5 and 9.5, do not appear
    // in it.
    e.SetShowHint(true);
    e.setFocus();
    // The point is typed on both stations; on the comma station the editor still has to read 7.25,
    // and N gives the expected text with that station's separator.
    for (const char* key = "7.25"; *key; ++key) QTest::keyClick(&e, *key);
    Leave(e);
    EXPECT_FLOAT_EQ(e.Value(), 7.25f);
    e.SetValue(8.4f);
    EXPECT_EQ(e.text(), N("8.40"));
    // The range hint speaks the language, its numbers stay the station's.
    EXPECT_EQ(e.toolTip().toStdString(),
              (N("7.00") + QStringLiteral(" \u2264 val \u2264 ") + N("8.50") +
               (l.Language == LanguageFrench ? QStringLiteral(" par ") : QStringLiteral(" in steps of ")) + N("0.05"))
                  .toStdString());
  }
}

TEST_P(InterfaceLocale, TheDateFieldTakesDdMmYyyyAndItsCalendarSpeaksTheLanguage) {
  for (const auto& l : Languages) {
    SCOPED_TRACE(l.February);
    SetInterfaceLanguage(l.Language);
    TDateFieldEdit field;
    field.show();
    field.Editor()->setFocus();
    // Eight digits without separators; the field itself puts in the slashes, day first.
    for (const char* key = "03022001"; *key; ++key) QTest::keyClick(field.Editor(), *key);
    EXPECT_EQ(field.Text(), "03/02/2001");
    QTest::mouseClick(field.CalendarButton(), Qt::LeftButton);
    ASSERT_TRUE(field.Calendar()->isVisible());
    EXPECT_EQ(field.Calendar()->locale().language(), l.Locale);
    // The name is the one Qt gives the month button inside QCalendarWidget.
    auto* month = field.Calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toStdString(), l.February);
    field.Calendar()->window()->hide();
    EXPECT_EQ(field.Text(), "03/02/2001");
  }
}

INSTANTIATE_TEST_SUITE_P(Stations, InterfaceLocale, ::testing::Values(',', '.'), SeparatorName);
