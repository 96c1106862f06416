// The topography analysis wizard: the 16 answers by name, the start tab, the visibility rules and the
// conclusions.
#include "FrameTestHelpers.h"

#include "UnitComboboxHelper.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitOrthokNDiameter.h"
#include "UnitSchematicPicture.h"
#include "UnitTabControlHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Drives the topography wizard on its own, with no record around it: the fixture hands it one
// worn-lens eye, and the tests set answers by question name or operate its widgets. What they
// check is read back as answers, as visibility on the tab pages and as the texts of the conclusion
// labels. FormShow is the turning point: it reads the eye, picks the start tab and fills the
// conclusions, so a test that changes the eye calls it again. An answer of -1 stands for "not
// answered" throughout.
struct WizardFixture : ::testing::Test {
  TEyeData Eye;
  TFormAnalyseTopography Wizard;
  WizardFixture() {
    // The worn lens set here is what later expectations rest on: geometry 1 gives the "Spheric"
    // conclusion, and the diameter 10.8 is the base of the computed new diameter.
    Eye.Position = 1;
    Eye.SetDataInteger(EyeKey::old_Geometry, 1);
    Eye.SetDataFloat(EyeKey::old_diameter, 10.8f);
    Wizard.SetEyeSource(&Eyes);
  }
  // Declared after Wizard, yet ready when the constructor body passes its address, because members
  // are built before that body runs.
  const TFixedEyes Eyes{&Eye};
  // Asks whether w would be visible if its tab page were. Most tests never show the wizard, and w
  // may lie on a tab that is not current, so isVisible() would be false there whatever the rules
  // decided.
  bool Shown(QWidget* w) const {
    return w->isVisibleTo(Wizard.TabControlSteps->widget(Wizard.TabControlSteps->indexOf(Page(w))));
  }
  // Climbs the parents until it meets a widget that is itself a tab page. The result is null when
  // w lies on no tab.
  QWidget* Page(QWidget* w) const {
    while (w && Wizard.TabControlSteps->indexOf(w) < 0) w = w->parentWidget();
    return w;
  }
  // Walks the wizard's own question list, not the map, so answers go in by question order and not
  // in the alphabetical order of the map. That matters because one answer can clear another. A
  // name missing from the list is skipped without an error.
  void Answer(const std::map<std::string, int>& Answers) {
    for (std::string_view q : TopographyQuestions) {
      const auto it = Answers.find(std::string(q));
      if (it != Answers.end()) Wizard.SetAnswer(it->first, it->second);
    }
  }
};

TEST_F(WizardFixture, EveryQuestionReadsBackWhatWasSet) {
  const std::map<std::string, std::vector<int>> legal = {{"Geometry", {0, 1}},
                                                         {"Diameter", {0, 1, 2}},
                                                         {"DiameterTooLarge", {2, 3, 4, 5, 6}},
                                                         {"DiameterMore", {2, 6}},
                                                         {"BRCentered", {0, 1}},
                                                         {"BRDecentered", {1, 2, 3, 4}},
                                                         {"BRDegree", {1, 2, 3}},
                                                         {"Quality", {1, 2, 3, 4, 5, 6, 7}},
                                                         {"KPS", {0, 1}},
                                                         {"KPSControl", {1, 2, 3}},
                                                         {"RRCase", {0, 1, 2, 3, 4, 42, 43, 5, 52, 53, 6, 7, 8, 9}},
                                                         {"RROblique", {0, 1}},
                                                         {"RRSingleOrDouble", {0, 1}}};
  // The round trip needs the visibility rules at rest, as they are before FormShow. With them
  // running, setting one question may change another: in CentringRules a new direction resets the
  // degree.
  ASSERT_FALSE(Wizard.UpdateVisibilityActive());
  for (const auto& [q, values] : legal) {
    for (int v : values) {
      Wizard.SetAnswer(q, v);
      EXPECT_EQ(Wizard.GetAnswer(q), v) << q;
    }
    // Clearing is tested after the last legal value, so -1 has to replace a real answer.
    Wizard.SetAnswer(q, -1);
    EXPECT_EQ(Wizard.GetAnswer(q), -1) << q;
  }
  // These two names are accepted without an exception but keep nothing: 3 goes in and -1 comes
  // out.
  for (const char* q : {"BRPosition", "RRTouching"}) {
    Wizard.SetAnswer(q, 3);
    EXPECT_EQ(Wizard.GetAnswer(q), -1);
  }
  // "Complete" is derived from the other answers. Setting it to 1 has no effect, and it reads 0
  // here because the loop above left the questions cleared.
  Wizard.SetAnswer("Complete", 1);
  EXPECT_EQ(Wizard.GetAnswer("Complete"), 0);
  // Names must match exactly, including case, and carry no prefix: "TopographyAnalysisQuality" is
  // the eye's key, while the wizard's name for it is "Quality".
  for (const char* bad : {"geometry", "Centered", "", "TopographyAnalysisQuality"}) {
    EXPECT_THROW(Wizard.GetAnswer(bad), EBadDataNameException) << bad;
    EXPECT_THROW(Wizard.SetAnswer(bad, 1), EBadDataNameException) << bad;
  }
  // Every question of the list is known.
  for (std::string_view q : TopographyQuestions) EXPECT_NO_THROW(Wizard.GetAnswer(std::string(q)));
}

