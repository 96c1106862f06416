#pragma once
// Binding of the Tomey TMS-4 library, which hands the examination shown in the TMS-4 software's "Single Map"
// window to other programs. The library is loaded once from an absolute, configured path (never from outside
// input) and each entry is looked up at every call; a missing entry is no error, its reader returns false.
// GUI thread only.

#include "UnitCommonTypes.h"
#include "UnitDateUtils.h"
#include "UnitSettings.h"  // the two settings of the binding and their defaults

#include <cstdint>
#include <string>

inline constexpr int TmsExamPathBufferSize = 512;
inline constexpr int TmsPatientBufferSize = 472;
inline constexpr int TmsExamBufferSize = 80;

struct TMS_patient {
  std::string LastName;
  std::string FirstName;
  TDateTime DOB = 0;
  std::int32_t SEX = 0;
  std::string ID;
  std::string Address;
  std::string City;
  std::string ZipCode;
  std::string Phone;
  std::string Remarks;
  std::string Eye;
  double KFlat = 0;
  double KSteep = 0;
  std::int32_t KFlatAxe = 0;
};

struct TMS_patient2 {
  std::int32_t Exam = 0;
  TDateTime Date = 0;
  TDateTime Time = 0;  // time of day (date part 0)
  std::string VerTms;
  std::string VerDll;
  std::int32_t RateTms1 = 0;
  std::int32_t RateTms2 = 0;
  std::int32_t RateTms3 = 0;
  std::int32_t RateTms2N = 0;
  std::int32_t PupState = 0;
  float PupRadius = 0;
  float PupilX = 0;
  float PupilY = 0;
  float PupilD = 0;
};

// Library path: the one set here, else the station's setting "TmsDllPath" (default DefaultTmsDllPath), read when
// the library is loaded. A new path takes effect when no library is loaded yet.
void SetTmsDllPath(const std::string& Path);
std::string TmsDllPath();
// Examination path the binding starts from when the library gives none: the one set here, else the station's
// setting "TmsExamPath" (default DefaultTmsExamPath).
void SetTmsDefaultExamPath(const std::string& Path);
std::string TmsDefaultExamPath();

// Loads the library when it is not loaded yet; raises std::runtime_error (TranslateConstant of
// "DllTomeyUnavailable") when it cannot be loaded; the next call tries again.
void LoadTmsDll();
// Frees the library (program end; tests that switch libraries).
void UnloadTmsDll();

// The examination path, without extension; Path stays unchanged when the entry is missing or gives no path.
bool ReadTmsExamPath(std::string& Path);
bool ReadTmsPatient(TMS_patient& Patient);
bool ReadTmsExam(TMS_patient2& Exam);
bool ReadTmsHeights(TBlocks& Blocks);
bool ReadTmsRadius(TBlocks& Blocks);
bool ReadTmsPower(TBlocks& Blocks);
bool ReadTmsRoc(TBlocks& Blocks);
bool ReadTmsDio(TBlocks& Blocks);
bool ReadTmsRng(TBlocks& Blocks);
bool ReadTmsPupil(TPupille& Pupil);
bool ReadTmsCrc(std::int32_t (&Crc)[10]);
bool ReadTmsStats(float (&Stats)[20]);
bool ReadTms4(std::int32_t& Rate);

// Conversions of the raw layouts (texts are Windows-1252, fixed length, possibly without terminator).
// ConvertTmsPatient raises EConvertError for a keratometry text that is no number.
TMS_patient ConvertTmsPatient(const unsigned char (&Raw)[TmsPatientBufferSize]);
TMS_patient2 ConvertTmsExam(const unsigned char (&Raw)[TmsExamBufferSize]);
// "1975/04/23" (year first, one separator between the groups) to a date; 1 January 100 when it is no date.
TDateTime TmsTextToDate(const std::string& Text);
// "14:07:00" (or "14:07") to a time of day; 0 when it is no time.
TDateTime TmsTextToTime(const std::string& Text);
