/*
 * Turns the six files of one Keratron examination into the exchange XML. KeratronImport lists the
 * folder, ReadKeratronFiles checks the set and decodes each file by its extension into one
 * TKeratronExport, and BuildKeratronExchangeXml renders that struct twice: as the intermediate
 * elements and, through KeratronEyeValues, as the exchange elements. The readers report bad input
 * by exceptions, which KeratronImport turns into result 0 and a text. Reading leaves the files in
 * place; the caller then passes the returned list to DeleteKeratronFiles or
 * KeepFailedKeratronFiles.
 */
#include "UnitKeratron.h"

#include "UnitCommonTypes.Linux.h"
#include "UnitDateUtils.h"
#include "UnitMath.h"
#include "UnitWindows1252.h"
#include "ReaderNumbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string UpperExtension(const fs::path& File) {
  std::string ext = File.extension().string();
  // toupper is undefined for negative values, hence the unsigned char parameter. ".Pup" and ".pup"
  // both give ".PUP".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return ext;
}

// Index of a file's kind in KeratronFileNodes; -1 for any other file.
int KindIndex(const fs::path& File) {
  // Same order as KeratronFileNodes. ReadKeratronFiles relies on it: 0 and 1 are the patient and
  // pupil files, and 2 to 5 become Rings[0] to Rings[3].
  static const char* const extensions[6] = {".PAT", ".PUP", ".ZLB", ".XLB", ".ALB", ".TLB"};
  const std::string ext = UpperExtension(File);
  for (int i = 0; i < 6; ++i)
    if (ext == extensions[i]) return i;
  return -1;
}

// An empty file is no error here: it gives an empty string, and the reader's first read or size
// check then raises.
std::string ReadAllBytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw std::runtime_error("fichier illisible " + File.filename().string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("fichier illisible " + File.filename().string());
  return bytes.str();
}

// Little-endian reads with bounds checks: a short file is an error, never a read past its end.
class TCursor {
 public:
  // Holds only a reference to the bytes, so the string must outlive the cursor; the readers keep
  // it as a local declared before it.
  TCursor(const std::string& Bytes, std::string Name) : FBytes(Bytes), FName(std::move(Name)) {}

  void Need(std::size_t Count) const {
    // FPos never passes the size, so the subtraction cannot wrap, whereas FPos + Count could for a
    // huge Count.
    if (FBytes.size() - FPos < Count) throw std::runtime_error("fichier " + FName + " trop court");
  }
  template <typename T>
  T Read() {
    Need(sizeof(T));
    std::array<unsigned char, sizeof(T)> raw;
    // Copied rather than cast, since a value may start at any offset: the ring count of a ring
    // file begins at byte 2.
    std::memcpy(raw.data(), FBytes.data() + FPos, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw.begin(), raw.end());
    FPos += sizeof(T);
    T value;
    std::memcpy(&value, raw.data(), sizeof(T));
    return value;
  }
  float F32() { return Read<float>(); }
  char Char() { return char(Read<unsigned char>()); }
  unsigned char Byte() { return Read<unsigned char>(); }
  void Skip(std::size_t Count) {
    Need(Count);
    FPos += Count;
  }
  std::size_t Position() const { return FPos; }

 private:
  const std::string& FBytes;
  std::string FName;
  std::size_t FPos = 0;
};

// A text field: its first byte, then each following byte of 32 or above; the field ends at the next zero byte,
// what lies between the first byte below 32 and that zero is skipped. An empty field (first byte zero) is "".
std::string ReadPatText(TCursor& C) {
  // Example: the bytes 'A', 'B', 10, 'C', 0 give "AB" and leave the cursor after the zero. When
  // the text itself ends on the zero, the skipping loop does not run, so the next field is not
  // swallowed. A field without its zero runs into the end of the file and raises.
  std::string text;
  unsigned char b = C.Byte();
  if (b != 0) {
    text += char(b);
    while ((b = C.Byte()) >= 32) text += char(b);
    while (b != 0) b = C.Byte();
  }
  return Windows1252ToUtf8(text);
}

// Delphi's Round: halves to even.
double RoundEven(double V) { return std::nearbyint(V); }