TEST_F(WizardFixture, StartTabIsTheLastFilledOne) {
  Wizard.FormShow();
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 0);
  EXPECT_FALSE(Wizard.ButtonPrevious->isEnabled());
  EXPECT_FALSE(Wizard.ButtonSave->isEnabled());
  // With the tab bar hidden, the user moves between steps by the buttons alone, so their enabled
  // state decides where one can go.
  EXPECT_FALSE(Wizard.TabControlSteps->tabBar()->isVisibleTo(&Wizard));

  // Tabs 1 and 2 answered, tab 3 not.
  Answer({{"Diameter", 1}, {"BRCentered", 0}, {"Quality", 4}});
  Wizard.FormShow();
  // Indexes count from 0. Tabs 0, 1 and 2 (diameter, centring, quality) are filled and tab 3 (red
  // ring) is not, so the wizard opens on 2, the last filled tab before the gap.
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 2);
  EXPECT_TRUE(Wizard.ButtonPrevious->isEnabled());
  EXPECT_TRUE(Wizard.ButtonNext->isEnabled());
  EXPECT_EQ(Wizard.GetAnswer("Complete"), 0);

  // Everything answered: the conclusion, where only saving is left.
  Answer({{"RRCase", 0}});
  // Ring code 0 asks no follow-up question, so this single answer fills tab 3 and completes the
  // analysis.
  Wizard.FormShow();
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 4);
  EXPECT_TRUE(Wizard.ButtonSave->isEnabled());
  EXPECT_FALSE(Wizard.ButtonNext->isEnabled());
  EXPECT_EQ(Wizard.GetAnswer("Complete"), 1);

  // The centring not answered: tab 1 stops the walk, although later tabs are filled.
  Wizard.SetAnswer("BRCentered", -1);
  Wizard.FormShow();
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 0);
}

TEST_F(WizardFixture, NextNeedsAFilledTab) {
  // Collects the messages in place of a message box, which would wait for a user.
  struct Capture : IDialogs {
    std::vector<std::string> Texts;
    void ShowMessage(const std::string& Text, TMsgDlgType) override { Texts.push_back(Text); }
    bool AskYesNo(const std::string&) override { return false; }
  };
  auto capture = std::make_shared<Capture>();
  // SetDialogs hands back the dialogs it replaces; they are put back at the end so that later
  // tests do not write into this capture.
  auto previous = SetDialogs(capture);
  Wizard.FormShow();
  // The handler is called directly, so the refusal is tested whatever the button's enabled state.
  Wizard.ButtonNextClick();
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 0);
  ASSERT_EQ(capture->Texts.size(), 1u);
  EXPECT_EQ(capture->Texts[0], "Veuillez d'abord renseigner toutes les données disponibles");
  // "Too large" with no step chosen is not filled yet.
  Wizard.SetAnswer("Diameter", 0);
  EXPECT_FALSE(Wizard.ButtonNext->isEnabled());
  Wizard.SetAnswer("DiameterTooLarge", 3);
  EXPECT_TRUE(Wizard.ButtonNext->isEnabled());
  Wizard.ButtonNextClick();
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 1);
  Wizard.ButtonPreviousClick();
  EXPECT_EQ(Wizard.TabControlSteps->currentIndex(), 0);
  // Still the one message from the refused step: moving on from a filled tab and going back say
  // nothing.
  EXPECT_EQ(capture->Texts.size(), 1u);
  SetDialogs(previous);
}

