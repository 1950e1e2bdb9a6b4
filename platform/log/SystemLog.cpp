/*
 * Hands each message to the innermost live capture, or to standard error without one; captures
 * link through previous_, so destroy them in reverse order of creation.
 */
#include "platform/log/SystemLog.h"

#include <cstdio>

namespace zelkor {
namespace {
ScopedLogCapture* g_capture = nullptr;
}

void systemLog(std::string_view message) {
  if (g_capture) {
    g_capture->messages_.emplace_back(message);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

ScopedLogCapture::ScopedLogCapture() : previous_(g_capture) { g_capture = this; }
ScopedLogCapture::~ScopedLogCapture() { g_capture = previous_; }

}  // namespace zelkor
