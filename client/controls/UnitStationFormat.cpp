/*
 * Reads the decimal separator from the format settings at each call.
 */
#include "UnitStationFormat.h"

#include "UnitFormatSettings.h"

QChar StationDecimalSeparator() { return QLatin1Char(FormatSettings().DecimalSeparator); }
