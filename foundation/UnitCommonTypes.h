#pragma once
// The vocabulary every program shares: enumerations, topography grids, the computation input record,
// the fitting-rule exceptions and a few small helpers over them.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "UnitDateUtils.h"

// ---------------------------------------------------------------------------------------------
// Enumerations: one byte each, ordinals from 0 in the order listed.

enum TLevel : uint8_t { leNormal, leAdvice, leWarning, leError, leCritic };

enum TComputeMode : uint8_t {
  cmFluoImg,
  cmTopoResults,
  cmFluoResults,
  cmMergedResults,
  cmPreviousResults,
  cmSelectedResults
};

enum TAstigmatismRule : uint8_t { arFollowRule, arAgainstRule, arOblique };

// TAppType and TAdvisorType share the prefix "at", so both are scoped.
enum class TAppType : uint8_t { atUnknown, atMaster, atSlave };

enum TMeasureUnit : uint8_t { muUnknown, muMillimeters, muDioptries };

enum class TAdvisorType : uint8_t { atOstrevane, atOptician, atOphtalmologist };

// Lens model; the ordinal is the lens identifier of the catalog.
enum TModel : uint8_t {
  lmUnknown = 0,
  lmJovASEnfant = 1,
  lmJovASJeune = 2,
  lmJovASXL = 3,
  lmJovDS = 4,
  lmJovTIEnfant = 5,
  lmJovTIJeune = 6,
  lmJovASTI = 7,
  lmJovBitorique = 8,
  lmJovASXLTE = 9,
  lmJovDSTE = 10,
  lmQuorelDS = 11,
  lmQuorelTI = 12,
  lmQuorelDSTE = 13,
  lmQuorelAS = 14,
  lmQuorelASTE = 15,
  lmKYZ = 16,
  lmLindrel = 17,
  lmOstrevane55UV = 18,
  lmIku = 19,
  lmFenoS = 20,
  lmLindrelTorique = 21,
  lmOstrevane55UVTorique = 22,
  lmIkuT = 23,
  lmFenoTD = 24,
  lmFenoTS = 25,
  lmW5M = 26,
  lmW5T = 27,
  lmW5NVS = 28,
  lmW5TT = 29,
  lmW5NVST = 30,
  lmVOKM = 31,
  lmVOKH = 32,
  lmLindrelMultifocale = 33,
  lmJOVASDT = 34,
  lmQuorelBitorique = 35,
  lmVOKSendral = 36
};
constexpr int ModelCount = 37;

// ---------------------------------------------------------------------------------------------
// Topography grids and list items.

constexpr int SemiMeridianCount = 256;
constexpr int RingCount = 34;

// [semi-meridian 0..255][ring 0..33]
using TSpectrumArray = std::array<std::array<float, RingCount>, SemiMeridianCount>;
// 34 consecutive values per semi-meridian, as a topographer delivers them.
using TBlocks = std::array<int32_t, SemiMeridianCount * RingCount>;
// Pupil outline, one value per semi-meridian.
using TPupille = std::array<int32_t, SemiMeridianCount>;

struct TItemCombo {
  std::string Text;  // a translation key where the filler asks for translation
  int32_t Value = 0;
};

// ---------------------------------------------------------------------------------------------
// Computation input record. Plain values only: it is copied whole into every computation object.

struct TValuesINOrthoK {
  bool KMP = false;         // follow-up lens computed from the worn lens
  bool UseA2 = false;       // same value as KMP
  bool FixedDiaZO = false;  // myopia control: optic-zone diameter held fixed
  float TLTCtrMes = 0;      // micrometres
  float TLTR1Mes = 0;
  float TLTR1sMes = 0;
  float TLTR3Mes = 0;
  float TLTR3sMes = 0;
  int32_t AxeOpt = 0;    // degrees
  float TargSphMes = 0;  // dioptres
  float TargCylMes = 0;
  float DiaZOHMes = 0;  // mm
  float DiaZOVMes = 0;
  float aDZOHMes = 0;
  float aDZOVMes = 0;
  float aSphMes = 0;
  float aEpMes = 0;
  int32_t OpticAxe = 0;  // degrees
  float aK = 0;
  float aM = 0;
  float aP = 0;
  float aKs = 0;
  float aC = 0;
  float aPs = 0;
  float aDiaT = 0;
  float KMes = 0;
  float Mmes = 0;
  float Pmes = 0;
  float Ksmes = 0;
  float Cmes = 0;
  float Psmes = 0;

  // Optic-zone diameter along meridian MA (degrees) from its values along the flat (DiaZOH) and
  // steep (DiaZOV) meridians. Reads neither the record nor AllowFixedDiaZO.
  float DiaZOx(float DiaZOH, float DiaZOV, float MA, bool AllowFixedDiaZO) const;
};

