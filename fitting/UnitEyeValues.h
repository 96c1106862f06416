#pragma once
// A corneal topography of one eye: patient and examination data, the topographer's statistics and check values,
// the pupil outline and six polar grids of 256 semi-meridians by 34 rings. Its loaders (exchange XML, TMS-4 library),
// its writer (exchange XML) and its uses (colour map, keratometry, record import) are operations of the record.

#include "UnitCommonTypes.h"
#include "UnitDateUtils.h"
#include "UnitImage.h"
#include "UnitTopographs.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct TPointF {
  float X = 0;
  float Y = 0;
  bool operator==(const TPointF&) const = default;
};

struct TZoneKeratometrics {
  float Steep1Power = 0;
  float Steep1Angle = 0;
  float Steep2Power = 0;
  float Steep2Angle = 0;
  float Flat1Power = 0;
  float Flat1Angle = 0;
  float Flat2Power = 0;
  float Flat2Angle = 0;

  void Initialize();  // all eight NaN
};

struct TPatient {
  std::string LastName;
  std::string FirstName;
  TDateTime DOB = 0;
  std::int32_t SEX = 0;  // 0 woman, 1 man
  std::string ID;
  std::string Address;
  std::string City;
  std::string ZipCode;
  std::string Phone;
  std::string Remarks;
  std::string Eye;  // "OD" right eye, "OS" left eye
  float KFlat = 0;  // dioptres
  float KSteep = 0;
  std::int32_t KFlatAxe = 0;  // degrees
  float EFlat = 0;
  float ESteep = 0;
  TPointF ScanningCentre;
  TPointF PupilCentre;
  std::int32_t MovementScore = 0;
  float DistanceScore = 0;
  float CenteringScore = 0;
  float ApexDistance = 0;
  TZoneKeratometrics ZoneKeratometrics3mm;
  TZoneKeratometrics ZoneKeratometrics5mm;
  TZoneKeratometrics ZoneKeratometrics7mm;
};

struct TPatient2 {
  std::int32_t Exam = 0;
  TDateTime Date = 0;
  TDateTime Time = 0;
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

struct TPatient3 {
  std::int32_t RateTms4 = 0;
};

struct TStats {
  float simk1 = 0, a1 = 0, simk2 = 0, a2 = 0, mink = 0, a3 = 0, cyl = 0, acp = 0, sri = 0, sai = 0;
  float cai = 0, sdp = 0, dsi = 0, osi = 0, csi = 0, kci = 0, iai = 0, faa = 0, cip = 0, cia = 0;
};

struct TCrc {
  std::int32_t Patient = 0, Patient2 = 0, Stats = 0, Pupil = 0, Height = 0, Radius = 0, Diopter = 0, Ring = 0,
               Power = 0, Iroc = 0;
};

struct TKeratron {
  std::int32_t KSteepAxe = 0;
  float Xc = 0, Yc = 0, XPu = 0, YPu = 0, RPu = 0;
  std::int32_t PixPerMM = 0, RelSub = 0, Sfera = 0, Cilindro = 0, Asse = 0, BCVA = 0, Vertex = 0, Xcc = 0, Ycc = 0,
               Rcc = 0;
};

// What AsImportJSON needs from the rest of the client: the server's description of a table and its stored
// practitioner (the client services), the other-data text of a new eye (the eye data model), the program version.
class IImportJSONSources {
 public:
  virtual ~IImportJSONSources() = default;
  virtual nlohmann::ordered_json TableStructure(const std::string& TableName) = 0;
  virtual nlohmann::ordered_json UserData(std::int32_t UserId) = 0;
  virtual std::string NewEyeOtherData(TTopographs KeraTopograph) = 0;
  virtual std::string ProgramVersion() = 0;
};

struct TEyeValues {
  TTopographs Source = TTopographs(0);
  TPupille Pupille{};
  std::string Chem;  // Tomey examination file, without extension
  TPatient Patient;
  TPatient2 Patient2;
  TPatient3 Patient3;
  TStats Stats;
  TBlocks Heights{};
  TBlocks Radius{};
  TBlocks Pow{};
  TCrc Crc;
  TBlocks Iroc{};
  TBlocks Dio{};
  TBlocks Rng{};
  TKeratron Keratron;
  float StdDevValue = 0;
  float MeanValue = 0;
  float Min = 0;
  float Max = 0;

