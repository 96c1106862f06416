#pragma once
// The Keratron reader: the six binary export files of one examination, copied into an intermediate document
// node by node, then the exchange XML the client reads (written by the one exchange-XML writer).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitEyeValues.h"
#include "UnitExceptions.h"

// One row per ring, one value per semi-meridian.
using TCrossed = std::vector<std::array<float, SemiMeridianCount>>;

// Canonical names of the six files, in the order they are read and written.
inline constexpr const char* KeratronFileNodes[6] = {"Pat", "PUP", "ZLB", "XLB", "ALB", "TLB"};

struct TKeratronPat {
  std::string Nom, Surnom, DOB, Address, Sex, Phone1, Phone2;
};

struct TKeratronPup {
  std::array<float, SemiMeridianCount> Pups{};
  float Xc = 0, Yc = 0, XPu = 0, Ypu = 0, RPu = 0;
  std::int16_t PixPerMM = 0, RelSub = 0;
  char Occhio = 0;
  float Sfera = 0, Cilindro = 0;
  std::int16_t Asse = 0, BCVA = 0;
  float SimKFlatD = 0, SimKFlatA = 0, SimKSteeptD = 0, SimKSteeptA = 0;
  char Vertex = 0;
  float Xcc = 0, Ycc = 0, Rcc = 0;
};
inline constexpr std::size_t KeratronPupSize = 1090;

struct TKeratronRings {
  std::uint16_t Release = 0;
  float NRings = 0;
  // Rings 0 to R, the values as written in the intermediate document: |value| x 100000, rounded.
  std::vector<std::array<std::int32_t, SemiMeridianCount>> Values;
  float XRatio = 0, YRatio = 0;  // ".XLB" only
  std::uint64_t Position = 0;    // bytes read
  std::uint64_t Size = 0;        // file size
};

struct TKeratronExport {
  TKeratronPat Pat;
  TKeratronPup Pup;
  TKeratronRings Rings[4];  // ZLB, XLB, ALB, TLB
};

// Succeeds when the files are exactly six and each of the six extensions occurs once (without regard to case);
// otherwise raises TTooMuchFilesException.
void CheckKeratronFileSet(const std::vector<std::filesystem::path>& Files);

// Readers of one file each; a short, truncated or garbled file raises std::runtime_error naming what was wrong.
TKeratronPat ReadPatFile(const std::filesystem::path& File);
TKeratronPup ReadPupFile(const std::filesystem::path& File);
TKeratronRings ReadRingFile(const std::filesystem::path& File, bool WithRatios);
// All six files of a checked set.
TKeratronExport ReadKeratronFiles(const std::vector<std::filesystem::path>& Files);

// The intermediate document's children of the root ("Pat", "PUP", "ZLB", "XLB", "ALB", "TLB"), serialised.
std::string KeratronIntermediateXml(const TKeratronExport& Export);
// The topography the exchange elements describe.
TEyeValues KeratronEyeValues(const TKeratronExport& Export);
// The exchange XML: the writer's document with the intermediate children first in the root.
std::string BuildKeratronExchangeXml(const TKeratronExport& Export, TDateTime Created);

// Rows of a ring grid into an exchange grid: rings beyond the 34 of the grid are left out, missing rings are 0.
void CrossedToBlocks(const TCrossed& Rows, TBlocks& Grid);

// The exchange folder "keratron" of the per-user data folder (not created).
std::filesystem::path KeratronExchangeFolder();

// One run of the reader over the exchange folder. Result 1 when the exchange XML was built, 0 otherwise (Error
// then tells why). Files lists the files that were found, which the caller deletes after sending or keeps
// with KeepFailedKeratronFiles. A missing exchange folder is created and raised as an error.
int KeratronImport(std::string& Xml, std::vector<std::filesystem::path>& Files, std::string& Error);

// Moves the files into a new dated folder "failed/<yyyymmdd-hhnnss>" of the exchange folder, so the exchange
// folder is empty for the next examination and nothing is lost; returns that folder.
std::filesystem::path KeepFailedKeratronFiles(const std::vector<std::filesystem::path>& Files);
// Deletes the files that still exist.
void DeleteKeratronFiles(const std::vector<std::filesystem::path>& Files);
// Regular files of the exchange folder (empty when it does not exist).
std::vector<std::filesystem::path> ListKeratronFolder();
