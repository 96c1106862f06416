/*
 * Supplies and recycles the memory behind TRgbaImage, and implements the image's sizing, checked
 * pixel access and HSL conversion. Requests of LargeImageBytes or more first look in a
 * mutex-guarded pool of freed blocks and fall back to operator new; freed blocks return to the
 * pool until its limits are reached. The allocator in the header leads here, so a pixel vector
 * uses the pool without knowing it.
 */
#include "UnitImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Freed blocks of large images, kept for the next image of the same size.
class TImageMemoryPool {
 public:
  // Both limits apply: 1000 x 1000 images take 4,000,000 bytes each, so two are kept and a third
  // is deleted.
  static constexpr std::size_t MaxKept = 8;
  static constexpr std::size_t MaxKeptBytes = 8 * 1024 * 1024;

  // Only an exact size matches, since the size given at release must be the block's real one. Null
  // tells the caller to allocate.
  void* Take(std::size_t Bytes) {
    std::lock_guard guard(FLock);
    // The block freed last first: its pages are the likeliest still in the caches.
    for (std::size_t k = FKept.size(); k-- > 0;)
      if (FKept[k].second == Bytes) {
        void* p = FKept[k].first;
        FKept.erase(FKept.begin() + long(k));
        FBytes -= Bytes;
        return p;
      }
    return nullptr;
  }

  // Whether the pool keeps the block.
  bool Keep(void* P, std::size_t Bytes) {
    std::lock_guard guard(FLock);
    if (FKept.size() >= MaxKept || FBytes + Bytes > MaxKeptBytes) return false;
    FKept.emplace_back(P, Bytes);
    FBytes += Bytes;
    return true;
  }

 private:
  std::mutex FLock;
  std::vector<std::pair<void*, std::size_t>> FKept;
  std::size_t FBytes = 0;
};

// Never destroyed: images that outlive every other static still give their memory back to it.
TImageMemoryPool& Pool() {
  static TImageMemoryPool* pool = new TImageMemoryPool;
  return *pool;
}

}  // namespace

void* AllocateImageMemory(std::size_t Bytes) {
  // Pooled blocks also come from operator new, so a block may end in either the pool or operator
  // delete.
  if (Bytes >= LargeImageBytes)
    if (void* p = Pool().Take(Bytes)) return p;
  return ::operator new(Bytes);
}

void FreeImageMemory(void* P, std::size_t Bytes) {
  if (!P) return;
  if (Bytes >= LargeImageBytes && Pool().Keep(P, Bytes)) return;
  ::operator delete(P);
}

void ReserveImageMemory(std::size_t Bytes, int Count) {
  std::vector<void*> blocks;
  for (int k = 0; k < Count; ++k) {
    void* p = AllocateImageMemory(Bytes);
    std::memset(p, 0, Bytes);  // the first touch of every page, here rather than in a picture
    blocks.push_back(p);
  }
  // Released only after all are allocated; freeing inside the first loop would hand the same block
  // back each time.
  for (void* p : blocks) FreeImageMemory(p, Bytes);
}

void TRgbaImage::SetSize(int AWidth, int AHeight, TAlphaColor Fill) {
  if (AWidth <= 0 || AHeight <= 0) {
    FWidth = FHeight = 0;
    FPixels.clear();
    return;
  }
  FWidth = AWidth;
  FHeight = AHeight;
  // Widened before multiplying, so the product cannot overflow int.
  FPixels.assign(std::size_t(AWidth) * std::size_t(AHeight), Fill);
}

void TRgbaImage::Clear(TAlphaColor Color) { std::fill(FPixels.begin(), FPixels.end(), Color); }

TAlphaColor TRgbaImage::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return ScanLine(Y)[X];
}

void TRgbaImage::SetPixel(int X, int Y, TAlphaColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  ScanLine(Y)[X] = Color;
}

namespace {

// T lies between -1/3 and 4/3, so one wrap is enough.
double HueToChannel(double P, double Q, double T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 0.5) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}

std::uint8_t ToByte(double V) { return std::uint8_t(std::lround(std::clamp(V, 0.0, 1.0) * 255.0)); }

}  // namespace

TAlphaColor HSLtoRGB(float H, float S, float L) {
  // Keeps the fractional part: 1.25 becomes 0.25 and -0.25 becomes 0.75.
  double h = std::isnan(H) ? 0.0 : double(H) - std::floor(double(H));
  double s = std::isnan(S) ? 0.0 : std::clamp(double(S), 0.0, 1.0);
  double l = std::isnan(L) ? 0.0 : std::clamp(double(L), 0.0, 1.0);
  if (s == 0) return MakeAlphaColor(ToByte(l), ToByte(l), ToByte(l));
  // With H 0, S 1, L 0.5: q = 1 and p = 0, which gives red 255, green 0, blue 0.
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  return MakeAlphaColor(ToByte(HueToChannel(p, q, h + 1.0 / 3)), ToByte(HueToChannel(p, q, h)),
                        ToByte(HueToChannel(p, q, h - 1.0 / 3)));
}
