// The optimisation card's exclusive groups and named answers, the wearer impressions written straight to
// the eye, and the staining question of the other-information dialog.
#include "FrameTestHelpers.h"
#include "ScriptedLensFrameDialogs.h"

#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFormWearerImpressions.h"
#include "UnitSchematicPicture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Each click goes through the real button, so the card's own handling must untick the other boxes
// of the group. GetOptimization turns the ticked box into an answer number, with 0 for a group
// where nothing is ticked.
TEST(RecordOptimization, CheckBoxGroupsStayExclusiveWithinThemselves) {
  TFormRecordOptimization card;
  auto click = [&](const char* name) { card.Control(QString::fromLatin1(name))->click(); };
  click("CheckBox3_1");
  click("CheckBox3_2");
  EXPECT_FALSE(card.Control("CheckBox3_1")->isChecked());
  EXPECT_EQ(card.GetOptimization("Mobility"), 2);
  // Clicking the ticked box again empties its group, so a question can go back to having no
  // answer.
  click("CheckBox3_2");
  EXPECT_EQ(card.GetOptimization("Mobility"), 0);

  // The two "Mauvaise" boxes belong to different questions.
  click("CheckBox13");
  click("CheckBox0_1");
  // Changing Translation from answer 1 to 2 must leave Wettability at the 1 set by CheckBox13. The
  // click on CheckBox14 then checks the same independence in the other direction.
  click("CheckBox0_2");
  EXPECT_EQ(card.GetOptimization("Translation"), 2);
  EXPECT_FALSE(card.Control("CheckBox0_1")->isChecked());
  EXPECT_EQ(card.GetOptimization("Wettability"), 1);
  click("CheckBox14");
  EXPECT_EQ(card.GetOptimization("Wettability"), 2);
  EXPECT_EQ(card.GetOptimization("Translation"), 2);

  click("CheckBox16");
  click("CheckBox18");
  EXPECT_EQ(card.GetOptimization("Fluorescein"), 2);
  // The answer number is not the number in the control's name: CheckBox12 stands for answer 3 of
  // MotionRange.
  click("CheckBox12");
  EXPECT_EQ(card.GetOptimization("MotionRange"), 3);

  // Radio questions, also through their pictures.
  card.Control("RadioButton1_3")->click();
  EXPECT_EQ(card.GetOptimization("CenteringLC"), 3);
  auto* picture = card.findChild<TPictureLayout*>("Layout2_2");
  ASSERT_NE(picture, nullptr);
  // The signal is emitted directly, without a simulated mouse press, so this covers the link from
  // picture to answer and not the picture's own mouse handling.
  emit picture->Clicked(picture);
  EXPECT_EQ(card.GetOptimization("AlignedPointsPosition"), 2);
}

// The save button comes after the answers, as it stands below them: Tab from the last answer reaches it.
TEST(RecordOptimization, TabFromTheLastAnswerReachesEnregistrer) {
  TFormRecordOptimization card;
  card.show();
  QApplication::setActiveWindow(&card);
  // QApplication::focusWidget() is null while no window of the program has the focus, so without
  // an active window the Tab key would have no widget to go to.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
  card.Control("CheckBox0_2")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), card.findChild<QPushButton*>("ButtonClose"));
}

