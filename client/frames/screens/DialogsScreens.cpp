// The fitting adjustment dialogs, every page of the topography analysis wizard, the optimisation card, the
// wearer impressions and the other-information dialog, each in a typical state.
#include "UnitScreens.h"

#include "EditNumerique.h"
#include "FakeClientServices.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFormAdjustCalc.h"
#include "UnitFormAnalyseFluo.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitFormOptionalParameters.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameLens.h"
#include "UnitLens.h"
#include "UnitOrthokN.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

namespace {

// The eye the dialogs open on lives as long as the screens program.
TEyeData& ScreenEye() {
  static TEyeData eye;
  return eye;
}
// Built during static initialisation. Calling ScreenEye() constructs the eye at that moment, so
// the pointer is valid whatever the order of the statics, and the eye outlives this object.
const TFixedEyes ScreenEyes(&ScreenEye());
// No record open: the dialogs hand no picture over.
FakeClientServices& Services() {
  // The lambda sets the object up before anyone can get it, once per process. Later changes, such
  // as another Mode, stay until they are overwritten.
  static FakeClientServices s = [] {
    FakeClientServices s;
    s.RecordOpen = false;
    return s;
  }();
  return s;
}

// Resets the one eye that the screens share and returns it for further values. Call it before
// creating a dialog that reads the eye, or the data of the screen drawn before would show.
TEyeData& PrepareEye(TModel Model, int Position) {
  // The catalog is loaded on first need and kept for the screens that follow.
  if (LensCatalog.Count() == 0) LensCatalog.Load();
  // The maker's mode unless the screen names another; a dialog asks for it again when it is drawn.
  Services().Mode = TAdvisorType::atOstrevane;
  // Installed only when no services are set, so repeated calls leave the present ones in place.
  if (!HasClientServices()) SetClientServices(&Services());
  TEyeData& eye = ScreenEye();
  // Clearing comes before the position and the values, which it could otherwise wipe.
  eye.ClearDatas();
  eye.Position = Position;
  eye.SetDataInteger(EyeKey::model_id, int(Model));
  // Corneal radii in millimetres, the flat meridian having the longer one. With the usual 337.5 /
  // r they give about 42.99 and 44.29 dioptres, so the sample eye has roughly 1.3 dioptres of
  // corneal astigmatism.
  eye.SetDataFloat(EyeKey::KeratometryMerFlat, 7.85f);
  eye.SetDataFloat(EyeKey::KeratometryMerSteep, 7.62f);
  eye.SetDataFloat(EyeKey::EccentricityMerFlat, 0.52f);
  eye.SetDataFloat(EyeKey::EccentricityMerSteep, 0.45f);
  return eye;
}

const TScreenRegistrar adjustCalc("dialogs-adjust-calc", [] {
  PrepareEye(lmVOKM, 0);
  auto d = std::make_unique<TFormAdjustCalc>();
  // The source must be set before FormShow, which is where the dialog opens on the eye. The
  // answers follow FormShow so that its filling cannot replace them.
  d->SetEyeSource(&ScreenEyes);
  d->FormShow();
  // Positive, negative and zero values are all on view; R1 and R1s share one value, as do R3 and
  // R3s.
  d->SetTearsMeniscus("Center", 8);
  d->SetTearsMeniscus("R1", -16);
  d->SetTearsMeniscus("R1s", -16);
  d->SetTearsMeniscus("R3", 0);
  d->SetTearsMeniscus("R3s", 0);
  d->SetPrismStabilization(1);
  // Converted to the base pointer because the registrar's factories share one return type;
  // ownership passes to the caller.
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar adjustCalcOptician("dialogs-adjust-calc-optician", [] {
  PrepareEye(lmVOKM, 0);
  // Has to follow PrepareEye, which puts the maker's mode back, and to precede the dialog. It
  // stays in force until the next PrepareEye call.
  Services().Mode = TAdvisorType::atOptician;
  auto d = std::make_unique<TFormAdjustCalc>();
  d->SetEyeSource(&ScreenEyes);
  d->FormShow();
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar analyseFluo("dialogs-analyse-fluo", [] {
  TEyeData& eye = PrepareEye(lmVOKM, 1);
  // Given to the eye before the dialog exists, whereas the meniscus value below is set on the
  // dialog itself.
  eye.SetDataFloat(EyeKey::DiaZOH, 4.6f);
  eye.SetDataFloat(EyeKey::DiaZOV, 4.8f);
  auto d = std::make_unique<TFormAnalyseFluo>();
  d->SetEyeSource(&ScreenEyes);
  d->FormShow();
  // Shown explicitly after FormShow, so the picture includes this block whatever FormShow decided
  // about it.
  d->LayoutOpticalDiameter->setVisible(true);
  d->CheckBoxMyopia->setChecked(true);
  d->SetTearsMeniscus("Center", 8);
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar optionalRigid("dialogs-optional-parameters", [] {
  TEyeData& eye = PrepareEye(lmQuorelTI, 0);
  eye.SetDataFloat(EyeKey::r1Optional, 0.3f);
  eye.SetDataFloat(EyeKey::rp1Optional, 0.3f);
  eye.SetDataFloat(EyeKey::PrismOptional, 1.25f);
  auto d = std::make_unique<TFormOptionalParameters>();
  d->SetEyeSource(&ScreenEyes);
  // Chosen before FormShow, so the dialog already knows which set of parameters it opens on. Only
  // three optional values are given; the others stay empty after PrepareEye's clearing.
  d->SetInputType(itNormal);
  d->FormShow();
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar optionalOldRigid("dialogs-optional-parameters-old-rigid", [] {
  TEyeData& eye = PrepareEye(lmQuorelDS, 1);
  // With itOld the sample values go under the old_ keys. The previous lens has the same model as
  // the current one, which PrepareEye stored under model_id.
  eye.SetDataInteger(EyeKey::old_model_id, int(lmQuorelDS));
  eye.SetDataFloat(EyeKey::old_r0, 7.8f);
  eye.SetDataFloat(EyeKey::old_diameter, 9.6f);
  eye.SetDataFloat(EyeKey::old_sphere, -2.5f);
  auto d = std::make_unique<TFormOptionalParameters>();
  d->SetEyeSource(&ScreenEyes);
  d->SetInputType(itOld);
  d->FormShow();
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar optionalOldOrthok("dialogs-optional-parameters-old-orthok", [] {
  TEyeData& eye = PrepareEye(lmVOKM, 1);
  // The orthokeratology counterpart of the old rigid screen: a geometry and four zone values take
  // the place of r0 and the sphere.
  eye.SetDataInteger(EyeKey::old_Geometry, 1);
  eye.SetDataFloat(EyeKey::old_diameter, 10.8f);
  eye.SetDataFloat(EyeKey::old_CZ, 8.45f);
  eye.SetDataFloat(EyeKey::old_M, 7.35f);
  eye.SetDataFloat(EyeKey::old_A, 7.95f);
  eye.SetDataFloat(EyeKey::old_PZ, 8.1f);
  auto d = std::make_unique<TFormOptionalParameters>();
  d->SetEyeSource(&ScreenEyes);
  d->SetInputType(itOld);
  d->FormShow();
  return std::unique_ptr<QWidget>(std::move(d));
});

// The wizard stays on the page it is to show when the screens program shows it.
class TScreenWizard : public TFormAnalyseTopography {
 public:
  // Set it before the widget is shown; showEvent reads it each time.
  int Page = 0;
  void showEvent(QShowEvent* e) override {
    // The base class goes first, so the page chosen here wins over any page its own handling
    // selects.
    TFormAnalyseTopography::showEvent(e);
    SwitchToTab(Page);
  }
};

// The wizard on one of its pages with answers that show that page's questions.
std::unique_ptr<QWidget> Wizard(int Page) {
  // The five wizard screens share this eye and these answers and differ only in the page, so a
  // question that depends on an earlier page finds its answer set.
  TEyeData& eye = PrepareEye(lmVOKM, 1);
  eye.SetDataInteger(EyeKey::old_Geometry, 1);
  eye.SetDataFloat(EyeKey::old_diameter, 10.8f);
  eye.SetDataInteger(EyeKey::TopographyAnalysisBRDecentered, 2);
  auto w = std::make_unique<TScreenWizard>();
  w->SetEyeSource(&ScreenEyes);
  w->Page = Page;
  w->FormShow();
  w->SetAnswer("Diameter", 0);
  w->SetAnswer("DiameterTooLarge", 3);
  w->SetAnswer("BRCentered", 1);
  // In the tags of DecenteringDegreePicture, 2 is inferior and degree 2 the middle one: that
  // function draws such a ring 13 units below the centre of its 140-unit grid.
  w->SetAnswer("BRDecentered", 2);
  w->SetAnswer("BRDegree", 2);
  w->SetAnswer("Quality", 1);
  w->SetAnswer("KPS", 1);
  w->SetAnswer("KPSControl", 1);
  w->SetAnswer("RRCase", 43);
  w->SetAnswer("RRSingleOrDouble", 1);
  w->SetAnswer("RROblique", 0);
  // Chosen once the answers are in, and again by showEvent when the wizard appears.
  w->SwitchToTab(Page);
  return w;
}

// The number in the name is the page index passed on. PrepareEye clears the eye in every call, so
// the screens can be drawn in any order.
const TScreenRegistrar wizard0("dialogs-wizard-0-diameter", [] { return Wizard(0); });
const TScreenRegistrar wizard1("dialogs-wizard-1-centering", [] { return Wizard(1); });
const TScreenRegistrar wizard2("dialogs-wizard-2-quality", [] { return Wizard(2); });
const TScreenRegistrar wizard3("dialogs-wizard-3-red-ring", [] { return Wizard(3); });
const TScreenRegistrar wizard4("dialogs-wizard-4-conclusion", [] { return Wizard(4); });

const TScreenRegistrar optimization("dialogs-optimization", [] {
  // Takes no eye and no FormShow: what the card shows comes from the calls below, so PrepareEye is
  // not needed.
  auto d = std::make_unique<TFormRecordOptimization>();
  d->SetOptimization("CenteringLC", 2);
  d->SetOptimization("AlignedPointsPosition", 2);
  d->SetOptimization("Mobility", 1);
  d->SetOptimization("MotionRange", 2);
  d->SetOptimization("Wettability", 1);
  d->SetOptimization("Fluorescein", 3);
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar impressions("dialogs-wearer-impressions", [] {
  TEyeData& eye = PrepareEye(lmW5M, 1);
  // The complaints reach the dialog only through the eye, so they are stored before FormShow. The
  // details go with their complaint: the 1.5 addition with ComplainsVP, the chin lift with
  // ComplainsVL.
  eye.SetDataBoolean(EyeKey::ComplainsVP, true);
  eye.SetDataFloat(EyeKey::ComplainsVP_Add, 1.5f);
  eye.SetDataBoolean(EyeKey::ComplainsVL, true);
  eye.SetDataBoolean(EyeKey::ComplainsVL_ChinLift, true);
  eye.SetDataBoolean(EyeKey::ComplainsHalos, true);
  auto d = std::make_unique<TFormWearerImpressions>();
  d->SetEyeSource(&ScreenEyes);
  d->FormShow();
  return std::unique_ptr<QWidget>(std::move(d));
});

const TScreenRegistrar otherInformations("dialogs-other-informations", [] {
  auto d = std::make_unique<TFormOtherInformations>();
  // Filled as the orthokeratology follow-up frame fills them.
  TFrameOrthokN::FillDialogCombos(nullptr, nullptr, d->ComboBoxBioMobility, d->ComboBoxCornealSegment,
                                  d->ComboBoxBioCornealStaining);
  // These answers are set directly on the controls, as this dialog is given no eye source.
  d->EditNumericNbNights->SetValue(14);
  d->EditNumericNbSleepingHours->SetValue(8);
  d->CheckBoxHalosComplain->setChecked(true);
  // Selecting by tag needs the items, so it has to come after FillDialogCombos. Here FormShow runs
  // after the answers, unlike in the dialogs that open on the eye.
  SelectComboTag(d->ComboBoxBioMobility, 2);
  SelectComboTag(d->ComboBoxCornealSegment, 1);
  d->FormShow();
  return std::unique_ptr<QWidget>(std::move(d));
});

}  // namespace
