/*
 * Runs a dialog whose numeric editors read and write one eye's data under keys built from the
 * editors' own names. ShowModalFor sets the input type, which fixes the key prefix, then FormShow
 * takes the active eye, picks the visible blocks, sizes the window and fills it. A later edit
 * reaches OnAnyValueChange, which stores it at once rather than when the dialog closes. FFilling
 * keeps loaded values from being stored back, and FCascadeEnabled keeps paired copies from
 * echoing. The input type must be set before FormShow, since blocks, model and keys depend on it.
 */
#include "UnitFormOptionalParameters.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitLens.h"
#include "UnitSearcher.h"
#include "UnitWidgetSinks.h"
#include "ui_UnitFormOptionalParameters.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>
#include <map>
#include <memory>

// The order matters: RefreshOptionalLayouts takes the first six rows by index to set up their
// labels and editors, so a new row belongs after them. Layout and Editor must match the object
// names in the form, as both are looked up by name.
const TOptionalParameter OptionalParameters[17] = {
    {"r1", "Layoutr1", "EditNumericr1Optional", "r1", 0.05f},
    {"r2", "Layoutr2", "EditNumericr2Optional", "r2", 0.05f},
    {"r3", "Layoutr3", "EditNumericr3Optional", "r3", 0.05f},
    {"rp1", "Layoutrp1", "EditNumericrp1Optional", "r'1", 0.05f},
    {"rp2", "Layoutrp2", "EditNumericrp2Optional", "r'2", 0.05f},
    {"rp3", "Layoutrp3", "EditNumericrp3Optional", "r'3", 0.05f},
    {"Diameter1", "LayoutDiameter1", "EditNumericDiameter1Optional", "Ø1", 0.01f},
    {"Diameter2", "LayoutDiameter2", "EditNumericDiameter2Optional", "Ø2", 0.01f},
    {"Diameter3", "LayoutDiameter3", "EditNumericDiameter3Optional", "Ø3", 0.01f},
    {"Tc", "LayoutTc", "EditNumericTcOptional", "Tc", 0.01f},
    {"Diametero", "LayoutDiametero", "EditNumericDiameteroOptional", "LabelDiametero", 0.01f, true},
    {"Diameterao", "LayoutDiameterao", "EditNumericDiameteraoOptional", "LabelDiameterao", 0.01f, true},
    {"HVI", "LayoutHVI", "EditNumericHVIOptional", "HVI", 0.01f},
    {"HVP", "LayoutHVP", "EditNumericHVPOptional", "HVP", 0.01f},
    {"FpvVL", "LayoutFpvVL", "EditNumericFpvVLOptional", "FpvVL", 0.01f},
    {"Prism", "LayoutPrism", "EditNumericPrismeOptional", "LabelPrism", 0.25f, true},
    {"SlabOff", "LayoutSlabOff", "EditNumericSlabOffOptional", "LabelSlabOff", 0.01f, true},
};

// With Old = "old_", "EditNumericr1Optional" gives "old_r1Optional" and "EditNumericDiameterA"
// gives "old_diameter". A bare "EditNumeric" gives an empty key too, otherwise the prefix alone
// would be used as a key.
std::string OptionalParameterKey(const std::string& Old, const std::string& EditorName) {
  static const std::string prefix = "EditNumeric";
  if (EditorName.compare(0, prefix.size(), prefix) != 0 || EditorName.size() == prefix.size()) return {};
  std::string x = EditorName.substr(prefix.size());
  if (x == "DiameterA")
    x = "diameter";
  else if (x == "PrismeOptional")
    x = "PrismOptional";
  return Old + x;
}

// For lens type 0, itNormal shows Kera and Optional, while itOld shows Principal and Optional. For
// type 2, itNormal shows Kera alone and itOld shows OrthoK alone.
TOptionalBlocks OptionalBlocksFor(TInputType InputType, int LensType) {
  TOptionalBlocks b;
  b.Kera = InputType == itNormal;
  b.OrthoK = InputType == itOld && LensType == 2;
  b.Principal = InputType == itOld && (LensType == 0 || LensType == 1);
  b.Optional = LensType == 0;
  return b;
}

