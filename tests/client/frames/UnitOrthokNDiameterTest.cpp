// The diameter answer: the resulting diameter with its clamp, the combos shown with their radio, and the
// dialog storing on "Enregistrer" only.
#include "FrameTestHelpers.h"

#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormatSettings.h"
#include "UnitOrthokNDiameter.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// One row of the table. A NaN in Expected means that the frame must give no diameter at all.
struct DiameterCase {
  float Diameter;
  int Answer;
  int Step;  // tag, -1 none
  float Expected;
};

class ResultingDiameter : public ::testing::TestWithParam<DiameterCase> {};

// The same step is chosen in both combos, so the result is right only if the answer decides which
// combo counts and in which direction it moves the diameter.
TEST_P(ResultingDiameter, StepThenClamp) {
  const DiameterCase c = GetParam();
  TFrameOrthokNDiameter f;
  f.FillStepCombos();
  f.SetAnswer(c.Answer);
  SelectComboTag(f.ComboBoxATDiaTooLarge, c.Step);
  SelectComboTag(f.ComboBoxATDiaMore, c.Step);
  const float d = f.GetResultingDiameter(c.Diameter);
  // NaN differs from every number, itself included, so EXPECT_NEAR could never pass for it.
  if (std::isnan(c.Expected))
    EXPECT_TRUE(std::isnan(d));
  else
    EXPECT_NEAR(d, c.Expected, 1e-5);
}

// Tags 2 to 6 stand for 0.2 to 1.0 mm in steps of 0.2, and the result is held between 10.0 and
// 11.6. Tag 4 on too small gives 10.8 + 0.6 = 11.4; tag 3 on too large gives 10.2 - 0.4 = 9.8,
// raised to 10.0. The rows with daOk at the end pin the tolerance: 0.0005 beyond a limit passes
// unchanged, 0.01 beyond is pulled back to it.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultingDiameter,
    ::testing::Values(DiameterCase{10.2f, daTooLarge, 3, 10.0f},  // 9.8 clamped
                      DiameterCase{11.4f, daTooSmall, 6, 11.6f},  // 12.4 clamped
                      DiameterCase{10.8f, daTooLarge, 2, 10.6f}, DiameterCase{10.8f, daTooSmall, 4, 11.4f},
                      DiameterCase{10.8f, daTooLarge, 5, 10.0f}, DiameterCase{10.4f, daTooLarge, 3, 10.0f},
                      DiameterCase{10.8f, daOk, 3, 10.8f},         // correct: no step
                      DiameterCase{10.8f, daTooLarge, -1, 10.8f},  // no step chosen
                      DiameterCase{10.8f, daNone, 3, 10.8f},       // nothing checked
                      DiameterCase{NaNf, daTooLarge, 3, NaNf},     // no old diameter: none
                      DiameterCase{9.9995f, daOk, -1, 9.9995f},    // within the tolerance
                      DiameterCase{9.99f, daOk, -1, 10.0f}, DiameterCase{11.6005f, daOk, -1, 11.6005f},
                      DiameterCase{11.61f, daOk, -1, 11.6f}));

TEST(FrameOrthokNDiameter, StepTextsKeepTheirDecimalCommaOnEveryStation) {
  // The settings outlive this test, so they are put back at the end. The checks are EXPECT, which
  // carry on after a failure and still reach the restoring line; a failed ASSERT would return
  // before it.
  const TFormatSettings saved = FormatSettings();
  for (const char separator : {',', '.'}) {
    // Set before the combos are filled, so a text that followed the setting would read "0.2 mm" on
    // the second pass and fail.
    FormatSettings().DecimalSeparator = separator;
    TFrameOrthokNDiameter f;
    f.FillStepCombos();
    for (const QComboBox* c : {f.ComboBoxATDiaTooLarge, f.ComboBoxATDiaMore}) {
      QStringList texts;
      QList<int> tags;
      for (int i = 0; i < c->count(); ++i) {
        texts << c->itemText(i);
        tags << ComboTagOfIndex(c, i);
      }
      EXPECT_EQ(texts, QStringList({"0,2 mm", "0,4 mm", "0,6 mm", "0,8 mm", "1 mm"})) << separator;
      EXPECT_EQ(tags, QList<int>({2, 3, 4, 5, 6}));
    }
  }
  FormatSettings() = saved;
}

TEST(FrameOrthokNDiameter, StepCombosShowWithTheirRadio) {
  TFrameOrthokNDiameter f;
  f.FillStepCombos();
  ASSERT_EQ(f.ComboBoxATDiaTooLarge->count(), 5);
  EXPECT_EQ(ComboTagOfIndex(f.ComboBoxATDiaMore, 4), 6);
  // isHidden reads the widget's own state. The frame is never shown here, so isVisible would be
  // false for both combos whatever the radios say.
  EXPECT_TRUE(f.ComboBoxATDiaTooLarge->isHidden());
  EXPECT_TRUE(f.ComboBoxATDiaMore->isHidden());
  f.RadioButtonDiaTooLarge->setChecked(true);
  EXPECT_FALSE(f.ComboBoxATDiaTooLarge->isHidden());
  EXPECT_TRUE(f.ComboBoxATDiaMore->isHidden());
  f.RadioButtonDiaTooSmall->setChecked(true);
  EXPECT_TRUE(f.ComboBoxATDiaTooLarge->isHidden());
  EXPECT_FALSE(f.ComboBoxATDiaMore->isHidden());
  // Clearing has to uncheck the last radio too, which a plain setChecked(false) does not do for
  // the checked button of an exclusive group.
  f.SetAnswer(daNone);
  EXPECT_EQ(f.Answer(), daNone);
  EXPECT_FALSE(f.RadioButtonDiaTooSmall->isChecked());
  EXPECT_TRUE(f.ComboBoxATDiaMore->isHidden());
}