TEST(RecordOptimization, SetClearsTheGroupFirst) {
  TFormRecordOptimization card;
  for (std::string_view n : OptimizationNames) EXPECT_EQ(card.GetOptimization(std::string(n)), 0);
  card.SetOptimization("Fluorescein", 1);
  card.SetOptimization("Fluorescein", 3);
  // Only the new answer is left (the stale "Serrée" does not win by coming first).
  EXPECT_EQ(card.GetOptimization("Fluorescein"), 3);
  EXPECT_FALSE(card.Control("CheckBox15")->isChecked());
  card.SetOptimization("Fluorescein", 0);
  EXPECT_EQ(card.GetOptimization("Fluorescein"), 0);
  card.SetOptimization("CenteringLC", 4);
  // Qt does not let the checked button of an exclusive radio group be unchecked by
  // setChecked(false) alone, so answer 0 needs its own handling. Setting 2 afterwards shows that
  // the group still works once cleared.
  card.SetOptimization("CenteringLC", 0);
  EXPECT_EQ(card.GetOptimization("CenteringLC"), 0);
  card.SetOptimization("CenteringLC", 2);
  EXPECT_EQ(card.GetOptimization("CenteringLC"), 2);
  // A number that matches no answer raises nothing and reads back as 0; an unknown name throws.
  card.SetOptimization("MotionRange", 9);
  EXPECT_EQ(card.GetOptimization("MotionRange"), 0);
  // Names must match exactly: neither a different case nor the shortened "Centering" for
  // "CenteringLC" is accepted.
  EXPECT_THROW(card.GetOptimization("mobility"), EBadDataNameException);
  EXPECT_THROW(card.SetOptimization("Centering", 1), EBadDataNameException);

  // The frames reach the card of their dialogs.
  ScriptedLensFrameDialogs dialogs;
  // The dialogs get the address of the card, which is declared first and so is destroyed after
  // both them and the frame.
  dialogs.Card = &card;
  TestFirstFrame frame;
  frame.SetLensDialogs(&dialogs);
  frame.SetOptimization("Wettability", 2);
  EXPECT_EQ(card.GetOptimization("Wettability"), 2);
  EXPECT_EQ(frame.GetOptimization("Wettability"), 2);
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty eye.
struct ImpressionsFixture : ::testing::Test {
  TEyeData Eye;
  const TFixedEyes Eyes{&Eye};
};

TEST_F(ImpressionsFixture, FreshEyeShowsNothingAndLoadingWritesNothing) {
  TFormWearerImpressions w;
  w.SetEyeSource(&Eyes);
  w.FormShow();
  for (const TWearerImpression& row : WearerImpressions) {
    // The test looks for the key itself, because a missing answer and a stored "no" would both
    // read as false.
    EXPECT_FALSE(Eye.DataIntegerExists(row.Key)) << row.Key;
    if (!row.IsFloat) {
      EXPECT_FALSE(w.CheckBox(row.Control)->isChecked());
    }
  }
  EXPECT_TRUE(w.EditAddVP->IsNull());
  EXPECT_TRUE(w.EditAddVI->IsNull());
  // isHidden reads the widget's own hidden state, whereas isVisible would also be false whenever
  // the parent window is not on screen.
  EXPECT_TRUE(w.LayoutAdditionalVP->isHidden());
  EXPECT_TRUE(w.LayoutAdditionalVL->isHidden());
  EXPECT_TRUE(Eye.DataFloat.find(EyeKey::ComplainsVP_Add) == Eye.DataFloat.end());
}

TEST_F(ImpressionsFixture, EveryChangeGoesStraightToTheEye) {
  TFormWearerImpressions w;
  w.SetEyeSource(&Eyes);
  w.FormShow();
  w.CheckBox("CheckBoxComplainsVP")->setChecked(true);
  EXPECT_TRUE(Eye.GetDataBoolean(EyeKey::ComplainsVP, false));
  // The boolean is stored as an integer. The default -1 differs from both 0 and 1, so a missing
  // key cannot pass for an answer.
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::ComplainsVP, -1), 1);
  EXPECT_FALSE(w.LayoutAdditionalVP->isHidden());
  // All fourteen keys are written.
  for (const TWearerImpression& row : WearerImpressions)
    if (!row.IsFloat) {
      // One tick stores the whole set of check boxes, so from then on an existing key does not
      // prove that its question was touched.
      EXPECT_TRUE(Eye.DataIntegerExists(row.Key)) << row.Key;
    }
  // The comma is read as the decimal separator, and changing the text is enough to store 1.5,
  // without Enter or a change of focus.
  w.EditAddVP->setText(QStringLiteral("1,5"));
  EXPECT_FLOAT_EQ(Eye.GetDataFloat(EyeKey::ComplainsVP_Add, NaNf), 1.5f);
  w.CheckBox("CheckBoxComplainsVL")->setChecked(true);
  w.CheckBox("CheckBoxChinLower")->setChecked(true);
  w.CheckBox("CheckBoxChinNone")->setChecked(true);
  // The chin answers are independent.
  EXPECT_TRUE(Eye.GetDataBoolean(EyeKey::ComplainsVL_ChinLower, false));
  EXPECT_TRUE(Eye.GetDataBoolean(EyeKey::ComplainsVL_ChinNone, false));
  w.CheckBox("CheckBoxComplainsWater")->setChecked(true);
  EXPECT_TRUE(Eye.GetDataBoolean(EyeKey::ComplainsWater, false));
  // Unchecking VP hides the addition but keeps it stored.
  w.CheckBox("CheckBoxComplainsVP")->setChecked(false);
  EXPECT_TRUE(w.LayoutAdditionalVP->isHidden());
  EXPECT_FLOAT_EQ(Eye.GetDataFloat(EyeKey::ComplainsVP_Add, NaNf), 1.5f);
  // Unticking stores 0 and keeps the key; a removed key would give -1.
  EXPECT_EQ(Eye.GetDataInteger(EyeKey::ComplainsVP, -1), 0);

  // Another eye: reloaded from it, the first eye untouched.
  TEyeData other;
  other.SetDataBoolean(EyeKey::ComplainsHalos, true);
  other.SetDataFloat(EyeKey::ComplainsVI_Add, 0.75f);
  other.SetDataBoolean(EyeKey::ComplainsVI, true);
  const TFixedEyes others(&other);
  w.SetEyeSource(&others);
  w.FormShow();
  EXPECT_TRUE(w.CheckBox("CheckBoxComplainsHalos")->isChecked());
  EXPECT_FALSE(w.CheckBox("CheckBoxComplainsWater")->isChecked());
  EXPECT_FLOAT_EQ(w.EditAddVI->Value(), 0.75f);
  EXPECT_FALSE(w.LayoutAdditionalVI->isHidden());
  // Loading the second eye unticks the water box left from the first. That change must write
  // neither to the new eye nor back to the old one.
  EXPECT_FALSE(other.DataIntegerExists(EyeKey::ComplainsWater));
  EXPECT_TRUE(Eye.GetDataBoolean(EyeKey::ComplainsWater, false));
  w.CheckBox("CheckBoxComplainsLoss")->setChecked(true);
  EXPECT_TRUE(other.GetDataBoolean(EyeKey::ComplainsLoss, false));
  EXPECT_FALSE(Eye.GetDataBoolean(EyeKey::ComplainsLoss, false));
}