// Widths of 200 and 150 give 350 + 2 + 16 = 368; with no visible block the result is 16.
int OptionalDialogWidth(const std::vector<int>& VisibleBlockWidths) {
  int w = 0;
  for (int b : VisibleBlockWidths) w += b;
  return w + static_cast<int>(VisibleBlockWidths.size()) + 16;
}

namespace {

// The main-parameter editors of this dialog are "EditNumeric" + field where the catalog's set-up looks for
// "Edit" + field: a layout view that finds them under the catalog's names.
class TMainParametersLayout : public IFrameLayout {
 public:
  explicit TMainParametersLayout(QWidget* w) : FWidget(w), FInner(w) {}
  void BeginUpdate() override { FInner.BeginUpdate(); }
  void EndUpdate() override { FInner.EndUpdate(); }
  void SetVisible(bool Visible) override { FWidget->setVisible(Visible); }
  bool Visible() const override { return !FWidget->isHidden(); }
  IFrameLayout* FindLayout(std::string_view Name) override {
    QWidget* w = FindControlByName(FWidget, QString::fromUtf8(Name.data(), qsizetype(Name.size())), false);
    if (!w) return nullptr;
    // Each child view is created once per widget and owned by this map, so the returned pointer
    // stays valid as long as this view lives and repeated lookups give the same object.
    auto& slot = FChildren[w];
    if (!slot) slot = std::make_unique<TMainParametersLayout>(w);
    return slot.get();
  }
  INumericEditor* FindNumericEditor(std::string_view Name) override {
    QString n = QString::fromUtf8(Name.data(), qsizetype(Name.size()));
    // "Editr1" becomes "EditNumericr1": mid(4) drops the four letters of "Edit". A name that
    // already starts with "EditNumeric" is left alone, or the prefix would be doubled.
    if (n.startsWith(QLatin1String("Edit"), Qt::CaseInsensitive) &&
        !n.startsWith(QLatin1String("EditNumeric"), Qt::CaseInsensitive))
      n = QStringLiteral("EditNumeric") + n.mid(4);
    return qobject_cast<TEditNumeric*>(FindControlByName(FWidget, n, false));
  }
  IComboSink* FindCombo(std::string_view Name) override { return FInner.FindCombo(Name); }
  ILabelSink* FindLabel(std::string_view Name) override { return FInner.FindLabel(Name); }

 private:
  QWidget* FWidget;
  TFrameLayout FInner;
  std::map<QWidget*, std::unique_ptr<TMainParametersLayout>> FChildren;
};

// A combo tag may be -1 or outside the known models; the range check turns such tags into
// lmUnknown instead of casting them to a value the enumeration does not name.
TModel ModelOfTag(int Tag) { return Tag >= 0 && Tag <= int(lmVOKSendral) ? static_cast<TModel>(Tag) : lmUnknown; }

}  // namespace

TFormOptionalParameters::TFormOptionalParameters(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormOptionalParameters>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  FlowLayoutAllBlocks = FUi->FlowLayoutAllBlocks;
  LayoutKera = FUi->LayoutKera;
  LayoutOrthoK = FUi->LayoutOrthoK;
  LayoutPrincipal = FUi->LayoutPrincipal;
  LayoutOptionalParameters = FUi->LayoutOptionalParameters;
  FlowLayout6 = FUi->FlowLayout6;
  FlowLayoutAll = FUi->FlowLayoutAll;
  ComboBoxModels = FUi->ComboBoxModels;
  ComboBoxAdd = FUi->ComboBoxAdd;
  EditNumericDiameterA = FUi->EditNumericDiameterA;
  EditNumericCZ = FUi->EditNumericCZ;
  EditNumericCZs = FUi->EditNumericCZs;
  EditNumericPZ = FUi->EditNumericPZ;
  EditNumericPZs = FUi->EditNumericPZs;
  EditNumericadd = FUi->EditNumericadd;
  ButtonClose = FUi->ButtonClose;
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

  // Must come after setupUi, which creates the editors. One handler serves them all, so an editor
  // added to the form is stored without further code, provided its name yields a key.
  for (TEditNumeric* e : findChildren<TEditNumeric*>())
    connect(e, &TEditNumeric::Change, this, [this, e] { OnAnyValueChange(e); });
  connect(ComboBoxAdd, &QComboBox::currentIndexChanged, this, [this] { OnAnyValueChange(ComboBoxAdd); });
  connect(ComboBoxModels, &QComboBox::currentIndexChanged, this, [this] { OnAnyValueChange(ComboBoxModels); });
}

