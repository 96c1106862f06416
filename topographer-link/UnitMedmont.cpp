/*
 * Turns one Medmont ".mxf" export into the exchange XML. MedmontImport gathers the candidate
 * files, has one chosen, and lets the keratometry library write two curvature maps beside it,
 * which are read back into memory and then deleted. The ".mxf" itself is parsed as XML for the
 * patient, the K values and the pupil outline, while the eccentricities and the tangential map
 * come from the library. MedmontEyeValues joins both sources into one record for the XML writer.
 * Failures in this chain are logged in detail and raised again under one general text.
 */
#include "UnitMedmont.h"

#include "TextHelpers.h"
#include "UnitCallEcc.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitDateUtils.h"
#include "UnitMath.h"
#include "UnitXmlUtils.h"
#include "ReaderNumbers.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char* ImportErrorText = "Erreur lors de l'import Medmont!";
constexpr int MapRings = 29;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// accented bytes are where char is signed.
bool SameNoCase(const char* A, const char* B) {
  for (; *A && *B; ++A, ++B)
    if (std::tolower(static_cast<unsigned char>(*A)) != std::tolower(static_cast<unsigned char>(*B))) return false;
  // The loop stops at the end of the shorter string, so the texts are equal only if both end here:
  // "Left" against "Left2" compares 0 with '2' and gives false.
  return *A == *B;
}

// Returns the first matching element, passing over comments and text. Without a match the result
// is a null node, which pugixml lets callers query further: its children are null and its value is
// an empty string.
pugi::xml_node ChildNoCase(const pugi::xml_node& Node, const char* Name) {
  for (pugi::xml_node c : Node.children())
    if (c.type() == pugi::node_element && SameNoCase(c.name(), Name)) return c;
  return {};
}

bool NodeHasValue(const pugi::xml_node& Node) { return Node && *Node.child_value() != 0; }

// A missing node, an empty one and a text that is no number all give 0, so callers cannot tell
// these from a real 0; where that matters they ask NodeHasValue first.
float NodeValueToSingle(const pugi::xml_node& Node) {
  if (!NodeHasValue(Node)) return 0;
  const float v = float(StrToFloatDef(Node.child_value(), 0));
  // A number too large for a float, such as 1e39, becomes infinite in the conversion and is
  // replaced by 0 here.
  return std::isfinite(v) ? v : 0;
}

std::string LowerExtension(const fs::path& P) {
  std::string ext = P.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// A missing zone keeps what Initialize set, and so does a missing field; a field that is present
// but empty is overwritten with 0.
void ReadZone(const pugi::xml_node& Zone, TZoneKeratometrics& Z) {
  Z.Initialize();
  if (!Zone) return;
  const std::pair<const char*, float*> fields[8] = {{"Steep1Power", &Z.Steep1Power}, {"Steep1Angle", &Z.Steep1Angle},
                                                    {"Steep2Power", &Z.Steep2Power}, {"Steep2Angle", &Z.Steep2Angle},
                                                    {"Flat1Power", &Z.Flat1Power},   {"Flat1Angle", &Z.Flat1Angle},
                                                    {"Flat2Power", &Z.Flat2Power},   {"Flat2Angle", &Z.Flat2Angle}};
  for (const auto& [name, field] : fields)
    if (pugi::xml_node c = Zone.child(name)) *field = NodeValueToSingle(c);
}

TPointF Point(const pugi::xml_node& Node) {
  return TPointF{NodeValueToSingle(Node.child("X")), NodeValueToSingle(Node.child("Y"))};
}

}  // namespace

fs::path MedmontExchangeFolder() { return fs::path(GetDataFolder()) / "Medmont"; }

// A single file is returned without looking at its time. With several, a file whose time cannot be
// read is passed over, and if that leaves none the same exception is raised as for an empty list.
fs::path CheckMedmontFiles(const std::vector<fs::path>& Files, const TLogPair& Progress) {
  if (Progress) Progress("medmont", std::to_string(Files.size()) + " fichiers mxf");
  if (Files.empty()) throw TTooMuchFilesException();
  for (const fs::path& f : Files)
    if (LowerExtension(f) != ".mxf") throw TTooMuchFilesException();
  if (Files.size() == 1) return Files.front();
  // Several exports: the newest is the examination just exported; the others stay where they are.
  fs::path newest;
  fs::file_time_type newestTime = fs::file_time_type::min();
  for (const fs::path& f : Files) {
    std::error_code ec;
    const auto t = fs::last_write_time(f, ec);
    // The empty test accepts the first readable file whatever its time. The strict comparison
    // keeps the earlier list entry when two times are equal, which is the first by path in the
    // sorted list from MedmontImport.
    if (!ec && (newest.empty() || t > newestTime)) {
      newest = f;
      newestTime = t;
    }
  }
  if (newest.empty()) throw TTooMuchFilesException();
  if (Progress) Progress("medmont", newest.filename().string());
  return newest;
}

