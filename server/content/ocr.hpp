#pragma once
// Text from pictures of pages, read by the Tesseract engine (English).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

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

// Reads an image file (PNG, JPEG, TIFF, BMP, GIF, WebP). Nothing when the engine cannot read it,
// finds no words, is unsure of what it found, or runs past `budget`. Never throws.
std::optional<OcrText> ocr_image_file(const std::filesystem::path& file,
                                      std::chrono::milliseconds budget);
std::optional<OcrText> ocr_pixels(const OcrPixels& pixels, std::chrono::milliseconds budget);

}  // namespace velmora::content