TFormOptionalParameters::~TFormOptionalParameters() = default;

TEditNumeric* TFormOptionalParameters::Editor(const QString& Name) const {
  return qobject_cast<TEditNumeric*>(FindControlByName(this, Name, false));
}

void TFormOptionalParameters::keyPressEvent(QKeyEvent* e) {
  // Enter in a numeric editor moves to the next field. Passed on to QDialog, it could press the
  // default button and close the dialog in the middle of the input.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && qobject_cast<TEditNumeric*>(focusWidget())) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TFormOptionalParameters::SetInputType(TInputType InputType) {
  FInputType = InputType;
  FOld = InputType == itOld ? "old_" : "";
}

int TFormOptionalParameters::ShowModalFor(TInputType InputType, bool Editable) {
  // Every block, the keratometry included: it is the shown lens's, read-only with its track.
  FlowLayoutAllBlocks->setEnabled(Editable);
  SetInputType(InputType);
  FormShow();
  return exec();
}

void TFormOptionalParameters::FormShow() {
  FEye = SourceActiveEye();
  if (!FEye) return;
  // Off until the fill is done, so that loading one radius does not overwrite its partner's stored
  // value.
  FCascadeEnabled = false;
  const TOptionalBlocks b = OptionalBlocksFor(FInputType, FEye->LensType());
  {
    TFrameLayout all(FlowLayoutAllBlocks);
    TLayoutUpdate update(all);
    // Visibility comes first because the later steps depend on it: RefreshOptionalLayouts,
    // AdjustWidth and Fill each test isHidden() on these blocks. isHidden() reflects the block's
    // own flag, so it already works before the dialog is on screen, when isVisible() would still
    // be false.
    LayoutKera->setVisible(b.Kera);
    LayoutOrthoK->setVisible(b.OrthoK);
    LayoutPrincipal->setVisible(b.Principal);
    LayoutOptionalParameters->setVisible(b.Optional);
  }
  // The optional layouts follow the model of the lens the dialog shows: the current lens's for itNormal, the
  // worn lens's for itOld (the model combo refreshes them again when it changes).
  const TModel model = FInputType == itOld ? FEye->PreviousModel() : FEye->Model();
  RefreshOptionalLayouts(model);
  if (b.Principal) {
    const TLens lens = LensCatalog.GetLens(model);
    // An id of 0 leaves the main-parameter layout as it was instead of applying an empty lens to
    // it.
    if (lens.lens_id != 0) {
      TMainParametersLayout main(FlowLayout6);
      lens.RefreshMainParametersInterface(main);
    }
  }
  // Before the move, which centres with the new width, and before Fill, which selects the stored
  // addition in the combo that AdjustWidth fills.
  AdjustWidth();
  if (const QScreen* s = QGuiApplication::primaryScreen()) move((s->availableGeometry().width() - width()) / 2, y());
  Fill();
  FCascadeEnabled = true;
}

void TFormOptionalParameters::AdjustWidth() {
  std::vector<int> widths;
  for (QGroupBox* block : {LayoutKera, LayoutOptionalParameters, LayoutOrthoK, LayoutPrincipal})
    if (!block->isHidden()) widths.push_back(block->sizeHint().width());
  // Besides measuring, this refills the addition combo for the current or worn lens's model. The
  // signals are blocked because FFilling is not set here: the index change would otherwise reach
  // OnAnyValueChange and replace the stored addition.
  if (!LayoutPrincipal->isHidden() && FEye) {
    TComboSink add(ComboBoxAdd);
    const QSignalBlocker blocker(ComboBoxAdd);
    TEyeData::FillComboboxAdd(FInputType == itOld ? FEye->PreviousModel() : FEye->Model(), add);
  }
  resize(OptionalDialogWidth(widths), sizeHint().height());
}

