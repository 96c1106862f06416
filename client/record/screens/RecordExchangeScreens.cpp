// The record export and import dialogs as the practitioner sees them: the export with a comment, the import of a
// file whose wearer exists twice, and the import of a file from a newer version.
#include <QPlainTextEdit>

#include "UnitClientModuleVusk.h"
#include "UnitExportRecord.h"
#include "UnitImportRecord.h"
#include "UnitMainTexts.h"
#include "UnitScreens.h"

namespace {

// The dialogs are shown from prepared flows: nothing here reaches a server.
class TNoServer : public IImportRest {
 public:
  std::vector<std::pair<std::string, std::int32_t>> Users() override { return {}; }
  std::vector<std::int32_t> UsersFromAccountNumber(const std::string&) override { return {}; }
  std::vector<std::int32_t> UsersLike(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
    return {};
  }
  json WearersLike(const std::string&, const std::string&, const std::string&) override { return json::object(); }
  json AddFullImport(const json&) override { return json::object(); }
};

// Each state has a flow of its own, so VersionRefused set for the refused dialog never shows in
// the accepted one. Both are function statics, which keeps the returned reference valid after the
// call.
TImportRecordFlow& PreparedFlow(bool Refused) {
  static TNoServer rest;
  static TImportRecordFlow accepted(rest, TImportType::itTessaluneFile, 2, 0, "");
  static TImportRecordFlow refused(rest, TImportType::itTessaluneFile, 2, 0, "");
  TImportRecordFlow& flow = Refused ? refused : accepted;
  flow.RecordText = "2026-12-01T09:00:00.000Z";
  flow.WearerText = "Léa Moreau (03/02/2001)";
  flow.AdvisorText = "Durand Paul (04 72 00 00 00)";
  flow.Comment = "Adaptation difficile à l'oeil gauche, merci de revoir la zone de centrage.";
  // UserIndex below is a position in this list, not an id: 0 is the new-user entry with id 0, and
  // 2 is Durand Paul, whose id happens to be 2 as well.
  flow.Users = {{TranslateConstant("ImportNewUser") + " - " + flow.AdvisorText, 0},
                {"Martin Anne (04 78 00 00 00)", 1},
                {"Durand Paul (04 72 00 00 00)", 2}};
  if (Refused) {
    flow.VersionRefused = true;
    flow.RefusalText = FormatText(TranslateConstant("ImportRecordCompatibilityError"), {"2.4.0.0", "2.3.5.0"});
    flow.UserIndex = 0;
  } else {
    // Two wearers share name and birth date, so only the bracketed id tells them apart.
    // WearerIndex 2 is again a position and picks id 31.
    flow.Wearers = {{TranslateConstant("ImportNewWearer") + " - " + flow.WearerText, 0},
                    {"[12] Léa Moreau (03/02/2001)", 12},
                    {"[31] Léa Moreau (03/02/2001)", 31}};
    flow.UsersID = {0, 1, 2};
    // Copies texts out of flow.Users, so that list must be filled first.
    flow.UsersLabel = {"", flow.Users[1].Text, flow.Users[2].Text};
    flow.WearerIndex = 2;
    flow.UserIndex = 2;
    flow.UsersEnabled = false;
  }
  return flow;
}

TScreenRegistrar exportRecord("record-export", [] {
  // Made when the window is first built and kept until the program ends, so it outlives the form
  // that is given a reference to it.
  static TClientModuleVusk module;
  auto form = std::make_unique<TFormExportRecord>(module, 1);
  form->MemoComment->setPlainText(QStringLiteral("Merci de vérifier le diamètre de l'oeil droit."));
  return std::unique_ptr<QWidget>(std::move(form));
});

// PreparedFlow runs inside the lambda, so its texts are translated when the window is built and
// not during static initialisation, before a language has been chosen.
TScreenRegistrar importRecord("record-import", [] { return std::make_unique<TFormImportRecord>(PreparedFlow(false)); });

TScreenRegistrar importRefused("record-import-refused",
                               [] { return std::make_unique<TFormImportRecord>(PreparedFlow(true)); });

}  // namespace
