// The rigid-and-soft first frame and the rigid and soft follow-up frames: addition profiles and their sync,
// the rotation warning, the biomicroscopy names, the catalog's parameters and what each user mode may edit.

#include "LensFramesFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "UnitComboboxHelper.h"
#include "UnitFlexibleN.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"

namespace {

// Checks the addition rules first as plain functions and then through a frame's combo and editor,
// and reads visibility and enabled state from frames that have been given a model. The inherited
// fixture supplies the eye data, the recorded orders and the services that hold the user mode.
// That mode is set before a frame is built, and a frame is shown before visibility is read,
// because Qt reports the children of a hidden window as not visible.
class RigidFlexibleFramesTest : public LensFramesFixture {};

// A combo with nothing selected has index -1, which the tests expect back as tag -1; the rule
// functions report the same state as 0, hence the conversions below.
int SelectedTag(const QComboBox* Combo) { return ComboTagOfIndex(Combo, Combo->currentIndex()); }

TEST_F(RigidFlexibleFramesTest, AdditionProfilesFollowTheAdditionValue) {
  struct Case {
    TModel Model;
    float Add;
    int First;     // tag chosen by the first-lens rule (0: none)
    int FollowUp;  // by the soft follow-up rule
  };
  // The limits carry a small tolerance: 2.2505 still counts as 2.25 and stays in profile 2, while
  // 2.252 moves on to 3. The two rules part at the low end, where 0.5 gives the first lens profile
  // 1 and the follow-up none, and for lmW5M at 1.75, where they give 1 and 2.
  const Case cases[] = {
      {lmW5T, NaNf, 0, 0},     {lmW5T, 0.5F, 1, 0},    {lmW5T, 0.5005F, 1, 0}, {lmW5T, 0.6F, 1, 1},
      {lmW5T, 1.5F, 1, 1},     {lmW5T, 1.75F, 2, 2},   {lmW5T, 2.25F, 2, 2},   {lmW5T, 3.0F, 3, 3},
      {lmW5TT, 2.2505F, 2, 2}, {lmW5TT, 2.252F, 3, 3}, {lmW5M, NaNf, 0, 0},    {lmW5M, 1.75F, 1, 2},
      {lmW5M, 1.7505F, 1, 2},  {lmW5M, 1.76F, 2, 2},   {lmW5M, 3.0F, 2, 2},    {lmLindrelMultifocale, 2.0F, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Model) << " " << c.Add);
    const int items = (c.Model == lmW5T || c.Model == lmW5TT) ? 3 : 2;
    EXPECT_EQ(FirstLensAdditionTag(c.Model, c.Add, items), c.First);
    // The follow-up rule is not told the model, so the item count alone limits it: 3.0 gives
    // profile 3 with three items and 2 with two.
    EXPECT_EQ(FollowUpAdditionTag(c.Add, items), c.FollowUp);
  }
  // A combo of two items never selects profile 3.
  EXPECT_EQ(FollowUpAdditionTag(3.0F, 2), 2);

  // On the frames: the combo shows the profile and the addition editor keeps its value.
  for (const Case& c : cases) {
    // The editor keeps 2 decimals: values finer than that are the rule's own cases.
    if (!std::isnan(c.Add) && std::fabs(c.Add * 100 - std::round(c.Add * 100)) > 1e-3F) continue;
    SCOPED_TRACE(testing::Message() << int(c.Model) << " " << c.Add);
    TFrameRigidFlexibleFirst first;
    TFrameFlexibleN followUp;
    first.SetParametersSettings(c.Model);
    followUp.SetParametersSettings(c.Model);
    first.P.EditAdd->SetValue(c.Add);
    followUp.P.EditAdd->SetValue(c.Add);
    first.show();
    followUp.show();
    first.SyncComboAdd();
    followUp.SyncComboAdd();
    EXPECT_EQ(SelectedTag(first.P.ComboBoxAdd), c.First == 0 ? -1 : c.First);
    EXPECT_EQ(SelectedTag(followUp.P.ComboBoxAdd), c.FollowUp == 0 ? -1 : c.FollowUp);
    // NaN is unequal to itself, so a float comparison would fail for an addition without a value;
    // that case needs its own check that the sync wrote nothing into the editor.
    if (std::isnan(c.Add)) {
      EXPECT_TRUE(std::isnan(first.P.EditAdd->Value()));
    } else {
      EXPECT_FLOAT_EQ(first.P.EditAdd->Value(), c.Add);
    }
  }
}