// The caller must hold FFilling, as Fill does, so that setting the editors stores nothing. Editors
// whose names give no key are skipped, and NaN is the default for a key without a value.
void TFormOptionalParameters::LoadEditors(QWidget* Block) {
  for (TEditNumeric* e : Block->findChildren<TEditNumeric*>()) {
    const std::string key = OptionalParameterKey(FOld, e->objectName().toStdString());
    if (!key.empty()) e->SetValue(FEye->GetDataFloat(key, TEyeData::NaN));
  }
}

void TFormOptionalParameters::Fill() {
  if (!FEye) return;
  FFilling = true;
  // The blockers silence the combos and FFilling silences the editors; without both, clearing and
  // loading would write half-filled values back to the eye.
  const QSignalBlocker b1(ComboBoxModels), b2(ComboBoxAdd);
  ComboBoxModels->clear();
  TModelList models;
  TEyeData::GetAllModels(FEye->LensType(), models);
  for (TModel m : models) AddComboItem(ComboBoxModels, QString::fromStdString(LensCatalog.GetName(m)), int(m));
  ComboBoxModels->setCurrentIndex(ComboIndexOfTag(ComboBoxModels, FEye->GetDataInteger(FOld + "model_id", -1)));
  if (!LayoutKera->isHidden()) LoadEditors(LayoutKera);
  if (!LayoutOrthoK->isHidden()) {
    LoadEditors(LayoutOrthoK);
    // The second meridian of a spherical lens is the first one's.
    const bool toric = FEye->GetDataInteger(FOld + "Geometry", -1) == 0;
    EditNumericCZs->setVisible(toric);
    EditNumericPZs->setVisible(toric);
    for (const char* l : {"LabelCZs", "LabelPZs"})
      if (QWidget* w = FindControlByName(LayoutOrthoK, QString::fromLatin1(l), false)) w->setVisible(toric);
  }
  if (!LayoutPrincipal->isHidden()) {
    LoadEditors(FlowLayout6);
    SelectStoredAddition();
  }
  if (!LayoutOptionalParameters->isHidden()) LoadEditors(FlowLayoutAll);
  FFilling = false;
}

void TFormOptionalParameters::SelectStoredAddition() {
  const float add = FEye->GetDataFloat(FOld + "add", TEyeData::NaN);
  // NaN means no addition is stored and is tested before rounding, as it has no integer value. A
  // stored 2.0 looks for the entry tagged 2.
  ComboBoxAdd->setCurrentIndex(std::isnan(add) ? -1 : ComboIndexOfTag(ComboBoxAdd, RoundHalfEven(add)));
}

void TFormOptionalParameters::StoreEditor(TEditNumeric* Editor) {
  const std::string key = OptionalParameterKey(FOld, Editor->objectName().toStdString());
  if (!key.empty()) FEye->SetDataFloat(key, Editor->Value());
}

void TFormOptionalParameters::CopyTo(TEditNumeric* Target, float Value) {
  // The handler is called directly so that the copied value is stored under the target's own key,
  // whether or not SetValue reports a change.
  Target->SetValue(Value);
  OnAnyValueChange(Target);
}

