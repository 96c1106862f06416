// An orthokeratology record on the real server, in the maker's mode and in an optician's: the first lens
// computed from the Keratron examination of each eye (a conic cornea), then its first follow-up with the
// examination after a night of wear, whose difference map the follow-up frame shows. Everything goes through
// the record editor as the program wires it: the record is created and saved by the server, the topographies
// arrive as exchange-XML files on the topography channel's import.
#include "UnitScreens.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTabBar>

#include <fstream>
#include <memory>

#include "ClientWiring.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitOrthokN.h"
#include "UnitRecord.h"
#include "UnitScreenServer.h"
#include "ExampleTopographies.h"

namespace {

// The practitioner goes ahead at every question; no message box stops the screens program.
class TGoAheadDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType) override {
    std::fprintf(stderr, "tessalune-screens: the record editor said: %s\n", Text.c_str());
  }
  bool AskYesNo(const std::string&) override { return true; }
};

// The cornea of each eye before the lens; the right one is examined again after a night of wear.
const TConicCornea RightCornea{7.85, 7.66, 10, 0.52, 0.47};
const TConicCornea LeftCornea{7.92, 7.74, 172, 0.55, 0.50};

// Writes the examination as the topography channel delivers it; returns its path.
std::string ExaminationFile(TScreenServer& Server, const TEyeValues& Examination, const std::string& Name) {
  const std::filesystem::path file = Server.Folder / (Name + ".xml");
  std::ofstream(file, std::ios::binary) << TopographyExchangeXml(Examination, Examination.Patient2.Date);
  return file.string();
}

// The refraction and the biometry of an eye, as the practitioner types them, and the ortho-k lens chosen.
void Measure(TFrameRecord& Editor, float Sph, float Cyl, float Axe) {
  TEyeData& e = *Editor.GetEyeEnabled();
  e.RefraSPH = Sph;
  e.RefraCYL = Cyl;
  e.RefraAXE = Axe;
  e.RefraDVO = 12;
  e.BioDHIV = 11.6F;
  e.BioPup = 4;
  e.BioOuv = 10;
  e.SetDataInteger("model_id", lmVOKM);
  Editor.DisplayEye();
  auto* materials = Editor.findChild<QComboBox*>(QStringLiteral("ComboBoxMat"));
  if (materials->count() > 0 && materials->currentIndex() < 0) materials->setCurrentIndex(0);
}

std::unique_ptr<QWidget> OrthokRecord(TAdvisorType Mode, bool FollowUp) {
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    if (LensCatalog.Count() == 0) LensCatalog.Load();
    BuildMaterialsTable();
  }
  TScreenServer& server = TScreenServer::Get();
  server.SetAdvisorType(Mode);
  ClientModuleVusk = &server.Module;
  auto previousDialogs = SetDialogs(std::make_shared<TGoAheadDialogs>());
  // The program's own lens frames and fitting dialogs, and its wearer-impressions window, for this editor.
  auto* parts = new TProgramRecordParts;
  auto editor = std::make_unique<TFrameRecord>(*parts);
  QObject::connect(editor.get(), &QObject::destroyed, [parts] { delete parts; });
  editor->resize(1440, 900);
  editor->show();
  // The editor and what it shows keep the server and the dialogs for their lifetime.
  QObject::connect(editor.get(), &QObject::destroyed, [previousDialogs] {
    ClientModuleVusk = nullptr;
    SetDialogs(previousDialogs);
  });
  const TDateTime firstDay = EncodeDate(2026, 12, 1) + 10.0 / 24;
  editor->Init(server.WearerId, 0, server.UserId, 1);
  const auto examination = [&](const TConicCornea& Cornea, const char* Eye) {
    return ConicTopography(Cornea, Eye, server.WearerLastName, server.WearerFirstName, server.WearerBirthDate,
                           firstDay);
  };
  // The right eye is shown first, then the left one (a click on its title saves and swaps), then the right again.
  // Each eye's examination arrives, then its refraction is typed and the lens chosen.
  editor->DirectImport(ExaminationFile(server, examination(RightCornea, "OD"), "right-first"));
  Measure(*editor, -2.75F, -0.5F, 180);
  editor->RectangleDisabledClick();
  editor->DirectImport(ExaminationFile(server, examination(LeftCornea, "OS"), "left-first"));
  Measure(*editor, -2.25F, -0.5F, 170);
  editor->RectangleDisabledClick();
  if (!FollowUp) return editor;

  // The next morning: a new follow-up ("+"), the examination after the night of wear.
  auto* tracks = editor->findChild<QTabBar*>(QStringLiteral("TabControlEnabledEye"));
  tracks->setCurrentIndex(tracks->count() - 1);
  const TEyeValues worn = TreatedTopography(RightCornea, TOrthokTreatment{}, "OD", server.WearerLastName,
                                            server.WearerFirstName, server.WearerBirthDate, firstDay + 1);
  editor->DirectImport(ExaminationFile(server, worn, "right-followup"));
  // What the practitioner observed at the control: in the morning, a little myopia left, a good acuity.
  if (auto* frame = qobject_cast<TFrameOrthokN*>(editor->EyeRecord() ? editor->EyeRecord()->ActiveFrame() : nullptr)) {
    frame->SetVisualAcuity("VL", 0.8F);
    frame->SetVisualAcuity("VA_VL", 1.0F);
    frame->SetAdditionalRefraction("Sph", -0.5F);
    frame->RadioButtonControlMorning->click();
  }
  return editor;
}

const TScreenRegistrar makerFirst("record-orthok-first-maker",
                                  [] { return OrthokRecord(TAdvisorType::atOstrevane, false); });
const TScreenRegistrar opticianFirst("record-orthok-first-optician",
                                     [] { return OrthokRecord(TAdvisorType::atOptician, false); });
const TScreenRegistrar makerFollowUp("record-orthok-followup-maker",
                                     [] { return OrthokRecord(TAdvisorType::atOstrevane, true); });
const TScreenRegistrar opticianFollowUp("record-orthok-followup-optician",
                                        [] { return OrthokRecord(TAdvisorType::atOptician, true); });

}  // namespace