// Each line of the file is one semi-meridian and each number on it one ring. The whole text is
// parsed into radii first, then converted to powers and transposed, since Rows is indexed by ring
// first.
void ReadCurvatureFile(const fs::path& Path, TCrossed& Rows) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("carte de courbure absente : " + Path.filename().string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  std::vector<std::array<float, MapRings>> radii;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // After 256 lines only blank ones are tolerated, such as extra line ends at the end of the
    // file.
    if (radii.size() == SemiMeridianCount) {
      if (Trim(line).empty()) continue;
      throw std::runtime_error("carte de courbure de plus de 256 lignes");
    }
    // Starts at 0, so a line with fewer than 29 values leaves its outer rings without data. A
    // blank line among the first 256 still counts as a semi-meridian, which keeps the later ones
    // at their angles.
    std::array<float, MapRings> row{};
    // Leading and trailing blanks are ignored; numbers are separated by single spaces.
    std::size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
    if (a != std::string::npos) {
      std::string_view numbers(line.data() + a, b - a + 1);
      int count = 0;
      while (true) {
        const std::size_t space = numbers.find(' ');
        const std::string_view token = numbers.substr(0, space);
        double value = 0;
        // Two spaces in a row give an empty token and are refused; skipping it silently could hide
        // a missing value and shift the rest by one ring.
        if (token.empty() || !TryStrToFloat(token, value))
          throw std::runtime_error("carte de courbure incorrecte ligne " + std::to_string(radii.size() + 1));
        if (count == MapRings)
          throw std::runtime_error("carte de courbure de plus de 29 valeurs ligne " + std::to_string(radii.size() + 1));
        row[std::size_t(count++)] = float(value);
        if (space == std::string_view::npos) break;
        numbers.remove_prefix(space + 1);
      }
    }
    radii.push_back(row);
  }

  // Columns for lines the file does not have stay at 0, like the rings beyond the 29 of the map.
  Rows.assign(RingCount, {});
  for (std::size_t j = 0; j < radii.size(); ++j)
    for (int i = 0; i < MapRings; ++i) {
      const double r = radii[j][std::size_t(i)];
      // No radius means no data: 0, never an infinite power.
      const double power = r == 0 ? 0 : 0.3375 * 1000 / r * 100000;
      // The power in dioptres is 337.5 divided by the radius in mm: 7.5 mm gives 45, stored as
      // 4500000. The scaled value must stay within a signed 32-bit integer; a radius of 0.01 would
      // give 3375000000 and raises.
      if (!std::isfinite(power) || std::fabs(power) >= 2147483647.0)
        throw std::runtime_error("rayon de courbure hors limites ligne " + std::to_string(j + 1));
      Rows[std::size_t(i)][j] = float(power);
    }
}

std::string ReadExamDateText(const std::optional<std::string>& Text) {
  const std::string fallback = "01/01/2000";
  if (!Text || Text->empty()) return fallback;
  const TPatternMatch m = FindPattern(*Text, R"(\d{2}/\d{2}/\d{4})", false);
  if (!m.Found) return fallback;
  const std::string d = Text->substr(m.Start, 10);
  // The text is cut by position: "12/31/1980" becomes "31/12/1980". The groups are not checked as
  // a real date here.
  return d.substr(3, 2) + "/" + d.substr(0, 2) + "/" + d.substr(6, 4);
}

