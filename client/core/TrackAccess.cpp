/*
 * Decides from two fields, the read-only flag and the last track's position, what takes changes;
 * Open sets both, SetLastPosition moves the second alone.
 */
#include "TrackAccess.h"

#include "UnitEyeData.h"

#include <algorithm>

void TTrackAccess::Open(bool ReadOnlyRecord, std::int32_t LastPosition) {
  FRecordReadOnly = ReadOnlyRecord;
  SetLastPosition(LastPosition);
}

void TTrackAccess::SetLastPosition(std::int32_t LastPosition) {
  // A negative position counts as 0, so TrackCount is at least 1.
  FLastPosition = std::max<std::int32_t>(0, LastPosition);
}

// With a last position of 2, tracks 0 and 1 are read-only and 2 is not, unless the whole record
// is.
bool TTrackAccess::IsReadOnly(std::int32_t Position) const { return FRecordReadOnly || Position < FLastPosition; }

bool TTrackAccess::IsReadOnly(const TEyeData& Eye) const { return IsReadOnly(Eye.Position); }

TEnabledControls TTrackAccess::EnabledControls(const TEyeData& Eye) const {
  TEnabledControls e{};
  if (FRecordReadOnly) return e;
  // The measurements belong to the first fitting: once a follow-up exists they are shown only, on every track.
  const bool noFollowUp = FLastPosition == 0;
  e.TopoButtons = noFollowUp;
  e.Refraction = noFollowUp;
  e.Keratometry = noFollowUp && !Eye.HasTopo;
  e.LensTypes = noFollowUp;
  e.LensChoice = !IsReadOnly(Eye);
  return e;
}