TEST_F(RigidFlexibleFramesTest, AChosenProfileIsWrittenAndStaysChosen) {
  Measure(lmW5T);
  TFrameRigidFlexibleFirst first;
  TFrameFlexibleN followUp;
  for (TFrameLens* frame : std::initializer_list<TFrameLens*>{&first, &followUp}) {
    frame->SetParametersSettings(lmW5T);
    frame->show();
    int changes = 0;
    frame->SetOnLensValueChange([&](QObject*) { ++changes; });
    TLensParameters& p = frame == &first ? first.P : followUp.P;
    p.ComboBoxAdd->setCurrentIndex(ComboIndexOfTag(p.ComboBoxAdd, 3));
    // The choice travels the other way here, from combo to editor: profile 3 writes 3.0 and
    // profile 1 writes 1.0, values that the rules map back to the same profile.
    EXPECT_FLOAT_EQ(p.EditAdd->Value(), 3.0F);
    EXPECT_EQ(SelectedTag(p.ComboBoxAdd), 3);
    // Choosing a profile alters both the combo and the editor, yet listeners must hear of it once.
    EXPECT_EQ(changes, 1);
    p.ComboBoxAdd->setCurrentIndex(ComboIndexOfTag(p.ComboBoxAdd, 1));
    EXPECT_FLOAT_EQ(p.EditAdd->Value(), 1.0F);
    EXPECT_EQ(SelectedTag(p.ComboBoxAdd), 1);
  }
}

TEST_F(RigidFlexibleFramesTest, TheRotationWarningUsesTheTolerantComparisonInBothFrames) {
  struct Case {
    const char* Typed;
    bool Warned;
  };
  const Case cases[] = {{"20", false}, {"20.0005", false}, {"20.5", true}, {"35", true}};
  TFrameRigidN rigid;
  TFrameFlexibleN soft;
  rigid.SetEyeSource(&Eyes);
  soft.SetEyeSource(&Eyes);
  // The limit is 20 degrees plus a tolerance lying between these two probes: 0.0005 over is
  // accepted, 0.002 over is not.
  EXPECT_FALSE(RotationTooHigh(20.0005F));
  EXPECT_TRUE(RotationTooHigh(20.002F));
  for (TFrameLens* frame : std::initializer_list<TFrameLens*>{&rigid, &soft}) {
    TEditNumeric* rotation = frame == &rigid ? rigid.EditRotation : soft.EditRotation;
    // Whole degrees are typed; the tolerance is checked with the value set as the controller does.
    rotation->SetDecimals(4);
    rotation->SetValueStep(0);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Typed);
      // Emptied for each value so the count belongs to that value alone. Going from 20.5 to 35
      // must warn again, although the earlier value was already too high.
      Orders.Orders.clear();
      Type(rotation, QString::fromLatin1(c.Typed));
      ASSERT_EQ(Orders.Orders.size(), c.Warned ? 1u : 0u);
      if (c.Warned) {
        EXPECT_EQ(Orders.Orders[0].second.ID, 1);
        EXPECT_EQ(Orders.Orders[0].second.Text, RotationTooHighText);
      }
      // The typed value reaches the eye data whether or not it was warned about. The margin of
      // 1e-4 is finer than 0.0005, so 20.0005 stored as 20 would fail.
      EXPECT_NEAR(Eye.GetDataFloat("BioValuesRotation", NaNf), std::stof(c.Typed), 1e-4);
    }
  }
}

