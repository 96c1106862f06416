// The lens frames and their dialogs follow a change of the interface language while they are open: fixed
// captions, combo answers, composed advice and conclusions, and the tear-film chart's caption.

#include "FrameTestHelpers.h"

#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitFormOtherInformations.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitMessageManager.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRigidN.h"
#include "UnitTranslations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Opens lens frames and dialogs once, then changes the interface language under them and reads
// their texts again. The fixture registers the English file beside the French that the tests start
// in, and supplies one follow-up eye for the widgets to read. One test walks a table of widget
// texts through French, English and French; the other follows the chart's title through a language
// change, a click and the withdrawal of the picture. The language is shared by the whole process,
// so each test has to end in French.
class FrameLanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
    // A failed assertion here skips the test body, while TearDown still runs.
    ASSERT_TRUE(RegisterEnglishLanguageFile());
    LensCatalog.Load();
    // Position 1 is a follow-up; the old_ keys hold the worn lens's values.
    Eye.Position = 1;
    Eye.SetDataFloat(EyeKey::old_diameter, 10.8F);
  }
  // Runs after the test's own widgets are destroyed, and also when an assertion ended the body
  // early.
  void TearDown() override { SetInterfaceLanguage(LanguageFrench); }
  TEyeData Eye;
  // Holds a pointer to Eye, so Eye is declared first and outlives it.
  const TFixedEyes Eyes{&Eye};
};

TEST_F(FrameLanguagesTest, OpenFramesAndDialogsSpeakTheLanguageChosen) {
  TFrameOrthokFirst first;
  TFrameOrthokN followUp;
  TFrameRigidN rigid;
  TFormAnalyseTopography wizard;
  TFormOtherInformations other;
  // Comes before an answer is selected by its tag and before the item texts are read below.
  TFrameOrthokN::FillDialogCombos(wizard.ComboBoxATBlueRingDecentered, wizard.ComboBoxKPSControl,
                                  other.ComboBoxBioMobility, other.ComboBoxCornealSegment,
                                  other.ComboBoxBioCornealStaining);
  for (TFrameLens* f : std::initializer_list<TFrameLens*>{&first, &followUp, &rigid}) f->SetEyeSource(&Eyes);
  wizard.SetEyeSource(&Eyes);
  for (QWidget* w : std::initializer_list<QWidget*>{&first, &followUp, &rigid, &wizard, &other}) w->show();
  // The computation's advice reaches the follow-up frame; the wizard concludes on a decentred treatment.
  SendWarningOrder(nullptr, 1, "AdviceFluoResult");
  // The answers are given after FormShow, so nothing it prepares can overwrite them.
  wizard.FormShow();
  wizard.RadioButtonCenteredNo->setChecked(true);
  // Selects by tag, not by index. With the treatment marked as not centred, tag 2 gives the
  // conclusion "Décentrement Inférieur" expected below.
  SelectComboTag(wizard.ComboBoxATBlueRingDecentered, 2);

  // The returned reader outlives this call, so it copies its arguments. It looks the label up at
  // each reading, and Name must be the object name of an existing QLabel, since the result is
  // dereferenced.
  const auto label = [](QWidget* Parent, const char* Name) {
    return [=] { return Parent->findChild<QLabel*>(QString::fromLatin1(Name))->text(); };
  };
  // Shown is a function, not a stored text: each pass must read what the widget displays at that
  // moment.
  const struct {
    const char* What;
    std::function<QString()> Shown;
    const char* French;
    const char* English;
  } cases[] = {
      {"first: round check box", [&] { return first.CheckBoxRoundResults->text(); }, "Arrondi", "Rounded"},
      {"first: adjust button", [&] { return first.ButtonAdjustCalc->text(); }, "Ajuster le calcul",
       "Adjust the calculation"},
      {"first: suggestion", label(&first, "LabelSuggestionFleche"), "Diff flêches", "Sag diff."},
      {"first: toric geometry", [&] { return first.RadioButtonGeometryToric->text(); }, "Torique", "Toric"},
      {"follow-up: acuity", label(&followUp, "LabelVisualAcuity"), "Acuité visuelle", "Visual acuity"},
      {"follow-up: control hour", [&] { return followUp.RadioButtonControlAfternoon->text(); }, "Après-midi",
       "Afternoon"},
      {"follow-up: advice", [&] { return followUp.LabelResultAdvice->text(); },
       "La lentille proposée est calculée d'après l'image fluo.",
       "The proposed lens is computed from the fluorescein pattern."},
      {"follow-up: region", label(&followUp, "LabelFluoAnalysisRegion"), "Zone centrale", "Central zone"},
      {"rigid: question", [&] { return rigid.LabelLensGetsBackDown->text(); },
       "La lentille redescend-elle lorsque la paupière supérieure est soulevée ?",
       "Does the lens come back down when the upper eyelid is lifted?"},
      {"rigid: mobility answer", [&] { return rigid.ComboBoxMobility->itemText(2); }, "Insuffisante", "Insufficient"},
      {"wizard: title", [&] { return wizard.windowTitle(); }, "Analyse topographie", "Topography analysis"},
      {"wizard: tab", [&] { return wizard.TabControlSteps->tabText(3); }, "3- Anneau rouge", "3- Red ring"},
      {"wizard: fluo control answer", [&] { return wizard.ComboBoxKPSControl->itemText(0); },
       "Lentille très serrée en central", "Lens very tight centrally"},
      {"wizard: conclusion", [&] { return wizard.LabelResultCentering->text(); }, "Décentrement Inférieur",
       "Decentration Inferior"},
      {"other information: title", [&] { return other.windowTitle(); }, "Informations complémentaires",
       "Other information"},
      {"other information: mobility answer", [&] { return other.ComboBoxBioMobility->itemText(2); }, "Insuffisante",
       "Insufficient"},
  };
  // Confirms the French start, so that the English pass proves a change. EXPECT lets the remaining
  // rows run after a mismatch, and What names the row.
  for (const auto& c : cases) EXPECT_EQ(c.Shown().toStdString(), c.French) << c.What;
  // Nothing is reopened or answered again between the passes, so the advice and the conclusion
  // must be recomposed by the change itself.
  SetInterfaceLanguage(LanguageEnglish);
  for (const auto& c : cases) EXPECT_EQ(c.Shown().toStdString(), c.English) << c.What;
  // The answers keep their tags and the selection stays.
  EXPECT_EQ(ComboTagOfIndex(wizard.ComboBoxATBlueRingDecentered, wizard.ComboBoxATBlueRingDecentered->currentIndex()),
            2);
  // The way back shows that texts can also leave English, for instance "Insufficient" becoming
  // "Insuffisante" again.
  SetInterfaceLanguage(LanguageFrench);
  for (const auto& c : cases) EXPECT_EQ(c.Shown().toStdString(), c.French) << c.What;
}

