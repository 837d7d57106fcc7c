#pragma once
// The result of an operation that answers nothing: done, or failed with a reason.
#include <optional>
#include <string>
#include <utility>

namespace velmora::shell {

class [[nodiscard]] Result {
 public:
  static Result success() { return Result(std::nullopt); }
  static Result failure(std::string reason) { return Result(std::move(reason)); }

  bool ok() const { return !reason_.has_value(); }
  explicit operator bool() const { return ok(); }
  // What failed; empty for a success.
  const std::string& error() const {
    static const std::string kNone;
    return reason_ ? *reason_ : kNone;
  }

 private:
  explicit Result(std::optional<std::string> reason) : reason_(std::move(reason)) {}
  std::optional<std::string> reason_;
};

}  // namespace velmora::shell