struct TValuesINRigid {
  float r0 = 0;
  float rp0 = 0;
  float axeint = 0;
  float diameter = 0;
  float sphere = 0;
  float cylinder = 0;
  float axeext = 0;
  float add = 0;
  float r1 = 0;
  float r2 = 0;
  float r3 = 0;
  float rp1 = 0;
  float rp2 = 0;
  float rp3 = 0;
  float Diameter1 = 0;
  float Diameter2 = 0;
  float Diameter3 = 0;
  float Prism = 0;
  float Tc = 0;
  float Diametero = 0;
  float Diameterao = 0;
  float HVI = 0;
  float HVP = 0;
  float FpvVL = 0;
  float SlabOff = 0;
  float AppliedDiffTLT = 0;  // written by the computation only
};

struct TValuesINFlexible {};

// GeomDef values
constexpr uint8_t GeomDefToric = 0;
constexpr uint8_t GeomDefSpherical = 1;
constexpr uint8_t GeomDefNone = 255;

struct TValuesIN {
  TValuesINOrthoK OrthoK;
  TValuesINRigid Rigid;
  TValuesINFlexible Flexible;
  TComputeMode ComputeMode = cmFluoImg;
  TModel Model = lmUnknown;
  bool UseTopoData = false;
  TSpectrumArray TopoHeights{};
  TSpectrumArray TopoRadius{};
  int32_t KeraAxe = 0;  // degrees
  float diameter = 0;   // mm
  float MA = 0;         // degrees
  uint8_t GeomDef = 0;  // 0 toric, 1 spherical, 255 none chosen
  float CR = 0;         // mm
  float CE = 0;
  float Sph = 0;  // dioptres
  float CRs = 0;  // mm
  float CEs = 0;
  float Cyl = 0;  // dioptres

  // Every Single becomes DefaultSingle, the integers 0, the Booleans of OrthoK False, Model lmUnknown,
  // GeomDef 1; ComputeMode, UseTopoData and the grids are left as they are.
  void Initialize(float DefaultSingle);
  bool IsKmp() const { return OrthoK.KMP; }
  bool IsCR() const { return !OrthoK.KMP; }
  // Trace dump, one "name = value;" line per field; NaN Singles left out unless DisplayNaN.
  std::string AsString(bool DisplayNaN) const;
};

// ---------------------------------------------------------------------------------------------
// Fitting-rule exceptions; each takes its message from the translated constant "<class name>Text".

class EBadDataNameException : public std::runtime_error {
 public:
  EBadDataNameException();
};

class EBeyondValuesException : public std::runtime_error {
 public:
  EBeyondValuesException();
};

class EUnavailableForThisLensException : public std::runtime_error {
 public:
  EUnavailableForThisLensException();
};

class EOtherLensOnlyException : public std::runtime_error {
 public:
  EOtherLensOnlyException();
};

class EUnavailableResourceException : public std::runtime_error {
 public:
  explicit EUnavailableResourceException(const std::string& Supp);
};

// ---------------------------------------------------------------------------------------------
// Helpers.

// Text of a translation constant in the current language (UnitTranslations holds the tables).
// An unknown name gives the name, an empty name an empty text. "&&" is reduced to "&", then every
// "&" doubled, so each ampersand shows once in a control whatever the stored form.
std::string TranslateConstant(std::string_view Name);

// The text with each "%s" replaced by the next argument, in order (missing arguments leave "%s" out). Translated
// texts take their values this way, never as printf formats.
std::string FormatText(std::string_view Pattern, std::initializer_list<std::string> Arguments);

// "Optician" for TAdvisorType::atOptician: the enumerator's name without its prefix.
std::string AdvisorTypeToText(TAdvisorType Value);

// File name of an exported record or an order from a full record JSON ("user", "wearer", "record"):
// account_last_first_phone_wearerlast_wearerfirst_yyyy-mm-dd_yyyy-mm-dd-hh-nn.Extension
// Every name component is reduced to ASCII letters, digits, '-' and '_' (accents dropped, anything
// else '_') because the name also names a file on the maker's FTP server.
// A missing object or member throws nlohmann::json::out_of_range.
std::string BuildExportFileName(const nlohmann::ordered_json& FullRecord, const std::string& Extension,
                                TDateTime Moment = Now());

// Whether the date Second ("dd/mm/yyyy") comes after First. Empty First: True; empty Second: False.
// A text that is no such date throws EConvertError.
bool IsLaterDate(const std::string& First, const std::string& Second);

// Reduces a text to ASCII letters, digits, '-' and '_' (accented Latin letters lose the accent).
std::string SafeFileNameComponent(std::string_view Text);

// ---------------------------------------------------------------------------------------------
// Radius, axis and step functions.

constexpr float KeratometricIndex = 1.3375f;
constexpr float LensIndex = 1.43f;

// (Index - 1) * 1000 / Radius; NaN for a zero radius.
float RadiusToPower(float Radius, float Index);
// (Index - 1) * 1000 / Power; NaN for a zero power.
float PowerToRadius(float Power, float Index);
// Into 0..180 inclusive: 180 stays 180, 360 gives 180, -10 gives 170.
float NormalizeAxis(float Axis);
// Value - Round(Value / Step) * Step, halves rounded to even.
float FloatMod(float Value, float Step);
// Round(Value / Step) * Step: the nearest multiple of Step, a tie going to the even multiple.
float NearestStepMultiple(float Value, float Step);