TEST_F(RigidFlexibleFramesTest, BiomicroscopyNamesFindTheirCombos) {
  TFrameRigidN rigid;
  TFrameFlexibleN soft;
  // Names each frame has (a case-insensitive combo name covers "PushUp" / ComboBoxPushup).
  for (const char* name : {"Rotation", "VerticalCentering", "HorizontalCentering", "Mobility", "Wettability", "Comfort",
                           "3h9h", "LensGetsBackDown"}) {
    EXPECT_EQ(rigid.GetBioValues(name), -1) << name;
    rigid.SetBioValues(name, 2);
    EXPECT_EQ(rigid.GetBioValues(name), 2) << name;
    // No item carries tag 9, so the combo must drop its earlier choice of 2 and read as
    // unanswered.
    rigid.SetBioValues(name, 9);
    EXPECT_EQ(rigid.GetBioValues(name), -1) << name;
  }
  for (const char* name : {"Rotation", "VerticalCentering", "HorizontalCentering", "Mobility", "Wettability", "Comfort",
                           "Staining", "BioDiameter", "PushUp", "HighView", "Hyperemia"}) {
    soft.SetBioValues(name, 1);
    EXPECT_EQ(soft.GetBioValues(name), 1) << name;
  }
  // Listed names the frame lacks.
  for (const char* name : {"Staining", "BioDiameter", "PushUp", "HighView", "Hyperemia"}) {
    try {
      rigid.GetBioValues(name);
      ADD_FAILURE() << name;
    } catch (const EUnavailableResourceException& e) {
      EXPECT_NE(std::string(e.what()).find("TComboBox"), std::string::npos) << e.what();
    }
  }
  for (const char* name : {"3h9h", "LensGetsBackDown"}) {
    try {
      soft.GetBioValues(name);
      ADD_FAILURE() << name;
    } catch (const EUnavailableResourceException& e) {
      EXPECT_NE(std::string(e.what()).find("TCombobox"), std::string::npos) << e.what();
    }
  }
  // Names outside the list, and case variants of listed names.
  for (const char* name : {"rotation", "Pushup", "Diameter", ""}) {
    // The list of names is matched exactly, although the combo behind a listed name is found
    // without regard to case: "Pushup" is refused where "PushUp" is accepted.
    EXPECT_THROW(rigid.GetBioValues(name), EBadDataNameException) << name;
    EXPECT_THROW(soft.SetBioValues(name, 1), EBadDataNameException) << name;
  }
}

TEST_F(RigidFlexibleFramesTest, TheLensGetsBackDownQuestionOnlyForALensTooHigh) {
  TFrameRigidN rigid;
  rigid.show();
  EXPECT_FALSE(rigid.ComboBoxLensGetsBackDown->isVisible());
  // Tag 1 comes first, so the later tags also prove that the question is hidden again after having
  // been shown.
  for (int tag = 1; tag <= 5; ++tag) {
    rigid.ComboBoxVerticalCentering->setCurrentIndex(ComboIndexOfTag(rigid.ComboBoxVerticalCentering, tag));
    EXPECT_EQ(rigid.ComboBoxLensGetsBackDown->isVisible(), tag == 1) << tag;
    EXPECT_EQ(rigid.LabelLensGetsBackDown->isVisible(), tag == 1) << tag;
  }
}

