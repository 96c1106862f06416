// The record editor with the real lens frames and the record's own fitting dialogs, a dialog open over it as
// the practitioner sees it: the optimisation card of a multifocal rigid follow-up and the other information of
// an orthokeratology follow-up, each filled from the record's eye. No server runs here (ShowEyes).
#include "UnitScreens.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include "ClientWiring.h"
#include "UnitAdvisorPreferences.h"
#include "UnitEyeData.h"
#include "UnitFlexibleN.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"
#include "UnitVisualAcuityScale.h"

namespace {

// One eye at follow-up 1 of a lens of that model, the worn lens being the same model.
std::unique_ptr<TEyeData> FollowUpEye(TEyeSide Side, TModel Model, float Add) {
  auto e = std::make_unique<TEyeData>(true);
  e->EyeSide = Side;
  e->RecordId = 52;
  e->WearerId = 7;
  e->UserId = 1;
  e->Position = 1;
  e->CreationDate = "16/12/2026";
  e->KeraTopograph = 3;
  e->RefraSPH = -3.0F;
  e->RefraCYL = -0.5F;
  e->RefraAXE = Side == esRight ? 180 : 170;
  e->RefraADD = Add;
  e->RefraScaleVL = static_cast<int>(TVisualAcuityScale::Monoyer);
  e->RefraScaleVP = static_cast<int>(TVisualAcuityScale::Parinaud);
  e->KeraKf = 7.80F;
  e->KeraKs = 7.65F;
  e->KeraAxe = 10;
  e->KeraEf = 0.55F;
  e->KeraEs = 0.45F;
  e->BioDHIV = 11.6F;
  e->BioPup = 4;
  e->SetDataInteger("model_id", Model);
  e->SetDataInteger("old_model_id", Model);
  e->SetDataInteger("old_Geometry", 1);
  return e;
}

// The editor at 1440 x 900 with the dialog of its record drawn over its middle, framed as a window.
std::unique_ptr<QWidget> EditorWithDialog(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right,
                                          QWidget* (*Dialog)(TRecordFittingDialogs&)) {
  LensCatalog.Load();
  BuildMaterialsTable();
  AdvisorPreferences.Load(std::string());
  AdvisorPreferences.Topograph = 3;
  auto host = std::make_unique<QWidget>();
  host->resize(1440, 900);
  // The program's own lens frames and fitting dialogs, and its wearer-impressions window, for this editor.
  auto* parts = new TProgramRecordParts;
  auto* editor = new TFrameRecord(*parts, host.get());
  QObject::connect(editor, &QObject::destroyed, [parts] { delete parts; });
  // The editor fills the window at every size; the dialog stays where it opened.
  auto* fill = new QVBoxLayout(host.get());
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(editor);
  editor->ShowEyes(std::move(Left), std::move(Right));
  auto* materials = editor->findChild<QComboBox*>(QStringLiteral("ComboBoxMat"));
  if (materials->count() > 0 && materials->currentIndex() < 0) materials->setCurrentIndex(0);

  QWidget* dialog = Dialog(dynamic_cast<TRecordFittingDialogs&>(editor->EyeRecord()->Dialogs()));
  // Its own size, as it opens (adjustSize would cap it to a part of the offscreen screen).
  dialog->resize(dialog->sizeHint());
  auto* window = new QFrame(host.get());
  window->setObjectName(QStringLiteral("OpenDialog"));
  window->setProperty("DrawnOver", true);
  window->setStyleSheet(QStringLiteral("#OpenDialog { border: 1px solid #5a5a5a; background: palette(window); }"));
  auto* lay = new QVBoxLayout(window);
  lay->setContentsMargins(1, 1, 1, 1);
  lay->setSpacing(0);
  auto* title = new QLabel(dialog->windowTitle(), window);
  title->setStyleSheet(QStringLiteral("background: #dcdcdc; padding: 6px; font-weight: bold;"));
  auto* shot = new QLabel(window);
  shot->setPixmap(dialog->grab());
  lay->addWidget(title);
  lay->addWidget(shot);
  window->adjustSize();
  window->move((host->width() - window->width()) / 2, (host->height() - window->height()) / 2);
  window->raise();
  return host;
}

const TScreenRegistrar rigidCard("record-rigid-follow-up-optimisation-card", [] {
  auto left = FollowUpEye(esLeft, lmQuorelDS, 2.0F);
  auto right = FollowUpEye(esRight, lmQuorelDS, 2.0F);
  for (auto [key, answer] : {std::pair{"OptimizationCenteringLC", 2},
                             {"OptimizationMobility", 2},
                             {"OptimizationWettability", 1},
                             {"OptimizationFluorescein", 3}})
    right->SetDataInteger(key, answer);
  return EditorWithDialog(std::move(left), std::move(right),
                          [](TRecordFittingDialogs& D) { return static_cast<QWidget*>(&D.RecordOptimization()); });
});

const TScreenRegistrar orthokOther("record-orthok-follow-up-other-information", [] {
  auto left = FollowUpEye(esLeft, lmVOKM, NAN);
  auto right = FollowUpEye(esRight, lmVOKM, NAN);
  right->SetDataFloat("NbNights", 21);
  right->SetDataFloat("NbSleepingHours", 8);
  right->SetDataInteger("HalosComplain", 1);
  return EditorWithDialog(std::move(left), std::move(right), [](TRecordFittingDialogs& D) {
    // As the follow-up frame's button shows it: the stored mobility selected.
    TFormOtherInformations& other = D.OtherInformations();
    other.ComboBoxBioMobility->setCurrentIndex(1);
    other.FormShow();
    return static_cast<QWidget*>(&other);
  });
});

}  // namespace
