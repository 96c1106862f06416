// The record editor with an orthokeratology record (both eyes), a rigid record and a new record, and the
// notes window. No server runs here: the editor shows eyes built in memory (ShowEyes), in the program's own
// lens frames.
#include "UnitScreens.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "ClientWiring.h"
#include "EditNumerique.h"
#include "UnitAdvisorPreferences.h"
#include "UnitEyeData.h"
#include "UnitFormNotes.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitRecord.h"
#include "UnitVisualAcuityScale.h"

namespace {

// Runs its body once, however many editors are built. The preference fields are assigned after
// Load, so the screens show these values whatever Load put there.
void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  LensCatalog.Load();
  BuildMaterialsTable();
  AdvisorPreferences.Load(std::string());
  AdvisorPreferences.Topograph = 3;
  AdvisorPreferences.PreferedLensVOKMyopia = 31;
  AdvisorPreferences.VisualAcuityScaleVL = TVisualAcuityScale::Monoyer;
  AdvisorPreferences.VisualAcuityScaleVP = TVisualAcuityScale::Parinaud;
}

// Builds one eye from the measurements that differ between screens; the record, wearer and
// biometric values are the same for both eyes. Its calls are evaluated before Editor's body, hence
// before Prepare on the first screen, so it sets the topographer and scales itself and doesn't
// read them from AdvisorPreferences.
std::unique_ptr<TEyeData> Eye(TEyeSide Side, float Sph, float Cyl, float Axe, float Kf, float Ks, float KAxe,
                              TModel Model) {
  auto e = std::make_unique<TEyeData>(true);
  e->EyeSide = Side;
  e->RecordId = 41;
  e->WearerId = 7;
  e->UserId = 1;
  e->CreationDate = "16/12/2026";
  e->KeraTopograph = 3;
  e->RefraSPH = Sph;
  e->RefraCYL = Cyl;
  e->RefraAXE = Axe;
  e->RefraDVO = 12;
  // True for the right eye only, so a left and right pair has exactly one dominant eye.
  e->RefraDom = Side == esRight;
  e->RefraScaleVL = static_cast<int>(TVisualAcuityScale::Monoyer);
  e->RefraScaleVP = static_cast<int>(TVisualAcuityScale::Parinaud);
  e->RefraVisualAcuityMonoVL = 1.0F;
  e->KeraKf = Kf;
  e->KeraKs = Ks;
  e->KeraAxe = KAxe;
  e->KeraEf = 0.55F;
  e->KeraEs = 0.45F;
  e->BioDHIV = 11.6F;
  e->BioPup = 4;
  e->BioOuv = 10;
  e->BioEylidTone = 1;
  // With lmUnknown the model_id field is left untouched instead of being given a placeholder
  // model.
  if (Model != lmUnknown) e->SetDataInteger("model_id", Model);
  return e;
}

std::unique_ptr<QWidget> Editor(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right) {
  Prepare();
  // The program's own lens frames and fitting dialogs, and its wearer-impressions window, for this editor.
  auto* parts = new TProgramRecordParts;
  // The editor gets the parts by reference, so they are on the heap and outlive this function.
  // They are deleted on the destroyed signal, which comes after TFrameRecord's own destructor body
  // has run.
  auto editor = std::make_unique<TFrameRecord>(*parts);
  QObject::connect(editor.get(), &QObject::destroyed, [parts] { delete parts; });
  editor->resize(1440, 900);
  editor->ShowEyes(std::move(Left), std::move(Right));
  // The practitioner's material choice, where the record has none yet.
  auto* materials = editor->findChild<QComboBox*>(QStringLiteral("ComboBoxMat"));
  // Comes after ShowEyes so that a material already selected is kept: the first entry is taken
  // only when the list has entries and none is current.
  if (materials->count() > 0 && materials->currentIndex() < 0) materials->setCurrentIndex(0);
  return editor;
}

TScreenRegistrar orthok("record-orthok", [] {
  return Editor(Eye(esLeft, -2.25F, -0.5F, 170, 7.90F, 7.75F, 170, lmVOKM),
                Eye(esRight, -3.0F, -0.5F, 180, 7.80F, 7.65F, 10, lmVOKM));
});

TScreenRegistrar rigid("record-rigid", [] {
  return Editor(Eye(esLeft, -4.0F, -1.25F, 175, 7.70F, 7.45F, 175, lmJovDS),
                Eye(esRight, -4.5F, -1.0F, 5, 7.75F, 7.50F, 5, lmJovDS));
});

// A new record has no ids, measurements or model: only the side, the topographer and the acuity
// scales are set, with the same values as in Prepare.
TScreenRegistrar fresh("record-new", [] {
  auto left = std::make_unique<TEyeData>(true);
  auto right = std::make_unique<TEyeData>(true);
  left->EyeSide = esLeft;
  right->EyeSide = esRight;
  left->KeraTopograph = right->KeraTopograph = 3;
  left->RefraScaleVL = right->RefraScaleVL = static_cast<int>(TVisualAcuityScale::Monoyer);
  left->RefraScaleVP = right->RefraScaleVP = static_cast<int>(TVisualAcuityScale::Parinaud);
  return Editor(std::move(left), std::move(right));
});

// The notes window uses neither the lens catalogue nor the preferences here, so it skips Prepare.
TScreenRegistrar notes("record-notes", [] {
  auto window = std::make_unique<TFormNotes>();
  window->SetTextNotes(
      "Première adaptation le 16/12/2026.\nPort de nuit, 8 h. Bonne tolérance à J+1, légère gêne au réveil "
      "à l'oeil gauche.\nContrôle à une semaine.");
  return std::unique_ptr<QWidget>(std::move(window));
});

}  // namespace