TEST(OtherInformations, StainingQuestionFollowsTheSegmentAnswerAsWritten) {
  EXPECT_TRUE(CornealStainingVisible(0));
  EXPECT_FALSE(CornealStainingVisible(1));
  EXPECT_FALSE(CornealStainingVisible(2));
  TFormOtherInformations d;
  AddComboItem(d.ComboBoxCornealSegment, "Oui", 1);
  AddComboItem(d.ComboBoxCornealSegment, "Non", 2);
  AddComboItem(d.ComboBoxBioCornealStaining, "Central", 1);
  AddComboItem(d.ComboBoxBioCornealStaining, "Périphérique", 2);
  // An answer is selected beforehand so that the -1 below shows that hiding the question also
  // drops its answer.
  d.ComboBoxBioCornealStaining->setCurrentIndex(1);
  d.FormShow();
  EXPECT_TRUE(d.ComboBoxBioCornealStaining->isHidden());
  EXPECT_TRUE(d.LabelBioCornealStaining->isHidden());
  EXPECT_EQ(d.ComboBoxBioCornealStaining->currentIndex(), -1);
  for (int tag : {1, 2}) {
    SelectComboTag(d.ComboBoxCornealSegment, tag);
    EXPECT_TRUE(d.ComboBoxBioCornealStaining->isHidden()) << tag;
  }
  // An answer tagged 0 would reveal it.
  AddComboItem(d.ComboBoxCornealSegment, "?", 0);
  // The selection goes by tag and not by position: this item is third in the list, at index 2, but
  // carries tag 0.
  SelectComboTag(d.ComboBoxCornealSegment, 0);
  EXPECT_FALSE(d.ComboBoxBioCornealStaining->isHidden());
  EXPECT_FALSE(d.LabelBioCornealStaining->isHidden());
}

TEST(SchematicPictures, EveryNamedPictureIsCompiledIn) {
  for (const char* n :
       {"QualityRedCentralIsland", "QualityBlueCentralIsland", "RedRingComplete", "RedRingBracketed3",
        "RedRingDoubleAndIncomplete2", "DecenteringDegree3", "CenteringLCDecenteredUp", "AlignedPointsTooLow"})
    EXPECT_TRUE(HasSchematicPicture(n)) << n;
  // A name that does not exist must give false, otherwise the checks above would prove nothing.
  EXPECT_FALSE(HasSchematicPicture("NoSuchPicture"));
  const QImage img = SchematicPicture("RedRingComplete", 110, 110).toImage();
  ASSERT_EQ(img.width(), 110);
  // The ring is drawn in red at its radius (44 of 140 units: about 35 px right of the centre).
  const QColor ring = img.pixelColor(55 + 35, 55);
  // The limits leave room for smoothed edges yet exclude a white background, whose blue is 255,
  // and black, whose red is 0.
  EXPECT_GT(ring.red(), 150);
  EXPECT_LT(ring.blue(), 100);
}

}  // namespace
