#pragma once
// Small types and routines that the eye data model, the computation and the lens frames share.

#include <cstdint>
#include <span>
#include <string>

#include "UnitFormatSettings.h"
#include "UnitWidgetSeams.h"

// Sub-type of a catalog lens, equal to the catalog's lens type identifier (0 when not set): rigid 1 to 3, soft 4
// to 7, orthokeratology 8 and 9.
enum TLensSubType : std::uint8_t {
  lstUnknown,
  lstLruSpheric,
  lstLruToric,
  lstQuorel,
  lstLshSpheric,
  lstLshToric,
  lstLshMultiSpheric,
  lstLshMultiToric,
  lstOrthokM,
  lstOrthokH
};

// The record JSON keys the eyes "og" (left) and "od" (right).
enum TEyeSide : std::uint8_t { esLeft, esRight };

// The two forms of the one-line lens text: for printing or for the screen.
enum TResult : std::uint8_t { rPrint, rView };

// Marks the follow-up lens frames: a frame that can be cast to IOther is a follow-up frame, any other a
// first-lens frame. It has no operations.
class IOther {
 public:
  virtual ~IOther() = default;
};

// Gives the controls the tab orders 0, 1, 2, ... in array order.
void SetTabOrders(std::span<ITabOrderSink* const> Controls);

// Empty for NaN; else the number rounded to 6 significant digits, written in the station's number format with
// thousands separators and exactly two decimals ("1 234,50", "7.80"). FloatToText0 writes no decimals.
std::string FloatToText2(float Value, const TFormatSettings& Settings = FormatSettings());
std::string FloatToText0(float Value, const TFormatSettings& Settings = FormatSettings());
// The thousands separator that goes with the station's decimal separator: a no-break space beside a decimal
// comma, a comma beside a decimal point.
std::string ThousandSeparatorOf(const TFormatSettings& Settings);

// 0 for NaN, else the value.
float NaNToZero(float Value);

// Value unchanged when Enabled is False, when either number is NaN or when Step is not above 0; otherwise Step
// times the nearest integer to Value/Step (halves to even), the quotient taken in extended precision.
float RoundToStep(bool Enabled, float Value, float Step);
