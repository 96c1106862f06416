#pragma once
// The named values that travel between the active lens frame (through the eye-record controller) and the
// active eye: FramesToEye after every change, EyeToFrames after every change, eye swap and track change.

class TEyeRecord;
class TEyeData;

struct TRecordFrameValues {
  // Only when a model is selected and the controller has an active track.
  static void FramesToEye(TEyeRecord& Controller, TEyeData& Eye);
  // Family, track and model into the controller, then every value of the eye into the frame, with the frame's
  // change events off. KeepSettings: the frame's parameter settings stay as they are.
  static void EyeToFrames(TEyeRecord& Controller, TEyeData& Eye, bool KeepSettings);
};