std::int32_t ScaledValue(float V, const std::string& Name) {
  // The sign is dropped: -7.5 gives 750000. The product is formed in double, which holds a Single
  // times 100000 exactly.
  const double scaled = RoundEven(std::fabs(double(V)) * 100000.0);
  // Tested before the cast, because converting an out-of-range double to an integer is undefined.
  // The largest magnitude that passes is about 21474.836; NaN and infinity raise too.
  if (!std::isfinite(scaled) || scaled > double(std::numeric_limits<std::int32_t>::max()))
    throw std::runtime_error("valeur hors limites dans " + Name);
  return std::int32_t(scaled);
}

// A Single as text: "." and no exponent, the shortest text that reads back to the same value.
std::string FloatText(float V) {
  if (!std::isfinite(V)) return "0";
  // Fixed notation of the largest Single takes 39 digits and that of the smallest ones under 60
  // characters, so 64 is enough.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// A zero character becomes an empty text, since XML cannot hold a NUL.
std::string CharText(char C) { return C == 0 ? std::string() : Windows1252ToUtf8(std::string(1, C)); }

}  // namespace

void CheckKeratronFileSet(const std::vector<fs::path>& Files) {
  // Six files, all of a known kind and none of a kind seen before, can only be one of each, so no
  // check for a missing kind is needed.
  if (Files.size() != 6) throw TTooMuchFilesException();
  int seen[6] = {};
  for (const fs::path& f : Files) {
    const int kind = KindIndex(f);
    // The test for -1 must come first: it keeps seen from being indexed with it.
    if (kind < 0 || ++seen[kind] > 1) throw TTooMuchFilesException();
  }
}

TKeratronPat ReadPatFile(const fs::path& File) {
  const std::string bytes = ReadAllBytes(File);
  TCursor c(bytes, ".Pat");
  // Everything up to and including the first zero byte is passed over.
  while (c.Byte() != 0) {
  }  // header
  TKeratronPat p;
  p.Nom = ReadPatText(c);
  p.Surnom = ReadPatText(c);
  p.DOB = ReadPatText(c);
  p.Address = ReadPatText(c);
  p.Sex = ReadPatText(c);
  // The fields have no offsets of their own: each is found where the one before ends. The two
  // skips and the text read and dropped between them must therefore stay, or both phone numbers
  // would be read from the wrong place.
  c.Skip(4);
  ReadPatText(c);
  c.Skip(4);
  p.Phone1 = ReadPatText(c);
  p.Phone2 = ReadPatText(c);
  return p;
}

TKeratronPup ReadPupFile(const fs::path& File) {
  const std::string bytes = ReadAllBytes(File);
  // The fields after Pups take 66 bytes (20 + 4 + 1 + 8 + 4 + 16 + 1 + 12). A longer file is
  // accepted and its tail ignored.
  if (bytes.size() < KeratronPupSize) throw std::runtime_error("fichier .PUP trop court");
  TCursor c(bytes, ".PUP");
  TKeratronPup p;
  // Fields are read one by one in file order, not copied over the struct: the file has no padding,
  // so Sfera follows directly on the single byte of Occhio, while the compiler may align it.
  // Moving a line here shifts every later field.
  for (float& r : p.Pups) r = c.F32();
  p.Xc = c.F32();
  p.Yc = c.F32();
  p.XPu = c.F32();
  p.Ypu = c.F32();
  p.RPu = c.F32();
  p.PixPerMM = c.Read<std::int16_t>();
  p.RelSub = c.Read<std::int16_t>();
  p.Occhio = c.Char();
  p.Sfera = c.F32();
  p.Cilindro = c.F32();
  p.Asse = c.Read<std::int16_t>();
  p.BCVA = c.Read<std::int16_t>();
  p.SimKFlatD = c.F32();
  p.SimKFlatA = c.F32();
  p.SimKSteeptD = c.F32();
  p.SimKSteeptA = c.F32();
  p.Vertex = c.Char();
  p.Xcc = c.F32();
  p.Ycc = c.F32();
  p.Rcc = c.F32();
  return p;
}