class AdjustDiameter : public ::testing::Test {
 protected:
  TEyeData Eye;
  // 10.8 lies in the middle of the allowed range, so a step of 0.4 either way meets no limit.
  void SetUp() override { Eye.SetDataFloat(EyeKey::old_diameter, 10.8f); }
  // Holds the address of Eye, so Eye must stay declared before it.
  const TFixedEyes Eyes{&Eye};
};

TEST_F(AdjustDiameter, OkStoresTheAnswerAndTheNewDiameter) {
  Eye.SetDataInteger(EyeKey::TopographyAnalysisDiameter, daTooLarge);
  Eye.SetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, 3);
  TFormAdjustDiameter dialog;
  dialog.SetEyeSource(&Eyes);
  dialog.show();  // FormShow
  TFrameOrthokNDiameter* f = dialog.FrameOrthokNDiameter();
  EXPECT_TRUE(f->RadioButtonDiaTooLarge->isChecked());
  EXPECT_EQ(ComboTagOfIndex(f->ComboBoxATDiaTooLarge, f->ComboBoxATDiaTooLarge->currentIndex()), 3);
  EXPECT_EQ(f->ComboBoxATDiaMore->currentIndex(), -1);
  EXPECT_FALSE(f->ComboBoxATDiaTooLarge->isHidden());
  dialog.ButtonSave()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The fallback 99 is never a stored value here, so a missing key fails the check instead of
  // passing for -1 or an answer.
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameter, 99), daTooLarge);
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, 99), 3);
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameterMore, 99), -1);
  // 10.8 less the 0.4 of tag 3 gives 10.4, written under all three diameter keys.
  EXPECT_NEAR(Eye.GetDataFloat(EyeKey::diameter, NaNf), 10.4f, 1e-5);
  EXPECT_NEAR(Eye.GetDataFloat(EyeKey::diameter1, NaNf), 10.4f, 1e-5);
  EXPECT_NEAR(Eye.GetDataFloat(EyeKey::diameter2, NaNf), 10.4f, 1e-5);
}

TEST_F(AdjustDiameter, AnsweredFromTheKeyboardOnly) {
  TFormAdjustDiameter dialog;
  dialog.SetEyeSource(&Eyes);
  dialog.show();
  // Without an active window focusWidget() can be null and the keys would have no target, so the
  // test stops here if activation fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  TFrameOrthokNDiameter* f = dialog.FrameOrthokNDiameter();
  const auto key = [](Qt::Key Key) { QTest::keyClick(QApplication::focusWidget(), Key); };
  // The dialog opens on the first answer; Space takes it and shows its step.
  ASSERT_EQ(QApplication::focusWidget(), f->RadioButtonDiaTooLarge);
  key(Qt::Key_Space);
  EXPECT_TRUE(f->RadioButtonDiaTooLarge->isChecked());
  EXPECT_FALSE(f->ComboBoxATDiaTooLarge->isHidden());
  // The arrows go down the answers, each taken in turn.
  key(Qt::Key_Down);
  EXPECT_TRUE(f->RadioButtonDiaOk->isChecked());
  EXPECT_TRUE(f->ComboBoxATDiaTooLarge->isHidden());
  key(Qt::Key_Down);
  EXPECT_TRUE(f->RadioButtonDiaTooSmall->isChecked());
  // Tab reaches the step of the answer taken, the other one hidden.
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f->ComboBoxATDiaMore);
  // The combo starts with nothing selected: the first Down takes tag 2, the second tag 3, hence
  // 10.8 + 0.4 = 11.2.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameter, 99), daTooSmall);
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameterMore, 99), 3);
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, 99), -1);
  EXPECT_NEAR(Eye.GetDataFloat(EyeKey::diameter, NaNf), 11.2f, 1e-5);
}

TEST_F(AdjustDiameter, CancelAndTheCloseBoxStoreNothing) {
  // Both ways out run on the same eye, after a choice that would give 10.8 + 1.0, limited to 11.6,
  // if it were saved.
  for (bool closeBox : {false, true}) {
    TFormAdjustDiameter dialog;
    dialog.SetEyeSource(&Eyes);
    dialog.show();
    dialog.FrameOrthokNDiameter()->RadioButtonDiaTooSmall->setChecked(true);
    SelectComboTag(dialog.FrameOrthokNDiameter()->ComboBoxATDiaMore, 6);
    if (closeBox)
      dialog.close();
    else
      dialog.reject();
    EXPECT_FALSE(Eye.DataIntegerExists(EyeKey::TopographyAnalysisDiameter));
    EXPECT_TRUE(std::isnan(Eye.GetDataFloat(EyeKey::diameter, NaNf)));
  }
}

TEST_F(AdjustDiameter, NoRadioCheckedStoresNoAnswer) {
  TFormAdjustDiameter dialog;
  dialog.SetEyeSource(&Eyes);
  dialog.show();
  EXPECT_EQ(dialog.FrameOrthokNDiameter()->Answer(), daNone);
  // accept() is called directly, so storing must depend on accepting and not on the button's click
  // alone. Without an answer the old 10.8 becomes the new diameter.
  dialog.accept();
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameter, 99), -1);
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::TopographyAnalysisDiameterTooLarge, 99), -1);
  EXPECT_NEAR(Eye.GetDataFloat(EyeKey::diameter, NaNf), 10.8f, 1e-5);
}

}  // namespace
