#pragma once
// Computation of an eye: the lens computation object that TEyeData::ComputeFluoOrResults drives, seen through
// a small interface so that the fitting rules can be run against a stand-in engine, and the quiet abort that
// ends a run whose input is incomplete after its band message has been posted.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "UnitCommonTypes.h"

struct TDataOrthoK;
struct TFluoData;
class TRgbaImage;

// Ends a computation run quietly: what was missing is already on the message band.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// One computation object of a lens family, created from the input record it then owns.
class ILensComputation {
 public:
  virtual ~ILensComputation() = default;
  // The object's own copy of the input; the run adjusts it between two computations.
  virtual TValuesIN& Input() = 0;
  virtual void SetCodeSiteEnabled(bool Enabled) = 0;
  virtual void ComputeOnce(std::int32_t MA) = 0;
  virtual void ComputeDiffTLT() = 0;
  virtual void ComputeFluo(std::int32_t NbValues, TRgbaImage& Bmp) = 0;
  virtual const std::vector<TFluoData>& DatasFluo() const = 0;
  // The orthokeratology results; only an orthokeratology computation has them (std::logic_error otherwise).
  virtual const TDataOrthoK& DataOrthoK() const = 0;
};

// Makes the computation of a lens family (0 rigid, 1 soft, 2 orthokeratology); nullptr for any other family.
using TLensComputationFactory =
    std::function<std::unique_ptr<ILensComputation>(std::uint8_t LensType, const TValuesIN& ValuesIN)>;

// The computation engine's objects.
std::unique_ptr<ILensComputation> CreateEngineComputation(std::uint8_t LensType, const TValuesIN& ValuesIN);
// The factory the eye computations use: the engine unless a scope below replaced it.
std::unique_ptr<ILensComputation> CreateLensComputation(std::uint8_t LensType, const TValuesIN& ValuesIN);

// Replaces the factory for a scope (tests), restoring the previous one afterwards.
class TLensComputationScope {
 public:
  explicit TLensComputationScope(TLensComputationFactory Factory);
  ~TLensComputationScope();
  TLensComputationScope(const TLensComputationScope&) = delete;
  TLensComputationScope& operator=(const TLensComputationScope&) = delete;

 private:
  TLensComputationFactory FPrevious;
};
