/*
 * Fills the table of hooks the main window calls: modal Qt dialogs that read and store wearers and
 * users through the REST module, and process calls for the server and the remote assistance
 * program. The hooks capture Module and Settings by reference and Parent as a plain pointer, so
 * all three must outlive the returned TMainHooks. The record editor beside them shows a title and
 * the size of an imported file, and signals its closing through OnQuit.
 */
#include "UnitMainPlaceholders.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "PlatformExtensions.h"
#include "Processes.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitDialogs.h"

namespace {
QString Q(const std::string& Text) { return QString::fromStdString(Text); }
}  // namespace

// The labels, the button and the layout are children of FWidget, so deleting FWidget frees them
// too.
TPlaceholderRecordEditor::TPlaceholderRecordEditor() : FWidget(new QWidget) {
  auto* layout = new QVBoxLayout(FWidget);
  FTitle = new QLabel(FWidget);
  QFont f = FTitle->font();
  f.setPointSizeF(f.pointSizeF() * 1.6);
  FTitle->setFont(f);
  FImport = new QLabel(FWidget);
  auto* quit = new QPushButton(QStringLiteral("Fermer le dossier"), FWidget);
  layout->addWidget(FTitle);
  layout->addWidget(FImport);
  layout->addStretch(1);
  layout->addWidget(quit, 0, Qt::AlignRight);
  // OnQuit is looked up at the click, so it may be set after construction or left empty. With
  // FWidget as the context object, the connection ends with the widget.
  QObject::connect(quit, &QPushButton::clicked, FWidget, [this] {
    if (OnQuit) OnQuit();
  });
}

// The editor owns FWidget: a Qt parent given to it must not have destroyed it before this runs.
TPlaceholderRecordEditor::~TPlaceholderRecordEditor() { delete FWidget; }

// RecId 0 means a new record: with WearerId 12 the title is "Nouveau dossier du porteur 12", while
// RecId 5 gives "Dossier 5 du porteur 12".
void TPlaceholderRecordEditor::Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, std::int32_t) {
  FTitle->setText(RecId == 0 ? QStringLiteral("Nouveau dossier du porteur %1").arg(WearerId)
                             : QStringLiteral("Dossier %1 du porteur %2").arg(RecId).arg(WearerId));
  // Otherwise the size of a file imported for the previous record would stay on show.
  FImport->clear();
  (void)UserId;
}

void TPlaceholderRecordEditor::DirectImport(const std::string& FilePath) {
  std::error_code ec;
  // The error_code form does not throw for a missing or unreadable file, so the next line can
  // raise an error of its own that names the path. The file's content is not read.
  const auto size = std::filesystem::file_size(FilePath, ec);
  if (ec) throw std::runtime_error("cannot read " + FilePath);
  FImport->setText(QStringLiteral("Topographie reçue (%1 octets)").arg(size));
}