TKeratronRings ReadRingFile(const fs::path& File, bool WithRatios) {
  const std::string bytes = ReadAllBytes(File);
  const std::string name = File.extension().string();
  TCursor c(bytes, name);
  TKeratronRings r;
  r.Size = bytes.size();
  r.Release = c.Read<std::uint16_t>();
  r.NRings = c.F32();
  // The ring count must be one the file can hold: a garbled count is an error, not a huge or garbage grid.
  const double rounded = std::isfinite(r.NRings) ? RoundEven(r.NRings) : -1;
  const std::size_t ringBytes = SemiMeridianCount * sizeof(float);
  // Whole rings that fit after the 6 bytes of release and ring count.
  const std::size_t room = (bytes.size() - c.Position()) / ringBytes;
  // Must come before the resize. With room for 27 rings a count of 26 passes (rings 0 to 26) and
  // 27 raises. A count that is not finite arrives as -1 and raises as well.
  if (rounded < 0 || rounded + 1 > double(room)) throw std::runtime_error("nombre d'anneaux incorrect dans " + name);
  r.Values.resize(std::size_t(rounded) + 1);
  for (auto& ring : r.Values)
    for (std::int32_t& v : ring) v = ScaledValue(c.F32(), name);
  // The room above does not count these 8 bytes; if they are missing, the cursor raises.
  if (WithRatios) {
    r.XRatio = c.F32();
    r.YRatio = c.F32();
  }
  // May be less than Size when bytes follow the last value read; both numbers go into the
  // intermediate document.
  r.Position = c.Position();
  return r;
}

TKeratronExport ReadKeratronFiles(const std::vector<fs::path>& Files) {
  // Must come first: it guarantees that each slot is filled once and that the default branch below
  // only gets kinds 2 to 5.
  CheckKeratronFileSet(Files);
  TKeratronExport e;
  for (const fs::path& f : Files) {
    switch (const int kind = KindIndex(f)) {
      case 0: e.Pat = ReadPatFile(f); break;
      case 1: e.Pup = ReadPupFile(f); break;
      // Kind 3 is ".XLB", the one file with ratios; it lands in Rings[1].
      default: e.Rings[kind - 2] = ReadRingFile(f, kind == 3); break;
    }
  }
  return e;
}

namespace {

// The intermediate document is large (a value per ring and semi-meridian of four files), so it is written
// straight into one text rather than built as a tree.
class TIntermediateWriter {
 public:
  std::string Text;
  void Open(std::string_view Name) { Text.append("<").append(Name).append(">"); }
  void Close(std::string_view Name) { Text.append("</").append(Name).append(">"); }
  // Escapes the value only. Names go out as they are, so they must be valid element names. Quotes
  // need no escape in element text.
  void Element(std::string_view Name, std::string_view Value) {
    Open(Name);
    for (char c : Value) {
      switch (c) {
        case '&': Text += "&amp;"; break;
        case '<': Text += "&lt;"; break;
        case '>': Text += "&gt;"; break;
        default: Text += c;
      }
    }
    Close(Name);
  }
  // Number is not escaped, so pass only number texts. With Empty false the element stays open and
  // the caller must call Close with the same name.
  void WithNumber(std::string_view Name, std::string_view Number, bool Empty) {
    Text.append("<").append(Name).append(" number=\"").append(Number).append(Empty ? "\"/>" : "\">");
  }
  // The view points into Buf and is good until Buf is written again. A long long takes at most 20
  // characters, so 24 always suffice.
  static std::string_view Int(char (&Buf)[24], long long V) {
    return std::string_view(Buf, std::size_t(std::to_chars(Buf, Buf + sizeof Buf, V).ptr - Buf));
  }
};

}  // namespace