  // Every text empty and every other field 0; Source keeps its value.
  void Clear();
  // An exact copy of Value.
  void FillFrom(const TEyeValues& Value);

  // Exchange XML text of the record (see TopographyExchangeXml).
  std::string LXmlStr() const;
  // Fills the record from exchange XML: the text itself, or the file of that name when IsFile (a file that cannot
  // be read raises std::runtime_error). Missing or malformed elements give their defaults.
  void LdXMLFromText(const std::string& XmlText, bool IsFile);

  // Square colour map of ImageWidth pixels of Iroc; with CalculateDiff, of Iroc minus DataSource.
  TRgbaImage GetPicture(int ImageWidth, bool CalculateDiff, const TBlocks& DataSource) const;
  // Axis, keratometry and eccentricities: from Patient for a Medmont topography (result False), else computed by the
  // keratometry library (True only when it computed them; a failure is shown as "ErrorKeratometryCalculus").
  bool CalculateKeratometry(int Topo, float& Theta, float& Kf, float& Ks, float& Ef, float& Es) const;
  // Path of a new private temporary file holding the grid in the keratometry grid file layout.
  static std::string SaveArrayToDATFile(const TBlocks& Data);
  // The import object of a new record of practitioner UserId around this topography; nothing after an error
  // (shown with the error dialog).
  std::optional<nlohmann::ordered_json> AsImportJSON(std::int32_t UserId) const;
  std::optional<nlohmann::ordered_json> AsImportJSON(std::int32_t UserId, IImportJSONSources& Sources) const;

  // The TMS-4 library (UnitTmsDirctCall): each part, then all of them in the library's order.
  void LoadChem();
  void LoadPatient();
  void LoadPatient2();
  void LoadPatient3();
  void LoadHeights();
  void LoadRadius();
  void LoadPower();
  void LoadIRoc();
  void LoadDio();
  void LoadRng();
  void LoadCrc();
  void LoadPupille();
  void LoadStats();
  // Raises std::runtime_error with the translated "GetTopographieError" when a reader fails.
  void LoadAll();
  // True when the TMS-4 software shows an examination that can be read.
  bool Usable();
};

// What the DOB element holds besides its "str" attribute (the ISO 8601 text, where every reader takes the date
// from): the client writes the ISO text again, the link program the day number rounded to an integer.
enum class TDobValue { IsoText, DayNumber };

// The exchange XML of a topography (root "Dossier", written at Created), the one writer of the programs: the client
// stores topographies with it, the link program sends them with it. Reals are written with ".".
std::string TopographyExchangeXml(const TEyeValues& Values, TDateTime Created, TDobValue Dob = TDobValue::IsoText);

// Copies the grid into Spectrum (row k = semi-meridian k, column n = ring n), unscaled; returns 8,704 / RingCount.
int BlocksToSpectrum(const TBlocks& Blocks, int RingCount, TSpectrumArray& Spectrum);

// The map drawing: a square of ImageWidth pixels from the spectrum (values x 100,000), first-fitting or difference.
void RenderTopographyMap(const TSpectrumArray& Spectrum, bool Difference, TRgbaImage& Image);
// Palette index (0 to 25) of a map value G (grid value / 100,000).
int FirstFittingColorIndex(double G);
int DifferenceColorIndex(double G);
// The 26 map colours, opaque.
TAlphaColor MapPaletteColor(int Index);
// "No data" value of a difference map.
inline constexpr double DifferenceNoData = 2147483648.0;

// The keratometry grid file text of a grid (256 lines of 34 values, "  %.4f" with a blank before values >= 0).
std::string DATFileText(const TBlocks& Data);
