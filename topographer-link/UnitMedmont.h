#pragma once
// The Medmont reader: the patient and the first E300 examination of an ".mxf" export, the eccentricities and the
// tangential curvature map from the keratometry library, the pupil outline resampled at 256 angles, written as
// the exchange XML by the one exchange-XML writer. Source ".mxf" files are never deleted.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "UnitEyeValues.h"
#include "UnitExceptions.h"
#include "UnitKeratron.h"  // TCrossed

namespace pugi {
class xml_node;
}

struct TPolarPoint {
  float Angle = 0;  // radians, in (0, 2 pi]
  float Radius = 0;
};

// Names of the two map files the library writes beside the ".mxf".
inline constexpr const char* TangentialMapName = "TangentialCurvature.txt";
inline constexpr const char* AxialMapName = "AxialCurvature";

// The exchange folder "Medmont" of the per-user data folder (not created).
std::filesystem::path MedmontExchangeFolder();

// Reports the count (" fichiers mxf") and picks the file to read: the only one, or the newest of several
// (none is deleted); raises TTooMuchFilesException when there is none or a listed file is no ".mxf".
std::filesystem::path CheckMedmontFiles(const std::vector<std::filesystem::path>& Files, const TLogPair& Progress);

// A curvature map (256 lines of up to 29 radii in mm) as 34 rows of keratometric powers x 100000; a radius of 0
// gives 0 (no data); rows 29 to 33 are 0. A malformed map raises std::runtime_error naming the fault.
void ReadCurvatureFile(const std::filesystem::path& Path, TCrossed& Rows);

// "01/01/2000" for a missing or empty node or a text holding no dd/dd/dddd date; else the date found, with its
// first two-digit group and its second exchanged (month/day/year into day/month/year).
std::string ReadExamDateText(const std::optional<std::string>& Text);

// The pupil outline seen from the centre, sampled at k x pi / 128 for k = 0 to 255 (radius x 1000, rounded).
// Takes as many points as given; fewer than two give a zero outline.
TPupille CartesianToPolarCoordinates(const std::vector<TPointF>& Outline, TPointF Centre);

// The topography of the ".mxf" document, with the library's eccentricities and the tangential map.
TEyeValues MedmontEyeValues(const pugi::xml_node& Root, float Ef, float Es, const TCrossed& Tangential);

// One run of the reader: the given ".mxf" file, or the one picked in the exchange folder. Library folder: where
// libTessaluneEcc.so is looked for (the program's folder or its parent). Returns 1 with the exchange XML; raises
// std::runtime_error ("Erreur lors de l'import Medmont!" for every failure after the folder check; the detail goes
// to Progress).
int MedmontImport(std::string& Xml, const TLogPair& Progress, const std::optional<std::filesystem::path>& MedmontFile,
                  const std::string& LibraryFolder);
