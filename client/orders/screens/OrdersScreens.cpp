// The order dialog and the order sheet as the practitioner sees them, from fixture lenses.
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include "UnitClientModuleVusk.h"
#include "UnitDMReport.h"
#include "UnitEyeData.h"
#include "UnitFormPrint.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitScreens.h"

namespace {

// Every fixture lens shares the same values except CZ. CZ and CZs get one figure, as PZ and PZs
// do.
void OrthoK(TEyeData& Eye, float Cz) {
  Eye.SetDataInteger("model_id", lmVOKM);
  Eye.SetDataText("material", "matXO2");
  for (auto [key, value] :
       {std::pair{"CZ", Cz}, {"CZs", Cz}, {"PZ", 7.6F}, {"PZs", 7.6F}, {"A", 0.0F}, {"M", 3.0F}, {"diameter", 11.0F}})
    Eye.SetDataFloat(key, value);
  Eye.CreationDate = "2026-12-16T10:00:00.000Z";
}

// TOrderFlow keeps a reference to the module, so it has to outlive any flow built here. The static
// is made on the first call and stays until the program ends.
TClientModuleVusk& ScreensModule() {
  static TClientModuleVusk module;
  return module;
}

// The dialog's "Exporter" is not pressed on a screen.
struct TNoExport : IRecordExportDialog {
  void ExportRecord(const std::string&, std::int32_t, QWidget*) override {}
} NoExport;

// Loads the lens catalog and the materials table before any lens is made, then builds a flow from
// ready tracks, without a record read from the server.
std::unique_ptr<TOrderFlow> FixtureFlow() {
  LensCatalog.Load();
  BuildMaterialsTable();
  std::vector<std::pair<std::unique_ptr<TEyeData>, std::unique_ptr<TEyeData>>> tracks;
  // Three tracks stay under MaxOrderTracks (4). CZ grows by 0.05 a track: the left eye goes 8.40,
  // 8.45, 8.50 and the right 8.30, 8.35, 8.40, so each track can be told apart.
  for (int p = 0; p < 3; ++p) {
    auto left = std::make_unique<TEyeData>(), right = std::make_unique<TEyeData>();
    OrthoK(*left, 8.4F + 0.05F * p);
    OrthoK(*right, 8.3F + 0.05F * p);
    left->Position = right->Position = p;
    // The left eye goes first in the pair, as the TOrderFlow constructor expects.
    tracks.emplace_back(std::move(left), std::move(right));
  }
  nlohmann::ordered_json infos = {{"record_print_date", ""},
                                  {"record_export_date", "02/12/2026"},
                                  {"wearer_lastname", "Moreau"},
                                  {"wearer_firstname", "Léa"},
                                  {"wearer_birthdate", "2001-02-03"}};
  return std::make_unique<TOrderFlow>(ScreensModule(), 1, std::move(tracks), infos, TAdvisorType::atOptician);
}

// The order is written out by hand in place of a BuildOrder result. Only the left eye has an
// advice, so the sheet is drawn with one empty and one filled.
TReportRow FixtureRow() {
  const nlohmann::ordered_json order = {{"advisor_adress", "Martin Anne\r\n69001 Lyon\r\nFrance"},
                                        {"advisor_phone", "04 72 00 00 00"},
                                        {"advisor_mail", "anne.martin@example.fr"},
                                        {"advisor_account", "C-1042"},
                                        {"wearer_firstname", "Léa"},
                                        {"wearer_lastname", "Moreau"},
                                        {"wearer_birthdate", "2001-02-03"},
                                        {"er_advice", ""},
                                        {"el_advice", "Porter les lentilles chaque nuit, 8 heures au moins."},
                                        {"er_model", "VOKM Jeune"},
                                        {"er_material", "XO2 Bleu"},
                                        {"er_results", "CZ 8.30  PZ 7.60  M 3.00  Ø 11.00"},
                                        {"el_model", "VOKM Jeune"},
                                        {"el_material", "XO2 Vert"},
                                        {"el_results", "CZ 8.40  PZ 7.60  M 3.00  Ø 11.00"}};
  return FillReportRow(order, TAdvisorType::atOptician, "Ostrevane", "1.0.0");
}

TScreenRegistrar dialog("orders-dialog", [] {
  auto form = std::make_unique<TFormPrint>(FixtureFlow(), NoExport);
  return std::unique_ptr<QWidget>(std::move(form));
});

TScreenRegistrar sheet("orders-sheet", [] {
  // An A4 page at 96 dots per inch with the printer's margins.
  const double mm = 96 / 25.4;
  // 210 x 297 mm at about 3.78 dots per mm gives 793 x 1122 pixels, fractions cut off.
  QImage page(int(210 * mm), int(297 * mm), QImage::Format_RGB32);
  // Set before the painter opens: fonts sized in points take their pixel size from the image's
  // resolution, here 3779 dots per metre.
  page.setDotsPerMeterX(int(96 / 0.0254));
  page.setDotsPerMeterY(int(96 / 0.0254));
  page.fill(Qt::white);
  {
    // The inner block ends the painter before the page is turned into a pixmap.
    QPainter painter(&page);
    TDMReport::DrawSheet(painter, QRectF(10 * mm, 10 * mm, 190 * mm, 267 * mm), FixtureRow());
  }
  auto label = std::make_unique<QLabel>();
  label->setPixmap(QPixmap::fromImage(page));
  label->setFixedSize(page.size());
  return std::unique_ptr<QWidget>(std::move(label));
});

}  // namespace