TEST_F(WizardFixture, CentringRules) {
  Wizard.FormShow();
  // Not centred, no direction: no degree to choose.
  Wizard.RadioButtonCenteredNo->setChecked(true);
  // The BRCentered codes run against intuition: 0 is centred and 1 is not centred. The direction
  // combo belongs to 1.
  EXPECT_TRUE(Shown(Wizard.ComboBoxATBlueRingDecentered));
  for (QRadioButton* r : Wizard.RadioButtonDecenteringDegree) EXPECT_FALSE(Shown(r));
  EXPECT_EQ(Wizard.GetAnswer("BRDegree"), -1);
  // A direction: the three degrees.
  SelectComboTag(Wizard.ComboBoxATBlueRingDecentered, 2);
  for (QRadioButton* r : Wizard.RadioButtonDecenteringDegree) EXPECT_TRUE(Shown(r));
  // The radio array counts from 0 and the degrees from 1, so element 1 is degree 2.
  Wizard.RadioButtonDecenteringDegree[1]->setChecked(true);
  EXPECT_EQ(Wizard.GetAnswer("BRDegree"), 2);
  EXPECT_EQ(Wizard.LabelResultCentering->text().toStdString(), TranslateConstant("Decentering") + " " + "Inférieur");
  EXPECT_EQ(Wizard.LabelResultAdvice->text().toStdString(), TranslateConstant("TopographyAnalysisAdviceDiameter"));
  // Another direction clears the degree.
  SelectComboTag(Wizard.ComboBoxATBlueRingDecentered, 4);
  // The degree was chosen for the old direction, so it has to be asked again.
  EXPECT_EQ(Wizard.GetAnswer("BRDegree"), -1);
  // Centred: degree 3, nothing shown, the direction gone.
  Wizard.RadioButtonCenteredYes->setChecked(true);
  // Degree 3 is the smallest decentring, as the picture test below measures, and the wizard fills
  // it in by itself for a centred zone.
  EXPECT_EQ(Wizard.GetAnswer("BRDegree"), 3);
  for (QRadioButton* r : Wizard.RadioButtonDecenteringDegree) EXPECT_FALSE(Shown(r));
  EXPECT_FALSE(Shown(Wizard.ComboBoxATBlueRingDecentered));
  EXPECT_EQ(Wizard.GetAnswer("BRDecentered"), -1);
  EXPECT_EQ(Wizard.LabelResultCentering->text().toStdString(), TranslateConstant("DecenteringNone"));
  EXPECT_TRUE(Wizard.LabelResultAdvice->text().isEmpty());
  // The tab counts as filled although the user chose neither direction nor degree.
  EXPECT_TRUE(TTabControlHelper::TabFilled(Wizard.TabControlSteps, 1));
}

// Where the blue treatment zone of a degree picture lies from the picture's centre, and whether the red ring
// touches the picture's edge.
struct TDegreeDrawing {
  // In pixels, positive to the right and downwards, since image rows count from the top.
  double Dx = 0, Dy = 0;
  bool RingOnEdge = false;
};
// Measures the picture as drawn: the mean position of its blue pixels less the picture's centre.
// In a picture 100 pixels wide, a mean x of 56 gives Dx = 6.
TDegreeDrawing DegreeDrawing(const QWidget* Wizard, int Degree) {
  const auto* label = Wizard->findChild<QLabel*>(QStringLiteral("ImageDecenteringDegree") + QString::number(Degree));
  const QImage image = label->pixmap().toImage();
  TDegreeDrawing d;
  double sx = 0, sy = 0, count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The limit on red keeps white and other pale pixels out, whose blue is high as well.
      if (c.blue() > 180 && c.red() < 90) sx += x, sy += y, ++count;
      // The edge is a frame two pixels wide: for a width of 100, the columns 0, 1, 98 and 99.
      const bool edge = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
      if (edge && c.red() > 180 && c.green() < 80) d.RingOnEdge = true;
    }
  // Without a blue pixel the division is skipped and both offsets stay 0. The caller's test then
  // fails, since each of its directions expects an offset on at least one axis.
  if (count > 0) d.Dx = sx / count - image.width() / 2.0, d.Dy = sy / count - image.height() / 2.0;
  return d;
}