std::string KeratronIntermediateXml(const TKeratronExport& E) {
  TIntermediateWriter w;
  // Room for 1 MiB up front spares repeated copying while the text grows; it is not a limit.
  w.Text.reserve(1 << 20);
  // Shared by the Int calls below, which works because each view is appended to the text before
  // the next call overwrites it.
  char buf[24];
  w.Open("Pat");
  const std::pair<const char*, const std::string*> texts[7] = {
      {"Nom", &E.Pat.Nom}, {"Surnom", &E.Pat.Surnom}, {"DOB", &E.Pat.DOB},      {"Address", &E.Pat.Address},
      {"Sex", &E.Pat.Sex}, {"Phone1", &E.Pat.Phone1}, {"Phone2", &E.Pat.Phone2}};
  for (const auto& [name, text] : texts) w.Element(name, *text);
  w.Close("Pat");

  const TKeratronPup& p = E.Pup;
  w.Open("PUP");
  w.Open("Pups");
  for (int i = 0; i < SemiMeridianCount; ++i) w.Element("PUP_" + std::to_string(i), FloatText(p.Pups[std::size_t(i)]));
  w.Close("Pups");
  w.Element("Xc", FloatText(p.Xc));
  w.Element("Yc", FloatText(p.Yc));
  w.Element("XPu", FloatText(p.XPu));
  w.Element("Ypu", FloatText(p.Ypu));
  w.Element("RPu", FloatText(p.RPu));
  w.Element("PixPerMM", w.Int(buf, p.PixPerMM));
  w.Element("RelSub", w.Int(buf, p.RelSub));
  w.Element("Occhio", CharText(p.Occhio));
  w.Element("Sfera", FloatText(p.Sfera));
  w.Element("Cilindro", FloatText(p.Cilindro));
  w.Element("Asse", w.Int(buf, p.Asse));
  w.Element("BCVA", w.Int(buf, p.BCVA));
  w.Element("SimKFlatD", FloatText(p.SimKFlatD));
  w.Element("SimKFlatA", FloatText(p.SimKFlatA));
  w.Element("SimKSteeptD", FloatText(p.SimKSteeptD));
  w.Element("SimKSteeptA", FloatText(p.SimKSteeptA));
  w.Element("Vertex", CharText(p.Vertex));
  w.Element("Xcc", FloatText(p.Xcc));
  w.Element("Ycc", FloatText(p.Ycc));
  w.Element("Rcc", FloatText(p.Rcc));
  w.Close("PUP");

  for (int g = 0; g < 4; ++g) {
    const TKeratronRings& r = E.Rings[g];
    const std::string name = KeratronFileNodes[g + 2];
    w.Open(name);
    w.WithNumber("release", w.Int(buf, r.Release), true);
    w.WithNumber("NRings", FloatText(r.NRings), true);
    w.Open("Values");
    for (std::size_t f = 0; f < r.Values.size(); ++f) {
      // A ring's element bears the same name as its file's element, told apart by the number: ring
      // 0 of "ZLB" is a "ZLB" with number 0, holding "ZLB_0", "ZLB_1" and so on.
      w.WithNumber(name, w.Int(buf, (long long)f), false);
      for (int i = 0; i < SemiMeridianCount; ++i) {
        // Two buffers, since both views are in use at the same time.
        char index[24], value[24];
        const std::string_view ix = w.Int(index, i), v = w.Int(value, r.Values[f][std::size_t(i)]);
        w.Text.append("<").append(name).append("_").append(ix).append(">").append(v);
        w.Text.append("</").append(name).append("_").append(ix).append(">");
      }
      w.Close(name);
    }
    // Index 1 is XLB, the only grid whose ratios were read.
    if (g == 1) {
      w.Element("X_ratio", FloatText(r.XRatio));
      w.Element("Y_ratio", FloatText(r.YRatio));
    }
    char size[24];
    w.Text.append("<Contr\xC3\xB4le_positions position=\"").append(w.Int(buf, (long long)r.Position));
    w.Text.append("\" taille=\"").append(w.Int(size, (long long)r.Size)).append("\"/>");
    w.Close("Values");
    w.Close(name);
  }
  // Text is a member of w, not a local variable, so without the move it would be copied.
  return std::move(w.Text);
}

void CrossedToBlocks(const TCrossed& Rows, TBlocks& Grid) {
  // A block holds 34 lines; a longer ring file would shift every later block for the reader.
  Grid.fill(0);
  const std::size_t rows = std::min<std::size_t>(Rows.size(), RingCount);
  // The grid runs semi-meridian by semi-meridian, 34 rings each: ring 3 of semi-meridian 2 goes to
  // 34 * 2 + 3 = 71. Fractions are cut, 7.9 to 7.
  for (std::size_t j = 0; j < rows; ++j)
    for (int i = 0; i < SemiMeridianCount; ++i)
      Grid[std::size_t(RingCount * i) + j] = std::int32_t(std::trunc(Rows[j][std::size_t(i)]));
}

