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
  // Shows the preview; True only when the practitioner printed from it (a job was sent).
  static bool Preview(const TReportRow& Row, QWidget* Parent);

  // Fills the row from the order object and shows the order sheet; True when it was printed.
  static bool PrintCommand2(const nlohmann::ordered_json& Data, TAdvisorType AdvisorType, QWidget* Parent = nullptr);
  // The order as a text file in a new private temporary file; the caller deletes it.
  static std::string GetPDFFile(const nlohmann::ordered_json& Data);

  // What Preview does (tests and the screens program replace it).
  static std::function<bool(const TReportRow&, QWidget*)>& PreviewHook();
};

// The partner's name and the program version the order carries.
std::string OrderPartnerName();
std::string OrderProgramVersion();