TEST_F(WizardFixture, TheDegreePicturesFollowTheChosenDirectionInsideTheirFrame) {
  Wizard.FormShow();
  Wizard.RadioButtonCenteredNo->setChecked(true);
  struct Case {
    int Direction;
    int SignX, SignY;  // where the treatment zone lies
  };
  // Direction 1 puts the zone to the right, 2 below, 3 above, and 4 to the right and below.
  for (const Case c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 0, -1}, Case{4, 1, 1}}) {
    SCOPED_TRACE(c.Direction);
    SelectComboTag(Wizard.ComboBoxATBlueRingDecentered, c.Direction);
    // Larger than any distance in a picture, so the first degree passes the comparison; it starts
    // afresh for each direction.
    double previous = 1e9;
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(degree);
      const TDegreeDrawing d = DegreeDrawing(&Wizard, degree);
      EXPECT_FALSE(d.RingOnEdge);
      // Offsets of up to 2 pixels count as centred, which absorbs rounding in the drawing: 1.5
      // gives 0 and -3 gives -1. Even the mildest degree must therefore move the zone by more than
      // 2 pixels.
      const auto sign = [](double v) { return v > 2 ? 1 : v < -2 ? -1 : 0; };
      EXPECT_EQ(sign(d.Dx), c.SignX) << d.Dx;
      EXPECT_EQ(sign(d.Dy), c.SignY) << d.Dy;
      // The first degree is the widest decentring.
      const double distance = std::hypot(d.Dx, d.Dy);
      EXPECT_LT(distance, previous);
      previous = distance;
    }
  }
}

TEST_F(WizardFixture, QualityKpsAndSupportMessage) {
  Wizard.FormShow();
  // Element i stands for quality i + 1, so qualities 3 and 5 are not offered, although SetAnswer
  // still takes them.
  EXPECT_TRUE(Wizard.LayoutQuality[2]->isHidden());
  EXPECT_TRUE(Wizard.LayoutQuality[4]->isHidden());
  EXPECT_FALSE(Shown(Wizard.RadioButtonKPSYes));
  // A click on a quality's picture area has to select the radio that belongs to it.
  Wizard.LayoutClickToRadioButton(Wizard.LayoutQuality[0]);
  EXPECT_EQ(Wizard.GetAnswer("Quality"), 1);
  EXPECT_TRUE(Shown(Wizard.RadioButtonKPSNo));
  EXPECT_FALSE(Shown(Wizard.ComboBoxKPSControl));
  Wizard.RadioButtonKPSNo->setChecked(true);
  EXPECT_TRUE(Shown(Wizard.LabelKPSWarning));
  EXPECT_TRUE(Shown(Wizard.ComboBoxKPSControl));
  EXPECT_FALSE(Shown(Wizard.LabelSAPBlock));
  // Only control answer 1 calls for the message; answer 2 below takes it away again.
  SelectComboTag(Wizard.ComboBoxKPSControl, 1);
  EXPECT_TRUE(Shown(Wizard.LabelSAPBlock));
  EXPECT_EQ(Wizard.LabelSAPBlock->text().toStdString(), TranslateConstant("LensCallSAPBlock"));
  SelectComboTag(Wizard.ComboBoxKPSControl, 2);
  EXPECT_FALSE(Shown(Wizard.LabelSAPBlock));
  Wizard.RadioButtonKPSYes->setChecked(true);
  EXPECT_FALSE(Shown(Wizard.ComboBoxKPSControl));
  // Another quality hides the KPS question.
  Wizard.SetAnswer("Quality", 4);
  EXPECT_FALSE(Shown(Wizard.RadioButtonKPSYes));
}

