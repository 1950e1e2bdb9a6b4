// The system log: one line per message on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

/// Writes the message as one line to standard error (or to the sink a test installed).
/// Not for the render path.
void systemLog(std::string_view message);

/// Test hook: while alive, messages go to the sink instead of standard error.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  const std::vector<std::string>& messages() const { return messages_; }
  void clear() { messages_.clear(); }

 private:
  friend void systemLog(std::string_view message);
  std::vector<std::string> messages_;
  ScopedLogCapture* previous_;
};

}  // namespace zelkor
