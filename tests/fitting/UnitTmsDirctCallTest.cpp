// Conversions of the TMS-4 library's raw layouts.

#include "UnitFormatSettings.h"
#include "UnitTmsDirctCall.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Adds no terminator, so the bytes after the text keep whatever filled the buffer before.
void Put(unsigned char* Raw, int Offset, const std::string& Bytes) {
  std::memcpy(Raw + Offset, Bytes.data(), Bytes.size());
}

template <typename T>
void PutValue(unsigned char* Raw, int Offset, T V) {
  // Copied bytewise because an offset into the raw buffer need not be aligned for T.
  std::memcpy(Raw + Offset, &V, sizeof V);
}

}  // namespace

TEST(TmsDirctCall, PatientLayout) {
  unsigned char raw[TmsPatientBufferSize];
  std::memset(raw, ' ', sizeof raw);
  // The explicit length 14 keeps the embedded NUL and the bytes after it. The converted name must
  // stop at the NUL.
  Put(raw, 0, std::string("MARTIN\0garbage", 14));
  std::memset(raw + 30, 'X', 20);  // a full field without terminator
  Put(raw, 50, "1975/04/23");
  PutValue<std::int32_t>(raw, 64, 1);
  Put(raw, 68, "\t ID7 \r");
  // E7 is the single Latin-1 byte for ç; the converted city is compared with the character as this
  // source encodes it.
  Put(raw, 128, "Besan\xE7on");
  Put(raw, 454, "OD");
  Put(raw, 456, "43.25 ");
  // A decimal comma ended by a NUL must read the same as the point padded with a blank above: both
  // give 43.25.
  Put(raw, 462, std::string("43,25\0", 6));
  PutValue<std::int32_t>(raw, 468, 95);
  TMS_patient p = ConvertTmsPatient(raw);
  EXPECT_EQ(p.LastName, "MARTIN");
  EXPECT_EQ(p.FirstName, std::string(20, 'X'));
  EXPECT_EQ(p.DOB, EncodeDate(1975, 4, 23));
  EXPECT_EQ(p.SEX, 1);
  EXPECT_EQ(p.ID, "ID7");
  EXPECT_EQ(p.City, "Besançon");
  EXPECT_EQ(p.Address, "");
  EXPECT_EQ(p.Eye, "OD");
  EXPECT_EQ(p.KFlat, 43.25);
  EXPECT_EQ(p.KSteep, 43.25);
  EXPECT_EQ(p.KFlatAxe, 95);

  // Unlike a blank address, which becomes an empty text, a blank or malformed K value throws. The
  // rest of the buffer stays valid, so the exception comes from this field.
  Put(raw, 456, "      ");
  EXPECT_THROW(ConvertTmsPatient(raw), EConvertError);
  Put(raw, 456, "4x.25 ");
  EXPECT_THROW(ConvertTmsPatient(raw), EConvertError);
}

TEST(TmsDirctCall, DatesAreBuiltFromTheirNumbersWhateverTheStationFormat) {
  // The format settings are global, so the copy is put back after the loop for the tests that
  // follow.
  TFormatSettings saved = FormatSettings();
  for (const char* format : {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy-mm-dd"}) {
    FormatSettings().ShortDateFormat = format;
    EXPECT_EQ(TmsTextToDate("1975/04/23"), EncodeDate(1975, 4, 23)) << format;
    EXPECT_EQ(TmsTextToDate("1975-04-23"), EncodeDate(1975, 4, 23)) << format;
  }
  FormatSettings() = saved;
  EXPECT_EQ(TmsTextToDate(""), MinDateTime);
  // A month 13, a 30 February or a two-digit year gives MinDateTime without an exception;
  // unreadable times give 0.
  EXPECT_EQ(TmsTextToDate("1975/13/23"), MinDateTime);
  EXPECT_EQ(TmsTextToDate("1975/02/30"), MinDateTime);
  EXPECT_EQ(TmsTextToDate("75/04/23"), MinDateTime);
  EXPECT_NEAR(TmsTextToTime("14:07:30"), EncodeTime(14, 7, 30, 0), 1e-12);
  EXPECT_NEAR(TmsTextToTime("09:05"), EncodeTime(9, 5, 0, 0), 1e-12);
  EXPECT_EQ(TmsTextToTime("25:00:00"), 0);
  EXPECT_EQ(TmsTextToTime("noon"), 0);
}

TEST(TmsDirctCall, ExaminationLayout) {
  unsigned char raw[TmsExamBufferSize] = {};
  PutValue<std::int32_t>(raw, 0, 12);
  Put(raw, 4, "2024/05/06");
  Put(raw, 18, "14:07:30");
  Put(raw, 28, "4.1.2   ");
  Put(raw, 36, "2.0");
  // Consecutive values show which slot a field is read from: RateTms1 is the first integer, 10 at
  // offset 44, and PupState the fifth, 14 at offset 60. The floats follow at 64, with PupilD the
  // fourth, 0.5 + 3 = 3.5.
  for (int i = 0; i < 5; ++i) PutValue<std::int32_t>(raw, 44 + 4 * i, 10 + i);
  for (int i = 0; i < 4; ++i) PutValue<float>(raw, 64 + 4 * i, 0.5f + i);
  TMS_patient2 e = ConvertTmsExam(raw);
  EXPECT_EQ(e.Exam, 12);
  EXPECT_EQ(e.Date, EncodeDate(2024, 5, 6));
  EXPECT_NEAR(e.Time, EncodeTime(14, 7, 30, 0), 1e-12);
  EXPECT_EQ(e.VerTms, "4.1.2");
  EXPECT_EQ(e.VerDll, "2.0");
  EXPECT_EQ(e.RateTms1, 10);
  EXPECT_EQ(e.PupState, 14);
  EXPECT_EQ(e.PupRadius, 0.5f);
  EXPECT_EQ(e.PupilD, 3.5f);
}