TEST_F(WizardFixture, RedRingFollowUpQuestions) {
  Wizard.FormShow();
  std::vector<int> offered;
  // The two arrays run in parallel: layout i shows the ring code at index i.
  for (std::size_t i = 0; i < RedRingCodes.size(); ++i)
    if (!Wizard.LayoutRedRing[i]->isHidden()) offered.push_back(RedRingCodes[i]);
  // Codes 1, 2, 3, 6, 8 and 9 are not offered for a new answer, yet they can be set and still have
  // a conclusion.
  EXPECT_EQ(offered, (std::vector<int>{0, 4, 42, 43, 5, 52, 53, 7}));
  struct Row {
    int Code;
    bool MorePronounced, SingleOrDouble;
  };
  for (const Row& r : {Row{0, false, false}, Row{4, false, true}, Row{42, false, true}, Row{43, true, true},
                       Row{5, false, false}, Row{53, true, false}, Row{7, false, false}}) {
    // The rows follow one another on the same wizard, so each code must also hide the questions
    // the previous one had opened.
    Wizard.SetAnswer("RRCase", r.Code);
    EXPECT_EQ(Shown(Wizard.LayoutRRMorePronounced), r.MorePronounced) << r.Code;
    EXPECT_EQ(Shown(Wizard.LayoutRRSingleOrDouble), r.SingleOrDouble) << r.Code;
  }
  Wizard.SetAnswer("RRCase", 42);
  // The picture of a double ring waits for the answer "double"; code 42 alone does not bring it
  // up.
  EXPECT_FALSE(Shown(Wizard.ImageDoubleAndIncomplete1));
  Wizard.RadioButtonRRDouble->setChecked(true);
  EXPECT_TRUE(Shown(Wizard.ImageDoubleAndIncomplete1));
  EXPECT_EQ(Wizard.GetAnswer("RRSingleOrDouble"), 1);
  // 43 asks both questions: the tab is filled only when both are answered.
  Wizard.SetAnswer("RRCase", 43);
  // Removes the answer left from code 42, which would otherwise already fill one of the two
  // questions.
  Wizard.SetAnswer("RRSingleOrDouble", -1);
  EXPECT_FALSE(TTabControlHelper::TabFilled(Wizard.TabControlSteps, 3));
  // 0 is a real answer here (single); only -1 counts as missing.
  Wizard.SetAnswer("RRSingleOrDouble", 0);
  Wizard.SetAnswer("RROblique", 1);
  EXPECT_TRUE(TTabControlHelper::TabFilled(Wizard.TabControlSteps, 3));
}

TEST_F(WizardFixture, ConclusionMapping) {
  // Codes 1 to 3 share one conclusion, as do 5 to 7. A code outside 1 to 7 gives an empty key.
  const std::map<int, std::string> quality = {{-1, ""},
                                              {1, "TreatmentZoneQualityCentral"},
                                              {2, "TreatmentZoneQualityCentral"},
                                              {3, "TreatmentZoneQualityCentral"},
                                              {4, "TreatmentZoneQualityBullsEyes"},
                                              {5, "TreatmentZoneQualitySmall"},
                                              {6, "TreatmentZoneQualitySmall"},
                                              {7, "TreatmentZoneQualitySmall"},
                                              {8, ""}};
  for (const auto& [code, key] : quality) EXPECT_EQ(QualityConclusionKey(code), key) << code;
  // Two-digit codes conclude like their first digit: 42 and 43 like 4, 52 and 53 like 5.
  const std::map<int, std::string> ring = {{0, "Complete"},
                                           {1, "AlmostComplete"},
                                           {2, "AlmostComplete"},
                                           {3, "Incomplete"},
                                           {4, "Incomplete"},
                                           {42, "Incomplete"},
                                           {43, "Incomplete"},
                                           {5, "Bracketed"},
                                           {52, "Bracketed"},
                                           {53, "Bracketed"},
                                           {6, "Double"},
                                           {7, "Double"},
                                           {8, "DoubleAndIncomplete"},
                                           {9, "DoubleAndIncomplete"},
                                           {-1, ""},
                                           {10, ""}};
  for (const auto& [code, key] : ring) EXPECT_EQ(RedRingConclusionKey(code), key) << code;

  Wizard.FormShow();
  // No answer was set for this one: FormShow took it from the worn lens in the eye.
  EXPECT_EQ(Wizard.LabelResultGeometry->text().toStdString(), TranslateConstant("Spheric"));
  Wizard.SetAnswer("Quality", 6);
  Wizard.SetAnswer("RRCase", 52);
  EXPECT_EQ(Wizard.LabelResultQuality->text().toStdString(), TranslateConstant("TreatmentZoneQualitySmall"));
  EXPECT_EQ(Wizard.LabelResultRedRing->text().toStdString(), TranslateConstant("Bracketed"));
  // An empty answer empties its conclusion, also one left from an earlier opening.
  Wizard.SetAnswer("RRCase", -1);
  Wizard.FormShow();
  EXPECT_TRUE(Wizard.LabelResultRedRing->text().isEmpty());
  Wizard.SetAnswer("Quality", -1);
  EXPECT_TRUE(Wizard.LabelResultQuality->text().isEmpty());
  // The new diameter: 10.8 less 0.4.
  Wizard.SetAnswer("Diameter", 0);
  Wizard.SetAnswer("DiameterTooLarge", 3);
  EXPECT_EQ(Wizard.LabelResultDiameter->text(), MmValueToString(10.4f));
  // The worn lens was toric: the wizard's geometry answer is 1.
  Eye.SetDataInteger(EyeKey::old_Geometry, 0);
  // The eye's and the wizard's geometry codes are opposite: 0 in the eye is toric, which the
  // wizard holds as 1. The eye was changed behind the wizard's back, so it has to be read again.
  Wizard.FormShow();
  EXPECT_EQ(Wizard.GetAnswer("Geometry"), 1);
  EXPECT_EQ(Wizard.LabelResultGeometry->text().toStdString(), TranslateConstant("Toric"));
}

