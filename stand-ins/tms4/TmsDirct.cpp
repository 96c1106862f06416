// Stand-in for the TMS-4 library: serves the examination of one file (format in README.md) through the entries
// the TMS-4 binding calls. Each entry fills the caller's buffer and returns 0 on failure.

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#define TMS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each grid buffer a caller passes must hold this many 32-bit integers.
constexpr int GridCells = 8704;

// A non-empty environment variable wins, then a file in this library's own folder, then one in the
// working directory.
std::string ExamFile() {
  if (const char* env = std::getenv("TESSALUNE_TMS4_EXAM"); env && *env) return env;
  Dl_info info{};
  // Looking up the address of a function in here finds the file this code was loaded from. A
  // library at "lib/a.so" gives "lib/tms4-exam.tms"; a name without a slash gives
  // "./tms4-exam.tms".
  if (dladdr(reinterpret_cast<void*>(&ExamFile), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/tms4-exam.tms";
  }
  return "tms4-exam.tms";
}

// The examination, read anew at every call so that a new examination shows at once.
std::map<std::string, std::string> ReadExam(bool& Found) {
  std::map<std::string, std::string> values;
  std::ifstream in(ExamFile(), std::ios::binary);
  // Tells a file that cannot be opened from one that holds no values; both give an empty map.
  Found = bool(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits, so "Remarks=a=b" stores "a=b". Blanks around key and value are
    // kept, and the last of several lines with the same key wins.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

bool Has(const std::map<std::string, std::string>& V, const char* Key) { return V.count(Key) != 0; }

// A missing key reads as empty text, which becomes blanks in a text field and 0 in a number field.
std::string Get(const std::map<std::string, std::string>& V, const char* Key) {
  auto it = V.find(Key);
  return it == V.end() ? std::string() : it->second;
}

// A fixed-length text field: the text cut to the length, the rest blank (no terminator, as the original does).
void PutText(unsigned char* Buffer, int Offset, int Length, const std::string& Text) {
  std::memset(Buffer + Offset, ' ', std::size_t(Length));
  std::memcpy(Buffer + Offset, Text.data(), std::min<std::size_t>(Text.size(), std::size_t(Length)));
}

template <typename T>
void PutValue(unsigned char* Buffer, int Offset, T Value) {
  // Copying bytes works at any alignment of the buffer. The type of Value sets the width written,
  // so callers must pass exactly the field's type; here that is a 4-byte integer or float.
  std::memcpy(Buffer + Offset, &Value, sizeof Value);
}

std::int32_t ToInt(const std::string& S) { return std::int32_t(std::strtol(S.c_str(), nullptr, 10)); }
// The number at the start of S ('.' as separator, whatever the host program's locale); 0 when there is none.
float ToFloat(const std::string& S) {
  const char* first = S.data();
  const char* last = first + S.size();
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  // std::from_chars accepts a minus sign but not a plus, so "+3.5" would otherwise read as 0.
  if (first < last && *first == '+') ++first;
  float value = 0;
  return std::from_chars(first, last, value).ec == std::errc() ? value : 0.0F;
}

// Reads Count numbers separated by white space; the type of Out decides how they are parsed. Too
// few numbers, or one that does not fit the type, give 0, and further ones are ignored. In an
// integer list "1.5" fails: 1 is read, then ".5" is no integer.
template <typename T>
std::int32_t ReadList(const char* Key, T* Out, int Count) {
  bool found = false;
  auto v = ReadExam(found);
  if (!found || !Has(v, Key)) return 0;
  std::istringstream values(Get(v, Key));
  // A new stream takes the global locale, which the host program may have changed; the classic one
  // keeps '.' as the decimal separator.
  values.imbue(std::locale::classic());
  for (int i = 0; i < Count; ++i) {
    T x{};
    if (!(values >> x)) return 0;
    // Values go straight into the caller's buffer, so after a return of 0 its first cells may
    // already be overwritten.
    Out[i] = x;
  }
  return 1;
}

}  // namespace

#ifndef TMS4_PARTIAL
// Returns the length of the examination's path without its ".tms" ending, so "tms4-exam.tms" gives
// "tms4-exam" and 9. The buffer must hold 512 bytes; a path of 512 or more is refused, so a zero
// byte always follows the text.
TMS_EXPORT std::int32_t TMSGet_Singlemap_ExamPath(char* Buffer) {
  bool found = false;
  ReadExam(found);
  if (!found) return 0;
  std::string path = ExamFile();
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tms") == 0) path.resize(path.size() - 4);
  if (path.size() >= 512) return 0;
  std::memset(Buffer, 0, 512);
  std::memcpy(Buffer, path.data(), path.size());
  return std::int32_t(path.size());
}
#endif

// Fills a record of 472 bytes whose fields follow one another without gaps: the remarks start at
// 204 and take 250, so the eye starts at 454. Changing one length shifts every later offset. KFlat
// and KSteep are text, KFlatAxe an integer. Missing keys still give 1; only a file that cannot be
// opened gives 0.
TMS_EXPORT std::int32_t Read_patient_data(unsigned char* Buffer) {
  bool found = false;
  auto v = ReadExam(found);
  if (!found) return 0;
  std::memset(Buffer, 0, 472);
  PutText(Buffer, 0, 30, Get(v, "LastName"));
  PutText(Buffer, 30, 20, Get(v, "FirstName"));
  PutText(Buffer, 50, 14, Get(v, "DOB"));
  PutValue(Buffer, 64, ToInt(Get(v, "SEX")));
  PutText(Buffer, 68, 20, Get(v, "ID"));
  PutText(Buffer, 88, 40, Get(v, "Address"));
  PutText(Buffer, 128, 40, Get(v, "City"));
  PutText(Buffer, 168, 16, Get(v, "ZipCode"));
  PutText(Buffer, 184, 20, Get(v, "Phone"));
  PutText(Buffer, 204, 250, Get(v, "Remarks"));
  PutText(Buffer, 454, 2, Get(v, "Eye"));
  PutText(Buffer, 456, 6, Get(v, "KFlat"));
  PutText(Buffer, 462, 6, Get(v, "KSteep"));
  PutValue(Buffer, 468, ToInt(Get(v, "KFlatAxe")));
  return 1;
}

// Same scheme as Read_patient_data, in a record of 80 bytes: an integer, four texts up to byte 44,
// five integers up to 64, then four floats.
TMS_EXPORT std::int32_t Read_pat_from_dll(unsigned char* Buffer) {
  bool found = false;
  auto v = ReadExam(found);
  if (!found) return 0;
  std::memset(Buffer, 0, 80);
  PutValue(Buffer, 0, ToInt(Get(v, "Exam")));
  PutText(Buffer, 4, 14, Get(v, "ExamDate"));
  PutText(Buffer, 18, 10, Get(v, "ExamTime"));
  PutText(Buffer, 28, 8, Get(v, "VerTms"));
  PutText(Buffer, 36, 8, Get(v, "VerDll"));
  const char* ints[] = {"RateTms1", "RateTms2", "RateTms3", "RateTms2N", "PupState"};
  // The order of the names sets the offsets: RateTms2N, at i = 3, lands at 44 + 12 = 56.
  for (int i = 0; i < 5; ++i) PutValue(Buffer, 44 + 4 * i, ToInt(Get(v, ints[i])));
  const char* reals[] = {"PupRadius", "PupilX", "PupilY", "PupilD"};
  for (int i = 0; i < 4; ++i) PutValue(Buffer, 64 + 4 * i, ToFloat(Get(v, reals[i])));
  return 1;
}

TMS_EXPORT std::int32_t Read_height_from_dll(std::int32_t* Grid) { return ReadList("Heights", Grid, GridCells); }
TMS_EXPORT std::int32_t Read_rad_from_dll(std::int32_t* Grid) { return ReadList("Radius", Grid, GridCells); }
#ifndef TMS4_PARTIAL
TMS_EXPORT std::int32_t Read_pow_from_dll(std::int32_t* Grid) { return ReadList("Power", Grid, GridCells); }
#endif
TMS_EXPORT std::int32_t Read_roc_from_dll(std::int32_t* Grid) { return ReadList("Iroc", Grid, GridCells); }
#ifndef TMS4_PARTIAL
TMS_EXPORT std::int32_t Read_dio_from_dll(std::int32_t* Grid) { return ReadList("Dio", Grid, GridCells); }
#endif
TMS_EXPORT std::int32_t Read_rng_from_dll(std::int32_t* Grid) { return ReadList("Rng", Grid, GridCells); }
TMS_EXPORT std::int32_t Read_pup_from_dll(std::int32_t* Pupil) { return ReadList("Pupil", Pupil, 256); }
TMS_EXPORT std::int32_t Read_crc_from_dll(std::int32_t* Crc) { return ReadList("Crc", Crc, 10); }
#ifndef TMS4_PARTIAL
// The one list read as floats, so its numbers may have decimals.
TMS_EXPORT std::int32_t Read_sta_from_dll(float* Stats) { return ReadList("Stats", Stats, 20); }
#endif
TMS_EXPORT std::int32_t Read_tms4_from_dll(std::int32_t* Rate) { return ReadList("RateTms4", Rate, 1); }