namespace {

void RingsToBlocks(const TKeratronRings& R, TBlocks& Grid) {
  Grid.fill(0);
  // Same layout and limits as CrossedToBlocks, but the values are already scaled integers and are
  // copied unchanged. Only the first 34 rings reach the grid; the intermediate document keeps them
  // all.
  const std::size_t rows = std::min<std::size_t>(R.Values.size(), RingCount);
  for (std::size_t j = 0; j < rows; ++j)
    for (int i = 0; i < SemiMeridianCount; ++i) Grid[std::size_t(RingCount * i) + j] = R.Values[j][std::size_t(i)];
}

// A pupil radius in mm as the exchange pupil outline holds it: radius x 1000, rounded (halves to even), as the
// Medmont reader writes it; 0 (no data) for a value that is no radius.
std::int32_t PupilValue(float Radius) {
  // Example: 2.345 gives 2345. Negative, infinite and NaN radii fall to 0 on the next line, before
  // the cast.
  const double scaled = std::nearbyint(double(Radius) * 1000);
  if (!std::isfinite(scaled) || scaled < 0 || scaled > 2147483647.0) return 0;
  return std::int32_t(scaled);
}

TDateTime PatBirthDate(const std::string& Dob) {
  // Four digits of year, two of month, two of day, one separator between them: "1980-03-05".
  auto number = [&](std::size_t from, std::size_t count, int& out) {
    if (Dob.size() < from + count) return false;
    auto [end, ec] = std::from_chars(Dob.data() + from, Dob.data() + from + count, out);
    // All characters of the part must be digits read by from_chars: a month "3-" stops early and
    // is refused.
    return ec == std::errc() && end == Dob.data() + from + count;
  };
  int y = 0, m = 0, d = 0;
  TDateTime date = 0;
  // The separators at positions 4 and 7 are not looked at, so "1980/03/05" reads the same. A text
  // that is too short or no real date falls through to the import time.
  if (number(0, 4, y) && number(5, 2, m) && number(8, 2, d) && TryEncodeDate(y, m, d, date)) return date;
  return Now();
}

}  // namespace

TEyeValues KeratronEyeValues(const TKeratronExport& E) {
  TEyeValues v;
  v.Clear();
  v.Source = toKeratron;
  // The export carries no examination date: the import time, as a reader gives for an empty "Patient2".
  v.Patient2.Date = Now();
  v.Patient2.Time = v.Patient2.Date;
  TPatient& p = v.Patient;
  const TKeratronPup& pup = E.Pup;
  // Surnom fills LastName and Nom fills FirstName; the intermediate document keeps both under
  // their own names.
  p.LastName = E.Pat.Surnom;
  p.FirstName = E.Pat.Nom;
  p.DOB = PatBirthDate(E.Pat.DOB);
  // Only exactly "F" gives 0; an empty field or any other text gives 1.
  p.SEX = E.Pat.Sex == "F" ? 0 : 1;
  p.ID = "123-45-6789";
  p.Address = E.Pat.Address;
  p.Phone = E.Pat.Phone1;
  // Every character but 'L', a zero included, counts as the right eye.
  p.Eye = pup.Occhio == 'L' ? "OS" : "OD";
  p.KFlat = pup.SimKFlatD;
  p.KFlatAxe = AxisDegrees(pup.SimKFlatA);
  p.KSteep = pup.SimKSteeptD;
  // The steep axis is kept in the Keratron part, while the flat one sits with the patient values.
  // Both are rounded, so 89.99999 becomes 90.
  v.Keratron.KSteepAxe = AxisDegrees(pup.SimKSteeptA);
  p.ZoneKeratometrics3mm.Initialize();
  p.ZoneKeratometrics5mm.Initialize();
  p.ZoneKeratometrics7mm.Initialize();

  // The same readings again, here with the angles unrounded.
  v.Stats.simk1 = pup.SimKFlatD;
  v.Stats.a1 = pup.SimKFlatA;
  v.Stats.simk2 = pup.SimKSteeptD;
  v.Stats.a2 = pup.SimKSteeptA;
  TKeratron& k = v.Keratron;
  k.Xc = pup.Xc;
  k.Yc = pup.Yc;
  k.XPu = pup.XPu;
  k.YPu = pup.Ypu;
  k.RPu = pup.RPu;
  k.PixPerMM = pup.PixPerMM;
  k.RelSub = pup.RelSub;
  // These fields take whole numbers and the fraction is cut, not rounded: -2.75 becomes -2. The
  // intermediate document keeps the full value.
  k.Sfera = IntegerPart(pup.Sfera);
  k.Cilindro = IntegerPart(pup.Cilindro);
  k.Asse = pup.Asse;
  k.BCVA = pup.BCVA;
  k.Vertex = IntegerPart(VariantToSingle(std::string(1, pup.Vertex)));
  k.Xcc = IntegerPart(pup.Xcc);
  k.Ycc = IntegerPart(pup.Ycc);
  k.Rcc = IntegerPart(pup.Rcc);

  for (int i = 0; i < SemiMeridianCount; ++i) v.Pupille[std::size_t(i)] = PupilValue(pup.Pups[std::size_t(i)]);

  // The order follows KeratronFileNodes from index 2. The last file feeds two grids, Iroc and Dio.
  RingsToBlocks(E.Rings[0], v.Heights);  // ZLB
  RingsToBlocks(E.Rings[1], v.Radius);   // XLB
  RingsToBlocks(E.Rings[2], v.Pow);      // ALB
  RingsToBlocks(E.Rings[3], v.Iroc);     // TLB
  RingsToBlocks(E.Rings[3], v.Dio);      // TLB
  return v;
}

