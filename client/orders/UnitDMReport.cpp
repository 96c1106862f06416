/*
 * Draws an order row as one column of text on a page and uses that same drawing for printer, PDF
 * and preview. Print is the shared path: it opens a painter on the printer and lets DrawSheet fill
 * the page. PrintCommand2 and GetPDFFile both start from the order's JSON and turn it into a row
 * with FillReportRow, but the first goes on to the preview while the second writes a text file and
 * draws nothing. Captions reach the drawing already translated, so the preview has to renew them
 * itself when the language changes.
 */
#include "UnitDMReport.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitConfig.h"
#include "UnitFileInfos.h"

namespace {

// Draws text lines top-down, each advancing the pen by its own height.
class TSheetWriter {
 public:
  TSheetWriter(QPainter& Painter, const QRectF& Page) : FPainter(Painter), FPage(Page), FY(Page.top()) {}
  void Line(const QString& Text, double PointSize = 10, bool Bold = false, double Indent = 0) {
    // Starts from the painter's font, so the family stays and size and weight change. The font
    // remains set afterwards, and Space measures with it.
    QFont font = FPainter.font();
    font.setPointSizeF(PointSize);
    font.setBold(Bold);
    FPainter.setFont(font);
    // Indent is in millimetres: 5 at 300 dpi is 5 * 300 / 25.4, about 59 device units. The width
    // shrinks by as much, so the right edge stays in place.
    const QRectF box(FPage.left() + Indent * Unit(), FY, FPage.width() - Indent * Unit(), FPage.bottom() - FY);
    QRectF used;
    // An empty text is drawn as a blank so that it still takes up a line. The rectangle reported
    // back covers the wrapped lines too, and its height moves the pen.
    FPainter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Text.isEmpty() ? " " : Text, &used);
    FY += used.height();
  }
  // The height is that of the font last used, so the same gap is larger after the 14 point title
  // than after a 10 point line.
  void Space(double Lines = 1) { FY += Lines * QFontMetricsF(FPainter.font(), FPainter.device()).height(); }
  void Rule() {
    FPainter.drawLine(QPointF(FPage.left(), FY), QPointF(FPage.right(), FY));
    Space(0.5);
  }
  // One millimetre in device units.
  double Unit() const { return FPainter.device()->logicalDpiX() / 25.4; }

 private:
  QPainter& FPainter;
  QRectF FPage;
  double FY;
};

}  // namespace

std::string OrderPartnerName() { return Config().PartnerData().Name; }
std::string OrderProgramVersion() { return GetProgramVersion(); }

void TDMReport::DrawSheet(QPainter& Painter, const QRectF& Page, const TReportRow& Row) {
  Painter.save();
  TSheetWriter w(Painter, Page);
  // BuildOrder joins the address lines with CRLF; here each becomes a bold line of its own.
  for (const QString& line : Q(Row["advisor_adress"]).split(QStringLiteral("\r\n"))) w.Line(line, 11, true);
  w.Line(Q(Row["trad_tel"] + " " + Row["advisor_phone"]));
  // FillReportRow leaves caption and number empty for an ophthalmologist, and the whole line then
  // drops out.
  if (!Row["trad_account"].empty()) w.Line(Q(Row["trad_account"] + " " + Row["advisor_account"]));
  w.Space(2);
  w.Line(Q(Row["wearer_lastname"] + " " + Row["wearer_firstname"]), 11, true);
  w.Line(Q(Row["trad_birthdate"] + ": " + Row["wearer_birthdate"]));
  w.Space(2);
  w.Line(Q(Row["trad_title"]), 14, true);
  w.Rule();
  auto eyeBlock = [&](bool Shown, const char* Heading, const char* Prefix) {
    if (!Shown) return;  // an eye without a lens leaves no heading on the sheet
    // The prefix selects the eye's fields: "er_" and "model" read "er_model".
    const std::string p = Prefix;
    w.Space();
    w.Line(Q(Row[Heading]), 12, true);
    w.Line(Q(Row["trad_model"] + " : " + Row[p + "model"]), 10, false, 5);
    w.Line(Q(Row["trad_material"] + " : " + Row[p + "material"]), 10, false, 5);
    w.Line(Q(Row["trad_characteristics"] + " : " + Row[p + "results"]), 10, false, 5);
  };
  eyeBlock(Row.RightEyeOK, "trad_right_eye", "er_");
  eyeBlock(Row.LeftEyeOK, "trad_left_eye", "el_");
  w.Space(2);
  // When both eyes have the same advice BuildOrder leaves this one empty, and the text appears
  // once, below.
  w.Line(Q(Row["er_advice"]), 9);
  w.Space(2);
  w.Line(Q(Row["el_advice"]), 9);
  QFont font = Painter.font();
  font.setPointSizeF(8);
  font.setBold(false);
  Painter.setFont(font);
  // The footer is placed against the bottom of the page and does not depend on where the pen
  // stopped.
  Painter.drawText(Page, Qt::AlignBottom | Qt::AlignHCenter,
                   Q(TranslateConstant("SoftVersion") + " " + Row["soft_version"]));
  Painter.restore();
}

void TDMReport::SetUpPrinter(QPrinter& Printer) {
  Printer.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 20), QPageLayout::Millimeter));
}

bool TDMReport::Print(QPrinter& Printer, const TReportRow& Row) {
  QPainter painter;
  if (!painter.begin(&Printer)) return false;
  // The painter's origin already lies at the corner inside the margins, so only the size of the
  // paint rectangle is used; its own offset would count the margins twice.
  DrawSheet(painter, QRectF(QPointF(0, 0), Printer.pageLayout().paintRectPixels(Printer.resolution()).size()), Row);
  return painter.end();
}

bool TDMReport::PrintToPdf(const TReportRow& Row, const QString& FileName) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(FileName);
  SetUpPrinter(printer);
  return Print(printer, Row);
}

bool TDMReport::Preview(const TReportRow& Row, QWidget* Parent) {
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer);
  QPrintPreviewDialog preview(&printer, Parent);
  // The sheet speaks the interface language, also when it changes while the preview is open.
  TReportRow shown = Row;
  // Runs each time the preview needs its page, from the local row. Renewing the captions in that
  // row and asking for an update is therefore enough to redraw the sheet.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) { Print(*p, shown); });
  OnLanguageChange(&preview, [&] {
    SetReportCaptions(shown);
    if (auto* view = preview.findChild<QPrintPreviewWidget*>()) view->updatePreview();
  });
  // The preview accepts only after it sent the job to the printer.
  return preview.exec() == QDialog::Accepted;
}

bool TDMReport::PrintCommand2(const nlohmann::ordered_json& Data, TAdvisorType AdvisorType, QWidget* Parent) {
  return Preview(FillReportRow(Data, AdvisorType, OrderPartnerName(), OrderProgramVersion()), Parent);
}

std::string TDMReport::GetPDFFile(const nlohmann::ordered_json& Data) {
  // The type is fixed to optician, so the account number is kept in the file. The result is the
  // path of a text file, and WriteOrderFile throws when it cannot be written.
  const TReportRow row = FillReportRow(Data, TAdvisorType::atOptician, OrderPartnerName(), OrderProgramVersion());
  return WriteOrderFile(OrderFileText(row)).string();
}
