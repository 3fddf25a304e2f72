// A file the tool writes, in the lockfile pattern: the content goes to a
// temporary of a unique name beside the destination, which is fsynced and
// renamed over the destination only on commit(); a file never committed is
// removed, so an interrupted or failed run leaves the destination as it was.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tvx::cli {

class OutputFile {
 public:
  // Creates the temporary beside `path`; throws OutputFileError (the path
  // and why, on one line) when it cannot.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write the content to.
  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Flushes, fsyncs and renames the temporary over the destination, then
  // fsyncs its directory; throws OutputFileError on any failure (a write
  // error seen on the stream included), leaving the destination untouched.
  void commit();

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

class OutputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tvx::cli
