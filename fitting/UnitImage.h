#pragma once
// A plain 32-bit image of the core: the topography maps and the fluorescein picture are drawn into it,
// and the client shows it as a QImage over the same memory (QImage(Bits(), Width, Height, Stride(),
// QImage::Format_ARGB32)) without copying pixel by pixel.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// One pixel as 0xAARRGGBB in a native 32-bit word: the memory layout of QImage::Format_ARGB32.
using TAlphaColor = std::uint32_t;

constexpr TAlphaColor AlphaColorOpaqueBlack = 0xFF000000u;

constexpr TAlphaColor MakeAlphaColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A = 0xFF) {
  return (TAlphaColor(A) << 24) | (TAlphaColor(R) << 16) | (TAlphaColor(G) << 8) | TAlphaColor(B);
}
constexpr std::uint8_t AlphaOf(TAlphaColor C) { return std::uint8_t(C >> 24); }
constexpr std::uint8_t RedOf(TAlphaColor C) { return std::uint8_t(C >> 16); }
constexpr std::uint8_t GreenOf(TAlphaColor C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t BlueOf(TAlphaColor C) { return std::uint8_t(C); }

// The memory of large images and of the tables that draw them: a block freed is kept for the next one of the same
// size, whatever the thread, so that a program drawing pictures of one size touches fresh pages only for its
// first ones (each first touch of a page costs a fault; a picture has hundreds of pages).
template <class T>
struct TImageAllocator {
  using value_type = T;
  TImageAllocator() = default;
  template <class U>
  TImageAllocator(const TImageAllocator<U>&) {}
  T* allocate(std::size_t N);
  void deallocate(T* P, std::size_t N);
  bool operator==(const TImageAllocator&) const = default;
};

using TPixelVector = std::vector<TAlphaColor, TImageAllocator<TAlphaColor>>;

class TRgbaImage {
 public:
  TRgbaImage() = default;
  TRgbaImage(int AWidth, int AHeight, TAlphaColor Fill = AlphaColorOpaqueBlack) { SetSize(AWidth, AHeight, Fill); }

  // Negative sizes give an empty image.
  void SetSize(int AWidth, int AHeight, TAlphaColor Fill = AlphaColorOpaqueBlack);
  void Clear(TAlphaColor Color);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool IsEmpty() const { return FPixels.empty(); }
  int Stride() const { return FWidth * 4; }  // bytes per row, rows are not padded

  // Unchecked access for the renderers' inner loops; row 0 is the top row.
  TAlphaColor* ScanLine(int Y) { return FPixels.data() + std::size_t(Y) * std::size_t(FWidth); }
  const TAlphaColor* ScanLine(int Y) const { return FPixels.data() + std::size_t(Y) * std::size_t(FWidth); }

  // Checked access: outside the image, Pixel gives 0 and SetPixel does nothing.
  TAlphaColor Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TAlphaColor Color);

  const unsigned char* Bits() const { return reinterpret_cast<const unsigned char*>(FPixels.data()); }
  unsigned char* Bits() { return reinterpret_cast<unsigned char*>(FPixels.data()); }
  const TPixelVector& Pixels() const { return FPixels; }

  bool operator==(const TRgbaImage&) const = default;

 private:
  int FWidth = 0;
  int FHeight = 0;
  TPixelVector FPixels;
};

// The block pool behind TImageAllocator, for sizes from LargeImageBytes on; it keeps a few megabytes at most.
constexpr std::size_t LargeImageBytes = 16 * 1024;
void* AllocateImageMemory(std::size_t Bytes);
void FreeImageMemory(void* P, std::size_t Bytes);
// Prepares Count blocks of the size, each page touched once, for the images or tables to come: a start-up step,
// off the GUI thread.
void ReserveImageMemory(std::size_t Bytes, int Count);

template <class T>
T* TImageAllocator<T>::allocate(std::size_t N) {
  if (N > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
  return static_cast<T*>(AllocateImageMemory(N * sizeof(T)));
}

template <class T>
void TImageAllocator<T>::deallocate(T* P, std::size_t N) {
  FreeImageMemory(P, N * sizeof(T));
}

// Hue, saturation and lightness, each 0 to 1 (out-of-range values are clamped; a hue of 1 is red again),
// to an opaque colour.
TAlphaColor HSLtoRGB(float H, float S, float L);
