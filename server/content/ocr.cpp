/*
 * Reads text from a picture with Tesseract and keeps it only when it comes in time and with enough
 * confidence. Both entry points lease an engine from one process-wide EnginePool, set the picture
 * and let recognise() do the reading. The lease hands the engine back when it goes out of scope,
 * also on an early return or an exception, and the entry points turn exceptions into an empty
 * result.
 */
#include "ocr.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <memory>
#include <mutex>
#include <vector>

#include "text_util.hpp"

namespace velmora::content {
namespace {

// Below this mean confidence the words are mostly noise (photos, drawings) and are not kept.
constexpr int kMinimumConfidence = 40;
constexpr int kMinimumSide = 16;

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct CharsDeleter {
  void operator()(char* text) const { delete[] text; }
};

// Loading the language data is the slow part, so engines are kept for the next picture. One is
// made for each picture read at the same time, and no more.
class EnginePool {
 public:
  struct Returner {
    EnginePool* pool;
    void operator()(tesseract::TessBaseAPI* api) const { pool->give_back(api); }
  };
  using Lease = std::unique_ptr<tesseract::TessBaseAPI, Returner>;

  // An idle engine, a new one, or none when the engine can not start.
  Lease take() {
    {
      // The lock covers only the flag and the idle list. Loading happens outside it, so a slow
      // start does not hold up a caller that could take an idle engine.
      std::lock_guard lock(mutex_);
      if (failed_) return Lease(nullptr, Returner{this});
      if (!idle_.empty()) {
        Lease lease(idle_.back().release(), Returner{this});
        idle_.pop_back();
        return lease;
      }
    }
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    auto created = std::make_unique<tesseract::TessBaseAPI>();
    if (created->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      std::lock_guard lock(mutex_);
      failed_ = true;
      // unique_ptr calls no deleter on null, so an empty lease puts nothing into the pool.
      return Lease(nullptr, Returner{this});
    }
    created->SetVariable("debug_file", "/dev/null");
    return Lease(created.release(), Returner{this});
  }

 private:
  void give_back(tesseract::TessBaseAPI* api) {
    std::unique_ptr<tesseract::TessBaseAPI> owned(api);
    // Clear drops the picture and its results but keeps the language data loaded, which is what
    // makes the engine worth keeping. It also covers leases that ended before recognise() ran.
    api->Clear();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(owned));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
  // Set by a failed Init and never reset, so later takes give up at once instead of loading again.
  bool failed_ = false;
};

EnginePool& engines() {
  static EnginePool pool;
  return pool;
}

std::optional<OcrText> recognise(tesseract::TessBaseAPI& api, std::chrono::milliseconds budget) {
  if (budget.count() <= 0) {
    api.Clear();
    return std::nullopt;
  }
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(static_cast<int32_t>(budget.count()));
  const int status = api.Recognize(&monitor);
  const bool late = monitor.deadline_exceeded();
  std::optional<OcrText> result;
  // Either a bad status or a passed deadline discards the text, so a page read in part is not
  // returned as a whole one.
  if (status == 0 && !late) {
    const std::unique_ptr<char, CharsDeleter> text(api.GetUTF8Text());
    const int confidence = api.MeanTextConf();
    std::string found = text ? trim(to_valid_utf8(text.get())) : std::string();
    if (!found.empty() && confidence >= kMinimumConfidence) {
      result = OcrText{std::move(found), static_cast<double>(confidence)};
    }
  }
  api.Clear();
  return result;
}

}  // namespace

std::optional<OcrText> ocr_pixels(const OcrPixels& pixels, std::chrono::milliseconds budget) {
  // Refused before an engine is leased, so a tiny picture never causes the language data to load.
  if (pixels.data == nullptr || pixels.width < kMinimumSide || pixels.height < kMinimumSide)
    return std::nullopt;
  if (pixels.bytes_per_pixel != 1 && pixels.bytes_per_pixel != 3 && pixels.bytes_per_pixel != 4)
    return std::nullopt;
  try {
    const auto api = engines().take();
    if (!api) return std::nullopt;
    api->SetImage(pixels.data, pixels.width, pixels.height, pixels.bytes_per_pixel,
                  pixels.bytes_per_line);
    if (pixels.dots_per_inch > 0) api->SetSourceResolution(pixels.dots_per_inch);
    return recognise(*api, budget);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<OcrText> ocr_image_bytes(std::string_view bytes, std::chrono::milliseconds budget) {
  try {
    const auto api = engines().take();
    if (!api) return std::nullopt;
    PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
    // The picture is null when Leptonica cannot decode the bytes, so that is tested before its
    // sides.
    if (!pix || pixGetWidth(pix.get()) < kMinimumSide || pixGetHeight(pix.get()) < kMinimumSide)
      return std::nullopt;
    api->SetImage(pix.get());
    // Without a resolution in the file the engine guesses; a scan is most often 300 dpi.
    if (pixGetXRes(pix.get()) < 70) api->SetSourceResolution(300);
    return recognise(*api, budget);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace velmora::content