TEST_F(FrameLanguagesTest, TheChartCaptionNamesTheMeridianInTheLanguageChosen) {
  TestFirstFrame frame;
  frame.resize(700, 500);
  frame.show();
  frame.SetImageFluo(std::make_shared<const TRgbaImage>(496, 496, 0xFF102030), "", leNormal);
  // 31 is the number of points per meridian and the last 0 the keratometry axis.
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 31, 0);
  QChart* chart = frame.Fluo.Chart->chart();
  EXPECT_EQ(chart->title(), QString::fromUtf8("Méridien 0°"));
  SetInterfaceLanguage(LanguageEnglish);
  EXPECT_EQ(chart->title(), QString::fromUtf8("Meridian 0°"));
  // A click straight above the centre of the picture chooses the meridian at 90°, captioned in English.
  TFluoPicture* picture = frame.ImageFluo();
  // For a picture of 300 by 300 this is (150, 37): on the vertical through the centre and 113
  // pixels above it, hence 90°.
  const QPoint top(picture->width() / 2, picture->height() / 8);
  // Without an exposed window the click would prove nothing, so the test stops here.
  ASSERT_TRUE(PointAt(picture, top));
  QTest::mouseClick(picture, Qt::LeftButton, {}, top);
  EXPECT_EQ(chart->title(), QString::fromUtf8("Meridian 90°"));
  // The axes are titled by their units, the same in both languages.
  EXPECT_EQ(chart->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("mm"));
  EXPECT_EQ(chart->axes(Qt::Vertical).first()->titleText(), QString::fromUtf8("µm"));
  // The chosen meridian must survive the change: a title rebuilt from the initial state would read
  // 0°.
  SetInterfaceLanguage(LanguageFrench);
  EXPECT_EQ(chart->title(), QString::fromUtf8("Méridien 90°"));
  // The picture withdrawn: its caption goes with it, and a language change gives none back.
  frame.SetImageFluo(nullptr, "", leNormal);
  EXPECT_TRUE(chart->title().isEmpty()) << chart->title().toStdString();
  // A title recomposed from the remembered meridian alone would reappear here as "Meridian 90°".
  SetInterfaceLanguage(LanguageEnglish);
  EXPECT_TRUE(chart->title().isEmpty()) << chart->title().toStdString();
  SetInterfaceLanguage(LanguageFrench);
}

}  // namespace
