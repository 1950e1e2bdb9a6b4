// The one exception type of the renderer: what went wrong, in words a user can act on, and
// whose fault it was (the command line, or the work itself), which decides the exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace zelkor_render {

enum class FailureKind {
  usage,       ///< the command line or the settings it names are wrong: exit code 2
  processing,  ///< the files could not be read, rendered or written: exit code 1
};

class RenderError : public std::runtime_error {
 public:
  RenderError(FailureKind kind, const std::string& message)
      : std::runtime_error(message), failure_kind(kind) {}

  FailureKind kind() const noexcept { return failure_kind; }
  /// The process exit code for this failure.
  int exit_code() const noexcept { return failure_kind == FailureKind::usage ? 2 : 1; }

 private:
  FailureKind failure_kind;
};

inline RenderError usage_error(const std::string& message) {
  return RenderError(FailureKind::usage, message);
}

inline RenderError processing_error(const std::string& message) {
  return RenderError(FailureKind::processing, message);
}

/// The same failure with `prefix` and ": " in front of its message.
inline RenderError with_context(const std::string& prefix, const RenderError& error) {
  return RenderError(error.kind(), prefix + ": " + error.what());
}

}  // namespace zelkor_render