// Converts the points to angle and radius, sorts them by angle and interpolates linearly between
// neighbours, treating the outline as closed.
TPupille CartesianToPolarCoordinates(const std::vector<TPointF>& Outline, TPointF Centre) {
  TPupille result{};
  if (Outline.size() < 2) return result;
  constexpr double TwoPi = 2 * std::numbers::pi;
  std::vector<TPolarPoint> points;
  points.reserve(Outline.size());
  for (const TPointF& p : Outline) {
    const double dx = double(p.X) - Centre.X, dy = double(p.Y) - Centre.Y;
    TPolarPoint q;
    q.Radius = float(std::sqrt(dx * dx + dy * dy));
    double angle = std::atan2(dy, dx);
    // atan2 gives angles from -pi to pi; adding a full turn to those at or below zero moves all
    // into (0, 2 pi]. A point on the positive X axis therefore gets 2 pi and sorts last.
    if (LessOrEqualEps(float(angle), 0)) angle += TwoPi;
    q.Angle = float(angle);
    points.push_back(q);
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const TPolarPoint& a, const TPolarPoint& b) { return a.Angle < b.Angle; });
  const TPolarPoint& first = points.front();
  const TPolarPoint& last = points.back();
  for (int k = 0; k < SemiMeridianCount; ++k) {
    const float theta = float(k * std::numbers::pi / 128);
    float radius = 0;
    bool found = false;
    // Only angles between the first and the last point are searched here; the others lie in the
    // gap across the zero angle, handled below.
    if (!LessThanEps(theta, first.Angle) && !GreaterThanEps(theta, last.Angle)) {
      for (std::size_t e = 0; e < points.size() && !found; ++e) {
        // An angle that meets a point takes its radius directly. The branch below needs theta
        // strictly between two angles, so it does not interpolate between points that share one.
        if (std::fabs(points[e].Angle - theta) <= CompareEpsilon) {
          radius = points[e].Radius;
          found = true;
        } else if (e + 1 < points.size() && points[e].Angle < theta && theta < points[e + 1].Angle) {
          radius =
              LinearInterpolation(theta, points[e].Angle, points[e].Radius, points[e + 1].Angle, points[e + 1].Radius);
          found = true;
        }
      }
    }
    if (!found) {
      // Across the zero angle, between the last point and the first.
      const float x = theta > last.Angle ? float(theta - TwoPi) : theta;
      // The last point is moved back a full turn so that it lies before the first. With radius 2
      // at 2 pi and 3 at pi/2 as last and first points, k = 32 (pi/4) falls halfway between 0 and
      // pi/2 and gives 2.5, stored as 2500.
      radius = LinearInterpolation(x, float(last.Angle - TwoPi), last.Radius, first.Angle, first.Radius);
    }
    result[std::size_t(k)] = NearestOrZero(double(radius) * 1000);
  }
  return result;
}

// Fills the record from the top down: patient first, then the examination. Without an examination
// the record still returns with the patient and eye "OD", but without measurements or map; an
// examination without its Data element raises.
TEyeValues MedmontEyeValues(const pugi::xml_node& Root, float Ef, float Es, const TCrossed& Tangential) {
  TEyeValues v;
  v.Clear();
  v.Source = toMedmont;
  TPatient& p = v.Patient;
  p.ZoneKeratometrics3mm.Initialize();
  p.ZoneKeratometrics5mm.Initialize();
  p.ZoneKeratometrics7mm.Initialize();

  const pugi::xml_node patient = Root.child("Patient");
  const pugi::xml_node last = patient.child("LastName"), middle = patient.child("MiddleName");
  if (last) p.LastName = last.child_value();
  // Trim removes the joining space when either name is empty.
  if (middle) p.LastName = Trim(p.LastName + " " + middle.child_value());
  p.FirstName = patient.child("FirstName").child_value();
  const pugi::xml_node birth = patient.child("BirthDate");
  const std::string dob = ReadExamDateText(birth ? std::optional<std::string>(birth.child_value()) : std::nullopt);
  p.DOB = std::nearbyint(TextToDate(dob));
  // A missing node gives 0, the same as "Female"; any other text, an empty one included, gives 1.
  if (const pugi::xml_node sex = patient.child("Sex"))
    p.SEX = std::string(sex.child_value()) == "Female" ? 0 : 1;
  else
    p.SEX = 0;
  if (const pugi::xml_node id = patient.child("ID")) p.ID = id.child_value();
  p.Remarks = patient.child("Comments").child_value();

  const TDateTime now = Now();
  v.Patient2.Date = now;
  // A TDateTime counts days, so its fraction is the time of day: 0.75 is 18:00.
  v.Patient2.Time = now - std::floor(now);

  const pugi::xml_node exam = ChildNoCase(Root, "E300PatientTest");
  if (!exam) {
    p.Eye = "OD";
    return v;
  }
  p.Eye = SameNoCase(exam.child("EyeType").child_value(), "Left") ? "OS" : "OD";
  const pugi::xml_node data = exam.child("Data");
  if (!data) throw std::runtime_error("examen E300 sans \xC3\xA9l\xC3\xA9ment Data");
  const float flatK = NodeValueToSingle(data.child("FlatK"));
  const float flatAngle = NodeValueToSingle(data.child("FlatAngle"));
  const float steepK = NodeValueToSingle(data.child("SteepK"));
  const float steepAngle = NodeValueToSingle(data.child("SteepAngle"));
  p.KFlat = flatK;
  p.EFlat = Ef;
  // The file holds angles in radians: pi/2 becomes 90 before AxisDegrees receives it.
  p.KFlatAxe = AxisDegrees(float(double(flatAngle) * 180 / std::numbers::pi));
  p.KSteep = steepK;
  p.ESteep = Es;
  v.Keratron.KSteepAxe = AxisDegrees(float(double(steepAngle) * 180 / std::numbers::pi));
  if (const pugi::xml_node c = data.child("ScanningCentre")) p.ScanningCentre = Point(c);
  if (const pugi::xml_node c = data.child("PupilCentre")) p.PupilCentre = Point(c);
  // These scores are set only when the file holds a value, so an absent or empty node keeps what
  // Clear left instead of becoming 0.
  if (NodeHasValue(data.child("MovementScore")))
    p.MovementScore = IntegerPart(NodeValueToSingle(data.child("MovementScore")));
  if (NodeHasValue(data.child("DistanceScore"))) p.DistanceScore = NodeValueToSingle(data.child("DistanceScore"));
  if (NodeHasValue(data.child("CenteringScore"))) p.CenteringScore = NodeValueToSingle(data.child("CenteringScore"));
  if (NodeHasValue(data.child("ApexDistance"))) p.ApexDistance = NodeValueToSingle(data.child("ApexDistance"));
  ReadZone(data.child("ZoneKeratometrics3mm"), p.ZoneKeratometrics3mm);
  ReadZone(data.child("ZoneKeratometrics5mm"), p.ZoneKeratometrics5mm);
  ReadZone(data.child("ZoneKeratometrics7mm"), p.ZoneKeratometrics7mm);

  v.Stats.simk1 = flatK;
  v.Stats.a1 = flatAngle;
  v.Stats.simk2 = steepK;
  v.Stats.a2 = steepAngle;

  std::vector<TPointF> outline;
  for (pugi::xml_node point : data.child("PupilOutline").children())
    if (point.type() == pugi::node_element) outline.push_back(Point(point));
  // If the scanning centre is missing, Point gives (0, 0) and the outline is measured from the
  // origin.
  v.Pupille = CartesianToPolarCoordinates(outline, Point(data.child("ScanningCentre")));

  CrossedToBlocks(Tangential, v.Iroc);
  return v;
}