std::string BuildKeratronExchangeXml(const TKeratronExport& E, TDateTime Created) {
  std::string xml = TopographyExchangeXml(KeratronEyeValues(E), Created, TDobValue::DayNumber);
  // The intermediate children come first in the root, before the exchange elements.
  const std::size_t root = xml.find("<Dossier");
  // A missing root carries npos on, so one test below covers both a missing root and an unclosed
  // tag. The first ">" after the name is taken as the end of the start tag.
  const std::size_t rootEnd = root == std::string::npos ? root : xml.find('>', root);
  if (rootEnd == std::string::npos) throw std::runtime_error("document d'échange incorrect");
  xml.insert(rootEnd + 1, KeratronIntermediateXml(E));
  return xml;
}

fs::path KeratronExchangeFolder() { return fs::path(GetDataFolder()) / "keratron"; }

std::vector<fs::path> ListKeratronFolder() {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code a missing folder gives an empty loop instead of an exception. The
  // subfolder "failed" is no regular file, so files kept there are not listed.
  for (const auto& entry : fs::directory_iterator(KeratronExchangeFolder(), ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  // Directory order is unspecified; sorting makes the reading order, and so which bad file is
  // reported first, the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

int KeratronImport(std::string& Xml, std::vector<fs::path>& Files, std::string& Error) {
  Files.clear();
  Error.clear();
  const fs::path folder = KeratronExchangeFolder();
  // Raised outside the try below, so the caller gets an exception here and not result 0; Files is
  // already empty by then.
  if (!fs::is_directory(folder)) {
    fs::create_directories(folder);
    throw std::runtime_error(
        "Concordance incorrecte entre les param\xC3\xA8tres d\xC3\xA9"
        "finissant le dossier d'\xC3\xA9"
        "change pour Keratron");
  }
  // Filled before the try, so the caller has the list to keep aside even when reading fails.
  Files = ListKeratronFolder();
  try {
    // Xml is assigned only when everything succeeded; on failure it keeps its former content. An
    // empty folder or a wrong set also ends in result 0, through the exception of
    // CheckKeratronFileSet.
    Xml = BuildKeratronExchangeXml(ReadKeratronFiles(Files), Now());
    return 1;
  } catch (const std::exception& e) {
    Error = e.what();
    return 0;
  }
}

fs::path KeepFailedKeratronFiles(const std::vector<fs::path>& Files) {
  const fs::path failed = KeratronExchangeFolder() / "failed";
  fs::path target = failed / FormatDateTime("yyyymmdd-hhnnss", Now());
  // A second failure within the same second gets "-2", the next "-3", so files kept earlier are
  // not overwritten. The time is read anew on each turn.
  for (int n = 2; fs::exists(target); ++n)
    target = failed / (FormatDateTime("yyyymmdd-hhnnss", Now()) + "-" + std::to_string(n));
  fs::create_directories(target);
  for (const fs::path& f : Files) {
    std::error_code ec;
    // Files that are gone by now are skipped. A rename that fails raises, with the earlier files
    // already moved and the rest still in the exchange folder.
    if (fs::exists(f, ec)) fs::rename(f, target / f.filename());
  }
  return target;
}

void DeleteKeratronFiles(const std::vector<fs::path>& Files) {
  for (const fs::path& f : Files) {
    std::error_code ec;
    // The error code keeps this from throwing, so one file that cannot be removed does not stop
    // the others or turn a sent examination into an error.
    fs::remove(f, ec);
  }
}
