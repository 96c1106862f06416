/*
 * Fetches the current examination from a dynamically loaded library and turns its raw records into
 * program types. Each reader names an entry and hands it a buffer; Entry loads the library on
 * first use, so a reader can raise the load error. Patient and examination data arrive as byte
 * records that are cut up by fixed offsets, while the measurement readers let the library write
 * straight into the caller's array. The calls share one library handle and two path overrides.
 */
#include "UnitTmsDirctCall.h"

#include "UnitFormatSettings.h"
#include "UnitMath.h"
#include "UnitWindows1252.h"
#include "UnitTranslations.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {

using TTmsEntry = std::int32_t (*)(void* Buffer);

std::string LibraryPath;
std::string ExamPathDefault;
void* Library = nullptr;

// Declared after the variables above, so it is destroyed before them and the handle is still there
// to close.
struct TLibraryRelease {
  ~TLibraryRelease() { UnloadTmsDll(); }
} ReleaseAtExit;

TTmsEntry Entry(const char* Name) {
  LoadTmsDll();
  return reinterpret_cast<TTmsEntry>(dlsym(Library, Name));
}

bool CallEntry(const char* Name, void* Buffer) {
  TTmsEntry entry = Entry(Name);
  return entry && entry(Buffer) != 0;
}

// A fixed-length field, copied by its length (there may be no terminator), cut at a zero byte, trimmed of blanks
// and control characters at both ends, decoded from Windows-1252.
std::string FieldText(const unsigned char* Raw, int Offset, int Length) {
  const char* begin = reinterpret_cast<const char*>(Raw + Offset);
  const char* end = begin + strnlen(begin, std::size_t(Length));  // what follows a zero byte is stale buffer
  // The unsigned cast keeps accented letters, from 0x80 up, from counting as blanks where char is
  // signed.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  return Windows1252ToUtf8(std::string_view(begin, std::size_t(end - begin)));
}

template <typename T>
T FieldValue(const unsigned char* Raw, int Offset) {
  T v;
  std::memcpy(&v, Raw + Offset, sizeof v);
  return v;
}

// Reads exactly Count digits. Value counts only when the result is true, since a failure midway
// leaves a partial number.
bool Digits(const std::string& S, std::size_t Pos, std::size_t Count, int& Value) {
  if (Pos + Count > S.size()) return false;
  Value = 0;
  for (std::size_t i = Pos; i < Pos + Count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(S[i]))) return false;
    Value = Value * 10 + (S[i] - '0');
  }
  return true;
}

double StrictKeratometry(const std::string& Text) {
  // Single precision, as the record keeps it.
  return double(float(StrToFloat(Text)));
}

}  // namespace

void SetTmsDllPath(const std::string& Path) { LibraryPath = Path; }
std::string TmsDllPath() { return LibraryPath.empty() ? Settings().TmsDllPath() : LibraryPath; }
void SetTmsDefaultExamPath(const std::string& Path) { ExamPathDefault = Path; }
std::string TmsDefaultExamPath() { return ExamPathDefault.empty() ? Settings().TmsExamPath() : ExamPathDefault; }

void LoadTmsDll() {
  if (Library) return;
  const std::string path = TmsDllPath();
  // Only an absolute path: a bare name would make dlopen search the library path.
  if (!path.empty() && path.front() == '/') Library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Library) throw std::runtime_error(TranslateConstant("DllTomeyUnavailable"));
}

void UnloadTmsDll() {
  if (Library) dlclose(Library);
  Library = nullptr;
}

bool ReadTmsExamPath(std::string& Path) {
  TTmsEntry entry = Entry("TMSGet_Singlemap_ExamPath");
  if (!entry) return false;
  // One byte more than the library may write, so the text always ends inside the buffer.
  char buffer[TmsExamPathBufferSize + 1] = {};
  std::int32_t n = entry(buffer);
  // The return value serves as a length: 600 becomes 512 and a negative value 0, which keeps
  // strnlen inside the buffer.
  n = std::clamp<std::int32_t>(n, 0, TmsExamPathBufferSize);
  std::size_t length = strnlen(buffer, std::size_t(n));
  // A non-zero return with an empty text still gives true and leaves Path unchanged, so true does
  // not prove that Path was set.
  if (length == 0) return n != 0;
  Path = Windows1252ToUtf8(std::string_view(buffer, length));
  return true;
}

TDateTime TmsTextToDate(const std::string& Text) {
  int year, month, day;
  TDateTime result;
  // Only the digit groups at 0, 5 and 8 are checked; the separators at 4 and 7 may be any
  // character.
  if (Digits(Text, 0, 4, year) && Digits(Text, 5, 2, month) && Digits(Text, 8, 2, day) &&
      TryEncodeDate(year, month, day, result))
    return result;
  return MinDateTime;
}

