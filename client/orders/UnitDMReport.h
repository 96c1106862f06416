#pragma once
// The order sheet: the order's row drawn on an A4 page (printer, preview or PDF), and the order text file.

#include <QString>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "UnitOrder.h"

class QPainter;
class QPrinter;
class QRectF;
class QWidget;

class TDMReport {
 public:
  // Draws the sheet into the page rectangle (device units of the painter).
  static void DrawSheet(QPainter& Painter, const QRectF& Page, const TReportRow& Row);
  // Sets the printer up for the sheet: A4 portrait, margins 10, 10, 10 and 20 mm.
  static void SetUpPrinter(QPrinter& Printer);
  // Prints the sheet on the printer as it is set up; False when the printer cannot be painted on.
  static bool Print(QPrinter& Printer, const TReportRow& Row);
  // Writes the sheet as a PDF file.
  static bool PrintToPdf(const TReportRow& Row, const QString& FileName);
  // Shows the print preview dialog; True only when the practitioner printed from it (a job was sent).
  static bool Preview(const TReportRow& Row, QWidget* Parent);

  // Fills the row from the order object and shows the order sheet; True when it was printed.
  static bool PrintCommand2(const nlohmann::ordered_json& Data, TAdvisorType AdvisorType, QWidget* Parent = nullptr);
  // The order as a text file in a new private temporary file; the caller deletes it.
  static std::string GetPDFFile(const nlohmann::ordered_json& Data);
};

// Where the order dialog shows the sheet before it is printed: the print preview dialog in the program (the
// composition root passes it), a file in a test. True only when the sheet was printed.
class IOrderSheetPreview {
 public:
  virtual ~IOrderSheetPreview() = default;
  virtual bool Preview(const TReportRow& Row, QWidget* Parent) = 0;
};

// The print preview dialog (TDMReport::Preview).
class TPrintPreviewDialog : public IOrderSheetPreview {
 public:
  bool Preview(const TReportRow& Row, QWidget* Parent) override { return TDMReport::Preview(Row, Parent); }
};

// The partner's name and the program version the order carries.
std::string OrderPartnerName();
std::string OrderProgramVersion();
