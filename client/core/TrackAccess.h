#pragma once
// Which tracks of the open record take changes. Every input path of the record editor asks it before it writes
// into an eye or stores one: the editors and the lens frame (the views disable what it says), the fitting
// dialogs when they open, a received or imported topography, a topography deletion and the save.
//
// A record opened read-only (open on another station) takes no change. Otherwise only the last track does, for
// either eye: the first fitting while there is no follow-up, else the last follow-up; the earlier tracks are
// what was fitted then, shown only.

#include <cstdint>

class TEyeData;

// What the record editor enables for the shown track.
struct TEnabledControls {
  bool TopoButtons;  // import and delete the first fitting's topography
  bool Refraction;   // refraction editors, the six acuity combos, NbBioCor, NbBioDHIV
  bool Keratometry;  // keratometry editors and the topographer combo
  bool LensTypes;    // the family combo
  bool LensChoice;   // model, material, tint, initials, the other measures and the lens frame
};

class TTrackAccess {
 public:
  // A record opens: read-only or not, with its tracks up to LastPosition (0: the first fitting only).
  void Open(bool ReadOnlyRecord, std::int32_t LastPosition);
  // A follow-up was added or the last one deleted.
  void SetLastPosition(std::int32_t LastPosition);

  bool RecordReadOnly() const { return FRecordReadOnly; }
  std::int32_t LastPosition() const { return FLastPosition; }
  std::int32_t TrackCount() const { return FLastPosition + 1; }
  // Whether the track at Position (of either eye) takes no change.
  bool IsReadOnly(std::int32_t Position) const;
  // Whether the eye's shown track takes no change.
  bool IsReadOnly(const TEyeData& Eye) const;
  // What the editor enables while the eye's track is shown.
  TEnabledControls EnabledControls(const TEyeData& Eye) const;

 private:
  bool FRecordReadOnly = false;
  std::int32_t FLastPosition = 0;
};
