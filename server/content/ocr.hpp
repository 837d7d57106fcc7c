#pragma once
// Text from pictures of pages, read by the Tesseract engine (English).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::content {

struct OcrText {
  std::string text;         // UTF-8, lines as the engine found them
  double confidence = 0.0;  // the engine's mean word confidence, 0..100
};

struct OcrPixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int bytes_per_pixel = 1;  // 1 (grey), 3 (RGB) or 4 (RGBA)
  int bytes_per_line = 0;
  int dots_per_inch = 0;  // 0 when unknown
};

// Reads a picture held in memory (PNG, JPEG, TIFF, BMP, GIF, WebP, PNM, JPEG 2000), decoded
// whole: the caller checks its size first. Nothing when the engine cannot read it, finds no
// words, is unsure of what it found, or runs past `budget`. Never throws.
std::optional<OcrText> ocr_image_bytes(std::string_view bytes, std::chrono::milliseconds budget);
std::optional<OcrText> ocr_pixels(const OcrPixels& pixels, std::chrono::milliseconds budget);

}  // namespace velmora::content
