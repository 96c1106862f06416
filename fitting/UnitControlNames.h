#pragma once
// Names of the client's controls that the fitting rules recognise. A change reaches the rules with the name of
// the control it came from (TChangeSender), so these names are a contract with the client: its widgets carry
// exactly these object names. Lens-frame editors are named by a four-letter prefix and the parameter's name
// ("Edit" + "diameter" gives "EditDiameter"; the rules compare the parameter part without regard to case).

#include <array>
#include <string_view>

struct ControlName {
  // Record editor.
  static constexpr std::string_view ComboBoxModels = "ComboBoxModels";
  static constexpr std::string_view NbBioCor = "NbBioCor";
  static constexpr std::string_view NbBioDHIV = "NbBioDHIV";
  static constexpr std::string_view NbRefraSPH = "NbRefraSPH";
  static constexpr std::string_view EditNumericSph = "EditNumericSph";
  static constexpr std::string_view EditNumericCyl = "EditNumericCyl";
  static constexpr std::string_view EditNumericAdd = "EditNumericAdd";

  // Acuity combos of the record editor and the lens frames.
  static constexpr std::array<std::string_view, 6> AcuityCombos{"ComboVLM",   "ComboVPM",   "ComboAVVLM",
                                                                "ComboAVVPM", "ComboAVVLB", "ComboAVVPB"};

  // Orthokeratology frames: myopia control and the optic-zone diameters it fixes.
  static constexpr std::string_view CheckBoxMyopia = "CheckBoxMyopia";
  static constexpr std::string_view EditNumericDiameterZOF = "EditNumericDiameterZOF";
  static constexpr std::string_view EditNumericDiameterZOS = "EditNumericDiameterZOS";

  // Rigid and soft frames: the eight main parameters.
  static constexpr std::string_view EditDiameter = "EditDiameter";
  static constexpr std::string_view Editr0 = "Editr0";
  static constexpr std::string_view Editrp0 = "Editrp0";
  static constexpr std::string_view EditSphere = "EditSphere";
  static constexpr std::string_view EditCylinder = "EditCylinder";
  static constexpr std::string_view Editaxeint = "Editaxeint";
  static constexpr std::string_view EditAdd = "EditAdd";
  static constexpr std::string_view Editaxeext = "Editaxeext";

  // Peripheral offsets and the fluorescein-analysis sliders that propose them.
  static constexpr std::string_view Editr1 = "Editr1";
  static constexpr std::string_view Editr2 = "Editr2";
  static constexpr std::string_view Editr3 = "Editr3";
  static constexpr std::string_view Editrp1 = "Editrp1";
  static constexpr std::string_view Editrp2 = "Editrp2";
  static constexpr std::string_view Editrp3 = "Editrp3";
  static constexpr std::string_view TrackBarFluoAnalysisPeripheralFlat = "TrackBarFluoAnalysisPeripheralFlat";
  static constexpr std::string_view TrackBarFluoAnalysisPeripheralSteep = "TrackBarFluoAnalysisPeripheralSteep";

  // Every button's name starts so; a button never asks for the proposal to be recomputed.
  static constexpr std::string_view ButtonPrefix = "Button";
  // Length of the prefix in front of the parameter name of a lens-frame editor.
  static constexpr std::size_t EditorPrefixLength = 4;

  // Parameter names an editor's name can end in: the 14 main parameters, then the 17 optional ones.
  static constexpr std::array<std::string_view, 31> ParameterNames{
      "CZ",     "M",         "A",          "PZ",       "CZs",       "PZs",       "r0",        "rp0",
      "axeint", "diameter",  "sphere",     "cylinder", "axeext",    "add",       "r1",        "r2",
      "r3",     "rp1",       "rp2",        "rp3",      "diameter1", "diameter2", "diameter3", "Prisme",
      "Tc",     "Diametero", "Diameterao", "HVI",      "HVP",       "FpvVL",     "SlabOff"};
};
