// The practitioner, wearer and practitioner-list dialogs in their typical states, without a server.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "FakeClientServices.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateFieldEdit.h"
#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisors.h"
#include "UnitFormWearer.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitScreens.h"

namespace {

// The user mode of the screens: no server is asked, no record open.
FakeClientServices& Services(TAdvisorType Mode) {
  // One set of services serves all calls, and the catalogue and materials are built only at the
  // first one.
  static FakeClientServices services;
  static bool ready = false;
  if (!ready) {
    LensCatalog.Load();
    BuildMaterialsTable();
    ready = true;
  }
  // Another window's services may have been installed since the last call.
  SetClientServices(&services);
  services.Mode = Mode;
  services.RecordOpen = false;
  return services;
}

TClientModuleVusk& NoServer() {
  static TClientModuleVusk module;
  return module;
}

// Built with UserJson, so the sample keeps the same members as a user that is sent. The id is
// taken out because Prepare receives it as a separate argument.
nlohmann::ordered_json StoredUser() {
  TAdvisorFields f;
  f.Lastname = "Lefèvre";
  f.Firstname = "Hélène";
  f.PostalCode = "69003";
  f.City = "Lyon";
  f.Country = "France (metropole)";
  f.Mail = "h.lefevre@optique-lyon.fr";
  f.Phone = "04 78 00 00 00";
  f.AccountNumber = "C-1024";
  f.Qualification = "DU contactologie 2015";
  f.TextOrthok = "Porter les lentilles chaque nuit, au moins 8 heures.";
  f.VOK = EncodeDate(2021, 6, 14);
  TClientAdvisorPreferences p;
  p.SetDefault();
  p.Topograph = 3;
  p.VisualAcuityScaleVL = static_cast<TVisualAcuityScale>(1);
  p.PreferedLensRigidUni = 4;
  p.PreferedLensRigidMulti = 11;
  p.PreferedLensVOKMyopia = 31;
  p.MyopiaControl = true;
  nlohmann::ordered_json user = UserJson(7, f, p);
  user.erase("id");
  return user;
}

std::unique_ptr<QWidget> Advisors(TAdvisorType Mode, bool Existing, int Tab) {
  // Installed before the form is constructed, so the form finds the services with this mode
  // already in place.
  Services(Mode);
  auto form = std::make_unique<TFormAdvisors>(nullptr, Mode == TAdvisorType::atOstrevane);
  const nlohmann::ordered_json user = StoredUser();
  // The user object ends with this function while the form lives on. A new practitioner is shown
  // with id 0 and no user.
  form->Prepare(Existing ? 7 : 0, Mode, Existing ? &user : nullptr, 2);
  form->TabControl->setCurrentIndex(Tab);
  return form;
}

std::unique_ptr<QWidget> Wearer(bool Namesakes) {
  // Id 0 makes this a new wearer. Prepare() is not called and SetFields() supplies the sample
  // instead.
  auto form = std::make_unique<TFormWearer>(NoServer(), 0, 1);
  form->SetFields({"Paul", "Martinez", "05/03/2012", "Première adaptation en orthokératologie."});
  if (Namesakes) {
    // Feeds the flow an answer shaped like the server's. In the nested braces, a list whose
    // elements are all pairs starting with a string becomes a JSON object, and the list of the two
    // wearers becomes an array. Two entries put the flow in Duplicates, which ShowStep() then
    // displays.
    form->Flow().TakeNamesakes({{"wearers_list",
                                 {{{"id", 12}, {"Firstname", "Paul"}, {"Lastname", "Martinez"}},
                                  {{"id", 31}, {"Firstname", "Paula"}, {"Lastname", "Martinez-Roche"}}}}});
    form->ShowStep();
  }
  return form;
}

std::unique_ptr<QWidget> Selection() {
  auto form = std::make_unique<TFormAdvisorSelection>(&NoServer());
  // The rows go straight into the flow, so ShowRows() has something to display without a server.
  form->Flow.Rows = {
      {"Bonnard Léa (04 72 11 22 33)", 1}, {"Durand Anne (01 23 45 67 89)", 2}, {"Lefèvre Hélène (04 78 00 00 00)", 3}};
  form->Flow.Selected = 1;
  form->ShowRows();
  return form;
}

// Each registrar pairs a screen name with a lambda that builds the window when it is called. The
// last argument of Advisors is the tab, counted from 0: 1 opens the preferences, 2 the lens texts
// and 3 the maker's tab.
TScreenRegistrar r1("advisors-new-optician", [] { return Advisors(TAdvisorType::atOptician, false, 0); });
TScreenRegistrar r2("advisors-edit-maker", [] { return Advisors(TAdvisorType::atOstrevane, true, 0); });
TScreenRegistrar r3("advisors-preferences-maker", [] { return Advisors(TAdvisorType::atOstrevane, true, 1); });
TScreenRegistrar r4("advisors-lens-texts", [] { return Advisors(TAdvisorType::atOptician, false, 2); });
TScreenRegistrar r5("advisors-maker-tab", [] { return Advisors(TAdvisorType::atOstrevane, true, 3); });
TScreenRegistrar r6("wearer-edit", [] { return Wearer(false); });
TScreenRegistrar r7("wearer-namesakes", [] { return Wearer(true); });
TScreenRegistrar r8("advisor-selection", [] { return Selection(); });

}  // namespace
