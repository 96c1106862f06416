#pragma once
// Result types of the lens computation: the tear-layer profile of one meridian and its named points.

#include <array>
#include <bitset>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Number of points of a tear-layer profile, from the lens centre outward.
constexpr std::size_t ProfilePointCount = 36;
// Number of lens keys (lens parameters a dictionary may hold instead of profile points).
constexpr std::size_t LensKeyCount = 15;

// The 36 profile keys in profile order: 11 points across the optic zone ("ZO" at its edge), then five points
// per peripheral zone R1 to R5, the unsuffixed key at the zone's outer edge.
extern const std::array<std::string_view, ProfilePointCount> ProfileKeys;
// The 15 lens keys in their fixed order.
extern const std::array<std::string_view, LensKeyCount> LensKeys;

// Index of a profile point by its key, for the computations that fill the profile by position.
enum TProfilePoint : std::size_t {
  ppZO0 = 0,
  ppZO1,
  ppZO2,
  ppZO3,
  ppZO4,
  ppZO5,
  ppZO6,
  ppZO7,
  ppZO8,
  ppZO9,
  ppZO,
  ppR11,
  ppR12,
  ppR13,
  ppR14,
  ppR1,
  ppR21,
  ppR22,
  ppR23,
  ppR24,
  ppR2,
  ppR31,
  ppR32,
  ppR33,
  ppR34,
  ppR3,
  ppR41,
  ppR42,
  ppR43,
  ppR44,
  ppR4,
  ppR51,
  ppR52,
  ppR53,
  ppR54,
  ppR5
};

// A dictionary from key to Single over the fixed key table (36 profile keys, then 15 lens keys). The
// computations write the profile by point index; the key form serves the callers that look values up by name.
class TDog {
 public:
  static constexpr std::size_t KeyCount = ProfilePointCount + LensKeyCount;

  TDog() = default;

  // Adds the key or replaces its value. A key outside the table raises std::out_of_range.
  void AddOrSetValue(std::string_view Key, float Value);
  bool ContainsKey(std::string_view Key) const;
  // The value of a key; std::out_of_range when it is not held.
  float Items(std::string_view Key) const;
  bool Remove(std::string_view Key);
  void Clear();
  std::size_t Count() const { return FHeld.count(); }

  // Every profile key at Value (the state the computations start from).
  void FillProfile(float Value);
  // Profile point access by index, for the inner loops; the point must be held.
  float operator[](std::size_t Point) const { return FValues[Point]; }
  float& operator[](std::size_t Point) { return FValues[Point]; }

  // With exactly the 36 profile keys: their values in profile order; with exactly the 15 lens keys: their
  // values in lens-key order; otherwise no values.
  std::vector<float> AsArray() const;
  // One line "key = value" (two decimals) per key in the same order; empty for other contents. Tracing only.
  std::string AsText() const;

 private:
  static std::size_t IndexOf(std::string_view Key);  // KeyCount when unknown
  bool HoldsRange(std::size_t First, std::size_t Count) const;

  std::array<float, KeyCount> FValues{};
  std::bitset<KeyCount> FHeld;
};

// One point of a profile: radial distance from the lens centre (mm) and tear-layer thickness (µm; negative
// where the lens presses on the cornea).
struct TFluoPoint {
  float X = 0;
  float Y = 0;
};

using TFluo = std::array<TFluoPoint, ProfilePointCount>;

// The tear-layer profile of one semi-meridian.
struct TFluoData {
  TFluo Fluo{};
  // "X ; Y" per point, one a line. Tracing only.
  std::string FluoAsText() const;
};

// The profile of the meridian computed last. Depths are µm for the orthokeratology family, mm for the rigid one.
struct TDataGraph {
  TDog FlecheX;         // radial distance of each point, mm
  TDog FlecheCornea;    // sagittal depth of the cornea at each point
  TDog FlecheLens;      // sagittal depth of the lens back surface at each point
  TDog FlecheComputed;  // tear-layer thickness at each point, µm (rigid family only)
  // Orthokeratology: the central clearance the profile worked out (µm); rigid: the smallest gap between cornea
  // and lens over the profile (mm, at most 0).
  float ComputedDiffTLT = 0;

  // Declared by the record; they carry nothing.
  std::vector<float> AsArray() const { return {}; }
  std::string AsText() const { return {}; }
};

// Geometric formulas as values: of a list of Singles, and of two Singles.
using TFuncS = std::function<float(std::span<const float>)>;
using TFunc2S = std::function<float(float, float)>;