TEST_F(RigidFlexibleFramesTest, ParametersSettingsShowWhatTheModelAndTheUserModeCallFor) {
  struct Case {
    TModel Model;
    bool Maker;
    bool Chart, Expected, ComboAdd;
  };
  const Case cases[] = {
      {lmJovASXL, false, true, false, false},     {lmJovASXL, true, true, true, false},
      {lmQuorelAS, false, false, false, false},   {lmQuorelAS, true, true, true, false},
      {lmQuorelASTE, false, false, false, false}, {lmW5T, true, false, false, true},
      {lmIku, false, false, false, false},  // a single-vision soft lens: no addition at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Model) << " maker " << c.Maker);
    Services.SetMakerMode(c.Maker);
    TFrameRigidFlexibleFirst frame;
    frame.show();
    frame.SetParametersSettings(c.Model);
    EXPECT_EQ(frame.Chart->isVisible(), c.Chart);
    EXPECT_EQ(frame.ImageFluo()->isVisible(), c.Chart);
    // Without the picture its dark rectangle takes no space, until a message has to be shown on it.
    EXPECT_EQ(frame.RectangleBackgroungFluo->isVisible(), c.Chart);
    EXPECT_EQ(frame.LabelFluoMessage()->isVisible(), c.Chart);
    frame.SetImageFluo(nullptr, "Calcul impossible", leError);
    EXPECT_TRUE(frame.LabelFluoMessage()->isVisible());
    frame.SetImageFluo(nullptr, "", leNormal);
    EXPECT_EQ(frame.RectangleBackgroungFluo->isVisible(), c.Chart);
    EXPECT_EQ(frame.P.LayoutExpectedRefra->isVisible(), c.Expected);
    EXPECT_EQ(frame.P.ComboBoxAdd->isVisible(), c.ComboAdd);
    // The editor is visible only where the combo is not, and then only if its layout is: lmW5T
    // shows the combo alone.
    EXPECT_EQ(frame.P.EditAdd->isVisible(), !c.ComboAdd && frame.P.Layouts[7]->isVisible());
    // The catalog's layouts: r0 shown for every one of these models.
    EXPECT_EQ(frame.P.Layouts[0]->isVisible(), LensCatalog.GetLens(c.Model).lens_visibility_cr0);
  }

  // Follow-ups: the optimisation card for multifocal rigid lenses, the centering questions for the others.
  TFrameRigidN rigid;
  // These frames run in the user mode left by the last case above, which is not the maker's. So
  // the expected refraction seen further down for lmJovASXL needs no maker mode on a follow-up,
  // unlike on the first frame.
  rigid.show();
  rigid.SetParametersSettings(lmQuorelAS);
  EXPECT_TRUE(rigid.ButtonOptimizationCard->isVisible());
  EXPECT_TRUE(rigid.ButtonWearerImpressions->isVisible());
  EXPECT_FALSE(rigid.LayoutLRUOnly->isVisible());
  rigid.SetParametersSettings(lmJovASXL);
  EXPECT_FALSE(rigid.ButtonOptimizationCard->isVisible());
  EXPECT_TRUE(rigid.LayoutLRUOnly->isVisible());
  EXPECT_TRUE(rigid.P.LayoutExpectedRefra->isVisible());
  for (TModel m : {lmJovBitorique, lmQuorelBitorique}) {
    rigid.SetParametersSettings(m);
    EXPECT_FALSE(rigid.P.LayoutExpectedRefra->isVisible()) << int(m);
  }

  TFrameFlexibleN soft;
  soft.show();
  for (TModel m : {lmIku, lmW5T, lmIkuT, lmW5M}) {
    // One frame takes the four models in turn, so each call has to show again or hide again what
    // the previous model left behind.
    soft.SetParametersSettings(m);
    const TLensSubType sub = LensCatalog.GetSubType(m);
    const bool rotation = sub != lstLshSpheric && sub != lstLshMultiSpheric;
    EXPECT_EQ(soft.EditRotation->isVisible(), rotation) << int(m);
    EXPECT_EQ(soft.ComboBoxRotation->isVisible(), rotation) << int(m);
    EXPECT_EQ(soft.LabelRotation->isVisible(), rotation) << int(m);
    EXPECT_FALSE(soft.P.LayoutExpectedRefra->isVisible());
  }
}

TEST_F(RigidFlexibleFramesTest, AParameterFixedByTheCatalogIsEditedByTheMakersStaffOnly) {
  for (bool maker : {false, true}) {
    SCOPED_TRACE(maker);
    Services.SetMakerMode(maker);
    TFrameRigidFlexibleFirst frame;
    frame.SetParametersSettings(lmJovASXL);
    for (TEditNumeric* e : frame.P.Editors()) {
      // Equal inner bounds leave a single permitted value, which is how a parameter fixed by the
      // catalog is recognised.
      const bool fixed = e->LowMinBound() == e->HighMinBound();
      EXPECT_EQ(e->isEnabled(), maker || !fixed) << e->objectName().toStdString();
    }
    // A bound pair made equal by hand on a follow-up frame's editor.
    TFrameRigidN rigid;
    // The copy holds the same editor pointers, so changing bounds through it changes the frame's
    // own widgets.
    TLensParameters p = rigid.P;
    p.EditSphere->SetLowMinBound(0);
    p.EditSphere->SetHighMinBound(0);
    p.EnableEditableOnly(maker);
    EXPECT_EQ(p.EditSphere->isEnabled(), maker);
    EXPECT_TRUE(p.EditDiameter->isEnabled());
  }
}

}  // namespace
