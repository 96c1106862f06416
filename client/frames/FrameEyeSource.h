#pragma once
// The eyes a lens frame or a fitting dialog works on: the side shown as active in the record editor and the
// other side. The record editor hands its source to the frames and dialogs of the record it opens; a frame or
// a dialog without a source works on no eye.

class TEyeData;

class IEyeSource {
 public:
  virtual ~IEyeSource() = default;
  virtual TEyeData* ActiveEye() const = 0;
  virtual TEyeData* OtherEye() const = 0;
};

// Eyes given by whoever shows a frame or a dialog alone (the screens program, tests).
class TFixedEyes : public IEyeSource {
 public:
  explicit TFixedEyes(TEyeData* Active = nullptr, TEyeData* Other = nullptr) : FActive(Active), FOther(Other) {}
  TEyeData* ActiveEye() const override { return FActive; }
  TEyeData* OtherEye() const override { return FOther; }
  void Set(TEyeData* Active, TEyeData* Other = nullptr) {
    FActive = Active;
    FOther = Other;
  }

 private:
  TEyeData* FActive;
  TEyeData* FOther;
};

// The source a window was handed, asked at each use: the record editor swaps the sides it points to.
class TEyeSourceLink {
 public:
  void SetEyeSource(const IEyeSource* Source) { FEyeSource = Source; }
  const IEyeSource* EyeSource() const { return FEyeSource; }
  TEyeData* SourceActiveEye() const { return FEyeSource ? FEyeSource->ActiveEye() : nullptr; }
  TEyeData* SourceOtherEye() const { return FEyeSource ? FEyeSource->OtherEye() : nullptr; }

 private:
  const IEyeSource* FEyeSource = nullptr;
};