TDateTime TmsTextToTime(const std::string& Text) {
  int hour, minute, second = 0;
  TDateTime result;
  // Below 8 characters the seconds stay 0, so "14:07" works; from 8 on, positions 6 and 7 must be
  // digits.
  if (Digits(Text, 0, 2, hour) && Digits(Text, 3, 2, minute) && (Text.size() < 8 || Digits(Text, 6, 2, second)) &&
      TryEncodeTime(hour, minute, second, 0, result))
    return result;
  return 0;
}

// The fields follow one another without gaps, and the last, four bytes at 468, ends at the buffer
// size of 472; changing one length shifts each later offset.
TMS_patient ConvertTmsPatient(const unsigned char (&Raw)[TmsPatientBufferSize]) {
  TMS_patient p;
  p.LastName = FieldText(Raw, 0, 30);
  p.FirstName = FieldText(Raw, 30, 20);
  p.DOB = TmsTextToDate(FieldText(Raw, 50, 14));
  p.SEX = FieldValue<std::int32_t>(Raw, 64);
  p.ID = FieldText(Raw, 68, 20);
  p.Address = FieldText(Raw, 88, 40);
  p.City = FieldText(Raw, 128, 40);
  p.ZipCode = FieldText(Raw, 168, 16);
  p.Phone = FieldText(Raw, 184, 20);
  p.Remarks = FieldText(Raw, 204, 250);
  p.Eye = FieldText(Raw, 454, 2);
  p.KFlat = StrictKeratometry(FieldText(Raw, 456, 6));
  p.KSteep = StrictKeratometry(FieldText(Raw, 462, 6));
  p.KFlatAxe = FieldValue<std::int32_t>(Raw, 468);
  return p;
}

// Also laid out without gaps: the float at 76 ends at 80. Unreadable dates and times become their
// fallback values instead of raising.
TMS_patient2 ConvertTmsExam(const unsigned char (&Raw)[TmsExamBufferSize]) {
  TMS_patient2 e;
  e.Exam = FieldValue<std::int32_t>(Raw, 0);
  e.Date = TmsTextToDate(FieldText(Raw, 4, 14));
  e.Time = TmsTextToTime(FieldText(Raw, 18, 10));
  e.VerTms = FieldText(Raw, 28, 8);
  e.VerDll = FieldText(Raw, 36, 8);
  e.RateTms1 = FieldValue<std::int32_t>(Raw, 44);
  e.RateTms2 = FieldValue<std::int32_t>(Raw, 48);
  e.RateTms3 = FieldValue<std::int32_t>(Raw, 52);
  e.RateTms2N = FieldValue<std::int32_t>(Raw, 56);
  e.PupState = FieldValue<std::int32_t>(Raw, 60);
  e.PupRadius = FieldValue<float>(Raw, 64);
  e.PupilX = FieldValue<float>(Raw, 68);
  e.PupilY = FieldValue<float>(Raw, 72);
  e.PupilD = FieldValue<float>(Raw, 76);
  return e;
}

bool ReadTmsPatient(TMS_patient& Patient) {
  unsigned char raw[TmsPatientBufferSize] = {};
  if (!CallEntry("Read_patient_data", raw)) return false;
  // Assigned last, so Patient keeps its content if the entry fails or a keratometry text raises.
  Patient = ConvertTmsPatient(raw);
  return true;
}

bool ReadTmsExam(TMS_patient2& Exam) {
  unsigned char raw[TmsExamBufferSize] = {};
  if (!CallEntry("Read_pat_from_dll", raw)) return false;
  Exam = ConvertTmsExam(raw);
  return true;
}

bool ReadTmsHeights(TBlocks& Blocks) {
  // Cleared first, so cells the library does not write read 0, and a missing entry or failed load
  // leaves zeros rather than an earlier examination.
  Blocks.fill(0);
  return CallEntry("Read_height_from_dll", Blocks.data());
}
bool ReadTmsRadius(TBlocks& Blocks) { return CallEntry("Read_rad_from_dll", Blocks.data()); }
bool ReadTmsPower(TBlocks& Blocks) { return CallEntry("Read_pow_from_dll", Blocks.data()); }
bool ReadTmsRoc(TBlocks& Blocks) { return CallEntry("Read_roc_from_dll", Blocks.data()); }
bool ReadTmsDio(TBlocks& Blocks) {
  Blocks.fill(0);
  return CallEntry("Read_dio_from_dll", Blocks.data());
}
bool ReadTmsRng(TBlocks& Blocks) {
  Blocks.fill(0);
  return CallEntry("Read_rng_from_dll", Blocks.data());
}
bool ReadTmsPupil(TPupille& Pupil) {
  Pupil.fill(0);
  return CallEntry("Read_pup_from_dll", Pupil.data());
}
bool ReadTmsCrc(std::int32_t (&Crc)[10]) { return CallEntry("Read_crc_from_dll", Crc); }
bool ReadTmsStats(float (&Stats)[20]) { return CallEntry("Read_sta_from_dll", Stats); }
// The caller's integer is itself the buffer, so the entry's return value only signals success, and
// Rate is meaningful only after true.
bool ReadTms4(std::int32_t& Rate) { return CallEntry("Read_tms4_from_dll", &Rate); }
