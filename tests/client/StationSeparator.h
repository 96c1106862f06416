#pragma once
// Runs a widget test under both kinds of station format: a decimal comma (French stations) and a
// decimal point (the C locale). The station's separator is the core's format settings.

#include "UnitFormatSettings.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class StationSeparatorTest : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    FSaved = FormatSettings();
    FormatSettings().DecimalSeparator = GetParam();
  }
  void TearDown() override { FormatSettings() = FSaved; }

  // A number text as the station writes it: "7.35" -> "7,35" on a French station.
  QString N(const char* text) const {
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('.'), QLatin1Char(GetParam()));
    return s;
  }

 private:
  TFormatSettings FSaved;
};

inline std::string SeparatorName(const ::testing::TestParamInfo<char>& info) {
  return info.param == ',' ? "Comma" : "Point";
}