TEST_F(WizardFixture, DecenteringDirectionComesFromTheEye) {
  Eye.SetDataInteger(EyeKey::TopographyAnalysisBRDecentered, 3);
  // The direction only counts for a zone that is not centred, so this answer must be in place
  // before FormShow reads the stored direction.
  Wizard.SetAnswer("BRCentered", 1);
  Wizard.FormShow();
  EXPECT_EQ(Wizard.GetAnswer("BRDecentered"), 3);
  EXPECT_TRUE(Shown(Wizard.ComboBoxATBlueRingDecentered));
  EXPECT_EQ(Wizard.ComboBoxATBlueRingDecentered->count(), 4);
}

}  // namespace

// Each degree radio stands under the picture of its degree, and a click on a picture chooses that degree.
TEST_F(WizardFixture, TheDegreeRadiosStandUnderTheirPictures) {
  Wizard.FormShow();
  // Positions and mouse clicks need a wizard that is really shown and laid out, unlike in the
  // tests above.
  Wizard.show();
  Wizard.SwitchToTab(1);
  QTest::mouseClick(Wizard.RadioButtonCenteredNo, Qt::LeftButton);
  // The degree radios and pictures stay hidden until a direction is chosen.
  SelectComboTag(Wizard.ComboBoxATBlueRingDecentered, 2);
  // Lets the pending layout work finish, so the rectangles measured below are the final ones.
  QApplication::processEvents();
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    auto* picture = Wizard.findChild<QWidget*>(QStringLiteral("LayoutDecenteringDegree") + QString::number(n));
    ASSERT_NE(picture, nullptr);
    QRadioButton* radio = Wizard.RadioButtonDecenteringDegree[std::size_t(n - 1)];
    ASSERT_TRUE(radio->isVisible() && picture->isVisible());
    // Both rectangles are taken in the wizard's coordinates, as positions relative to different
    // parents could not be compared.
    const QRect pictureAt(picture->mapTo(&Wizard, QPoint(0, 0)), picture->size());
    const QRect radioAt(radio->mapTo(&Wizard, QPoint(0, 0)), radio->size());
    EXPECT_GE(radioAt.top(), pictureAt.bottom());
    // The gap must be smaller than one radio's height: with the picture ending at 200 and a radio
    // 20 high, a top from 200 to 219 passes.
    EXPECT_LT(radioAt.top() - pictureAt.bottom(), radio->height());
    EXPECT_GE(radioAt.left(), pictureAt.left());
    EXPECT_LE(radioAt.right(), pictureAt.right());
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(Wizard.GetAnswer("BRDegree"), n);
  }
}