std::string ProgramFolder() {
  std::error_code ec;
  // On Linux this link leads to the running executable, so the result does not depend on the
  // current directory. If it cannot be read, "." makes the current directory the fallback.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

bool IsServerProgramRunning() { return IsProcessRunningMoreThan("TessaluneServer", 0); }

bool StartServerProgram() {
  const std::string path = (std::filesystem::path(ProgramFolder()) / "TessaluneServer").string();
  return SpawnDetached({path});
}

TMainHooks PlaceholderHooks(TClientModuleVusk& Module, TSettings& Settings, QWidget* Parent) {
  TMainHooks h;
  h.CreateRecordEditor = [] { return std::make_unique<TPlaceholderRecordEditor>(); };
  // WearerId goes in and out: 0 asks for a new wearer, and on success it holds the stored id. When
  // the result is false it is left as it was.
  h.EditWearer = [&Module, Parent](std::int32_t UserId, std::int32_t& WearerId) {
    QDialog dialog(Parent);
    dialog.setWindowTitle(WearerId == 0 ? QStringLiteral("Nouveau porteur") : QStringLiteral("Modifier le porteur"));
    auto* form = new QFormLayout(&dialog);
    auto* last = new QLineEdit(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* birth = new QLineEdit(&dialog);
    birth->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    // The current user stays the advisor of a new wearer, and of a stored one whose advisor_id is
    // missing or not an integer.
    std::int32_t advisor = UserId;
    // The dialog has no field for the notes: they are carried along so that saving a stored wearer
    // sends them back instead of an empty text.
    std::string notes;
    if (WearerId != 0) {
      const auto w = Module.WearerData(WearerId);
      last->setText(Q(w.value("wearer_lastname", std::string())));
      first->setText(Q(w.value("wearer_firstname", std::string())));
      birth->setText(Q(w.value("wearer_birthdate", std::string())));
      notes = w.value("wearer_notes", std::string());
      if (w.contains("advisor_id") && w["advisor_id"].is_number_integer()) advisor = w["advisor_id"];
    }
    form->addRow(QStringLiteral("Nom"), last);
    form->addRow(QStringLiteral("Prénom"), first);
    form->addRow(QStringLiteral("Date de naissance"), birth);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A last name made only of spaces counts as a cancel. The trimming serves this test alone; the
    // text is stored as typed.
    if (dialog.exec() != QDialog::Accepted || last->text().trimmed().isEmpty()) return false;
    nlohmann::ordered_json wearer{{"id", WearerId},
                                  {"advisor_id", advisor},
                                  {"wearer_firstname", first->text().toStdString()},
                                  {"wearer_lastname", last->text().toStdString()},
                                  {"wearer_birthdate", birth->text().toStdString()},
                                  {"wearer_notes", notes}};
    if (!Module.AddOrUpdateWearer(wearer)) return false;
    // Read from the JSON after the call, since WearerId itself is still 0 for a new wearer.
    WearerId = wearer["id"].get<std::int32_t>();
    return true;
  };
  // The result is the chosen user's id, ActiveId when the list is cancelled, or 0 when there was
  // no user and none was created.
  h.SelectAdvisor = [&Module, Parent](std::int32_t ActiveId) -> std::int32_t {
    // Both lists are filled in the same call, so a position in names is also the position of that
    // user's id.
    QStringList names;
    std::vector<std::int32_t> ids;
    Module.FillUsers([&](const std::string& Name, std::int32_t Id) {
      names << Q(Name);
      ids.push_back(Id);
    });
    // With no user there is nothing to pick from, so the first one is created here from a last
    // name alone.
    if (ids.empty()) {
      bool ok = false;
      const QString last =
          QInputDialog::getText(Parent, QStringLiteral("Premier utilisateur"),
                                QStringLiteral("Nom du premier utilisateur :"), QLineEdit::Normal, {}, &ok);
      if (!ok || last.trimmed().isEmpty()) return 0;
      nlohmann::ordered_json user{
          {"id", 0}, {"firstname", ""}, {"lastname", last.trimmed().toStdString()}, {"preferences", ""}};
      return Module.AddOrUpdateUser(user) ? user["id"].get<std::int32_t>() : 0;
    }
    // Preselects the active user: ids 4, 7, 9 with ActiveId 7 give 1. An ActiveId that is not
    // listed leaves the first entry selected.
    int current = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == ActiveId) current = static_cast<int>(i);
    bool ok = false;
    // The list is not editable (the false argument), so the chosen text is one of names and the
    // indexOf below finds it.
    const QString chosen = QInputDialog::getItem(Parent, QStringLiteral("Utilisateurs"),
                                                 QStringLiteral("Utilisateur :"), names, current, false, &ok);
    if (!ok) return ActiveId;
    return ids[static_cast<std::size_t>(names.indexOf(chosen))];
  };
  h.EditSettings = [] { ShowInformation("Les paramètres se modifient depuis la fenêtre des paramètres."); };
  h.StartServer = [] { return StartServerProgram(); };
  h.IsServerRunning = [] { return IsServerProgramRunning(); };
  h.OpenRemoteAssistance = [&Settings] {
    const std::string program = Settings.ReadStoredText(RemoteAssistanceValueName);
    // The empty text is tested first, so nothing is started when no program is stored; both cases
    // end in the same message.
    if (program.empty() || !SpawnDetached({program}))
      ShowInformation("Le programme d'assistance à distance n'est pas installé sur ce poste.");
  };
  h.SetBusy = [Parent](bool Busy) { return SetBusyMutex(Busy, Parent); };
  return h;
}