void TFormOptionalParameters::OnAnyValueChange(QObject* Sender) {
  if (!FEye || FFilling) return;
  if (Sender == ComboBoxAdd) {
    const int tag = ComboTagOfIndex(ComboBoxAdd, ComboBoxAdd->currentIndex());
    // Tags up to 3 are the addition itself, so tag 2 stores 2.0; a higher tag or an empty
    // selection stores NaN. The value goes through EditNumericadd because its name gives the "add"
    // key that SelectStoredAddition reads.
    EditNumericadd->SetValue(ComboBoxAdd->currentIndex() >= 0 && tag <= 3 ? float(tag) : TEyeData::NaN);
    StoreEditor(EditNumericadd);
    return;
  }
  if (Sender == ComboBoxModels) {
    const int tag = ComboTagOfIndex(ComboBoxModels, ComboBoxModels->currentIndex());
    FEye->SetDataInteger(FOld + "model_id", tag);
    const TLens lens = LensCatalog.GetLens(ModelOfTag(tag));
    TMainParametersLayout main(FlowLayout6);
    lens.RefreshMainParametersInterface(main);
    RefreshOptionalLayouts(ModelOfTag(tag));
    // The addition profiles are the new model's: a tag of the previous model's list means another profile.
    if (!LayoutPrincipal->isHidden()) {
      // Refilling moves the combo's index; unblocked, that would store a new addition before
      // SelectStoredAddition can read the old one.
      const QSignalBlocker blocker(ComboBoxAdd);
      {
        TComboSink add(ComboBoxAdd);
        TEyeData::FillComboboxAdd(ModelOfTag(tag), add);
      }
      SelectStoredAddition();
    }
    return;
  }
  auto* editor = qobject_cast<TEditNumeric*>(Sender);
  if (!editor) return;
  StoreEditor(editor);
  // While the second meridian is hidden it follows the first, so its key never keeps a value the
  // user cannot see.
  if (editor == EditNumericCZ && EditNumericCZs->isHidden()) CopyTo(EditNumericCZs, editor->Value());
  if (editor == EditNumericPZ && EditNumericPZs->isHidden()) CopyTo(EditNumericPZs, editor->Value());
  // For this model r1 and r'1 are kept equal, as are r2 and r'2, in both directions: entering 7.80
  // in either one stores 7.80 in both.
  if (FEye->Model() == lmQuorelTI && FCascadeEnabled) {
    static const std::pair<const char*, const char*> pairs[] = {{"EditNumericr1Optional", "EditNumericrp1Optional"},
                                                                {"EditNumericr2Optional", "EditNumericrp2Optional"}};
    const QString name = editor->objectName();
    for (const auto& [a, b] : pairs) {
      const char* target = name == QLatin1String(a) ? b : name == QLatin1String(b) ? a : nullptr;
      if (!target) continue;
      // The copy's own change must not copy back.
      FCascadeEnabled = false;
      CopyTo(Editor(QString::fromLatin1(target)), editor->Value());
      FCascadeEnabled = true;
    }
  }
}

void TFormOptionalParameters::RefreshOptionalLayouts(TModel Model) {
  // Nothing is updated while the block is hidden, so the block must be made visible before this
  // call.
  if (LayoutOptionalParameters->isHidden()) return;
  TFrameLayout all(FlowLayoutAll);
  TLayoutUpdate update(all);
  for (const TOptionalParameter& p : OptionalParameters)
    if (QWidget* l = FindControlByName(FlowLayoutAll, QString::fromLatin1(p.Layout), false))
      l->setVisible(LensCatalog.GetOptionalVisibility(Model, p.Field));
  // Runs after the single layouts are set, and hides a group whose children are all hidden. Since
  // isHidden() ignores a hidden parent, a group hidden for one model can come back for the next.
  for (QObject* o : FlowLayoutAll->children()) {
    auto* group = qobject_cast<QWidget*>(o);
    if (!group) continue;
    bool any = false;
    for (QObject* c : group->children())
      if (auto* w = qobject_cast<QWidget*>(c)) any = any || !w->isHidden();
    group->setVisible(any);
  }
  if (!FEye) return;
  // Only the six radius rows take their label and editor settings from the eye; a row lacking
  // either widget is skipped.
  for (int k = 0; k < 6; ++k) {
    const TOptionalParameter& p = OptionalParameters[k];
    QWidget* layout = FindControlByName(FlowLayoutAll, QString::fromLatin1(p.Layout), false);
    auto* label = layout ? layout->findChild<QLabel*>() : nullptr;
    TEditNumeric* e = Editor(QString::fromLatin1(p.Editor));
    if (!label || !e) continue;
    TLabelSink sink(label);
    FEye->SetParameterSettings(p.Field, sink, *e);
  }
}
