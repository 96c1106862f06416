/*
 * Implements the fixed-key dictionary that holds a profile or a set of lens parameters, and the
 * tracing text of profiles. A key's place in the two tables is its index into both the values and
 * the held bits, the lens keys following the 36 profile keys. Lookups by name go through IndexOf,
 * while the computations write by index after FillProfile has marked the points as held.
 */
#include "UnitComputeTypes.h"

#include <charconv>
#include <stdexcept>

#include "UnitMath.h"

// The order must match TProfilePoint, since the same slot is reached by name here and by index
// there.
const std::array<std::string_view, ProfilePointCount> ProfileKeys = {
    "ZO0", "ZO1", "ZO2", "ZO3", "ZO4", "ZO5", "ZO6", "ZO7", "ZO8", "ZO9", "ZO",  "R11",
    "R12", "R13", "R14", "R1",  "R21", "R22", "R23", "R24", "R2",  "R31", "R32", "R33",
    "R34", "R3",  "R41", "R42", "R43", "R44", "R4",  "R51", "R52", "R53", "R54", "R5"};

const std::array<std::string_view, LensKeyCount> LensKeys = {"CRx",    "CEx",    "R0x",     "DiaZOx", "R1x",
                                                             "DiaR1x", "LargR1", "R2x",     "DiaR2x", "LargR2x",
                                                             "R3x",    "DiaR3",  "LargR3x", "R4x",    "LargR4"};

// "R0x" is the third lens key and gives 36 + 2 = 38; an unknown key gives 51, one past the last
// slot.
std::size_t TDog::IndexOf(std::string_view Key) {
  for (std::size_t i = 0; i < ProfilePointCount; ++i)
    if (ProfileKeys[i] == Key) return i;
  for (std::size_t i = 0; i < LensKeyCount; ++i)
    if (LensKeys[i] == Key) return ProfilePointCount + i;
  return KeyCount;
}

void TDog::AddOrSetValue(std::string_view Key, float Value) {
  const std::size_t i = IndexOf(Key);
  if (i == KeyCount) throw std::out_of_range("TDog: unknown key \"" + std::string(Key) + "\"");
  FValues[i] = Value;
  // The bit, not the value, tells whether a key is present, so a stored 0 still counts as held.
  FHeld.set(i);
}

bool TDog::ContainsKey(std::string_view Key) const {
  const std::size_t i = IndexOf(Key);
  return i != KeyCount && FHeld.test(i);
}

float TDog::Items(std::string_view Key) const {
  const std::size_t i = IndexOf(Key);
  if (i == KeyCount || !FHeld.test(i)) throw std::out_of_range("TDog: key \"" + std::string(Key) + "\" not found");
  return FValues[i];
}

bool TDog::Remove(std::string_view Key) {
  const std::size_t i = IndexOf(Key);
  if (i == KeyCount || !FHeld.test(i)) return false;
  FHeld.reset(i);
  FValues[i] = 0;
  return true;
}

void TDog::Clear() {
  FHeld.reset();
  FValues.fill(0);
}

// Writing through operator[] sets no held bit, so without this call first Count, Items and AsArray
// would not see the points.
void TDog::FillProfile(float Value) {
  for (std::size_t i = 0; i < ProfilePointCount; ++i) {
    FValues[i] = Value;
    FHeld.set(i);
  }
}

bool TDog::HoldsRange(std::size_t First, std::size_t Count) const {
  for (std::size_t i = First; i < First + Count; ++i)
    if (!FHeld.test(i)) return false;
  return true;
}

std::vector<float> TDog::AsArray() const {
  // Both tests are needed: the range alone would accept extra lens keys, and the count alone a
  // mixture of both kinds.
  if (Count() == ProfilePointCount && HoldsRange(0, ProfilePointCount))
    return {FValues.begin(), FValues.begin() + ProfilePointCount};
  if (Count() == LensKeyCount && HoldsRange(ProfilePointCount, LensKeyCount))
    return {FValues.begin() + ProfilePointCount, FValues.end()};
  return {};
}

std::string TDog::AsText() const {
  // Any other contents leave count at 0, so the loop adds nothing and the text is empty.
  std::size_t first = 0, count = 0;
  if (Count() == ProfilePointCount && HoldsRange(0, ProfilePointCount)) {
    first = 0;
    count = ProfilePointCount;
  } else if (Count() == LensKeyCount && HoldsRange(ProfilePointCount, LensKeyCount)) {
    first = ProfilePointCount;
    count = LensKeyCount;
  }
  std::string text;
  for (std::size_t i = first; i < first + count; ++i) {
    const std::string_view key = i < ProfilePointCount ? ProfileKeys[i] : LensKeys[i - ProfilePointCount];
    text.append(key).append(" = ").append(FixedDecimalText(double(FValues[i]), 2)).append("\r\n");
  }
  return text;
}

std::string TFluoData::FluoAsText() const {
  // "%g" of the C locale: six significant digits and a '.', whatever the C library's locale.
  auto general = [](float v) {
    char buffer[32];
    // to_chars writes no terminating zero; its returned pointer marks the end of the text.
    return std::string(buffer,
                       std::to_chars(buffer, buffer + sizeof buffer, double(v), std::chars_format::general, 6).ptr);
  };
  std::string text;
  for (const TFluoPoint& p : Fluo) text += general(p.X) + " ; " + general(p.Y) + "\r\n";
  return text;
}