namespace {

// Removes the map files when the run leaves, whatever happened.
struct TMapFiles {
  fs::path Tangential, Axial;
  ~TMapFiles() {
    // With an error_code, remove does not throw on failure, which in a destructor would end the
    // program; a map that was never written is no error either.
    std::error_code ec;
    fs::remove(Tangential, ec);
    fs::remove(Axial, ec);
  }
};

}  // namespace

int MedmontImport(std::string& Xml, const TLogPair& Progress, const std::optional<fs::path>& MedmontFile,
                  const std::string& LibraryFolder) {
  const fs::path folder = MedmontExchangeFolder();
  if (Progress) Progress("medmont", folder.string());
  std::vector<fs::path> files;
  if (MedmontFile) {
    // A given file skips the folder but still goes through CheckMedmontFiles, so it must end in
    // ".mxf" too.
    files.push_back(*MedmontFile);
  } else if (!fs::is_directory(folder)) {
    fs::create_directories(folder);
    // Raised before the try block, so the caller receives this text and not the general import
    // error. The folder has just been created, so a later run gets past this check.
    throw std::runtime_error(
        "Concordance incorrecte entre les param\xC3\xA8tres d\xC3\xA9"
        "finissant le dossier d'\xC3\xA9"
        "change pour Medmont");
  } else {
    std::error_code ec;
    // A folder that cannot be opened yields no entries; the empty list then raises in
    // CheckMedmontFiles.
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec) && LowerExtension(entry.path()) == ".mxf") files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the choice between files of equal time
    // repeatable.
    std::sort(files.begin(), files.end());
  }

  try {
    const fs::path mxf = CheckMedmontFiles(files, Progress);
    // Declared before the library call so that the maps are removed even if the call or a later
    // step throws.
    TMapFiles maps{mxf.parent_path() / TangentialMapName, mxf.parent_path() / AxialMapName};
    float theta = 0, kf = 0, ks = 0, ef = 0, es = 0;
    CallComputeKeratometry(KeratometryTopoMedmont, mxf.string(), "", maps.Tangential.string(), maps.Axial.string(),
                           theta, kf, ks, ef, es, LibraryFolder);
    TCrossed tangential, axial;
    ReadCurvatureFile(maps.Tangential, tangential);
    ReadCurvatureFile(maps.Axial, axial);

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(mxf.c_str());
    if (!parsed) throw std::runtime_error(std::string("fichier mxf incorrect : ") + parsed.description());
    Xml = TopographyExchangeXml(MedmontEyeValues(doc.document_element(), ef, es, tangential), Now(),
                                TDobValue::DayNumber);
    return 1;
  } catch (const std::exception& e) {
    if (Progress) Progress("medmont", e.what());
    throw std::runtime_error(ImportErrorText);
  }
}
