#pragma once
// The headless driver's standard output: frame lines written to a file
// descriptor without ever holding up a close. A reader that stops reading
// fills a pipe, and a plain write would then wait for it for ever, with the
// close that SIGTERM asks for waiting behind it.
#include <streambuf>
#include <string>

#include "platform/loop/close_request.h"

namespace headless {

class SimOutputBuffer : public std::streambuf {
 public:
  explicit SimOutputBuffer(int fd) : fd_(fd), requests_at_start_(platform::CloseRequestCount()) {}
  ~SimOutputBuffer() override;
  SimOutputBuffer(const SimOutputBuffer&) = delete;
  SimOutputBuffer& operator=(const SimOutputBuffer&) = delete;

  // Whether output was given up: the reader went away, a write failed, or,
  // once a close was requested, the output could not take more.
  bool GaveUp() const { return gave_up_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes out what is held. While the descriptor cannot take more it
  // waits, a little at a time, and gives up once a close was requested
  // since the buffer was made; a write error (the reader gone) requests the
  // close itself.
  bool Drain();

  int fd_;
  unsigned requests_at_start_;
  std::string held_;
  bool gave_up_ = false;
};

}  // namespace headless
