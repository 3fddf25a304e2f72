// Where an output option (`--json`, `--screen`, `--trace`, the profile
// files) sends its content, checked before the boot: standard output (where
// the option allows "-"), a file replaced whole (the lockfile pattern), or a
// device or pipe written in place (/dev/null, /dev/stdout, a FIFO, or the
// file the tool's own standard output or error is redirected to). The
// access trace is written while the boot runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/boot/OutputFile.h"

namespace tvx::cli {

class OutputDestination {
 public:
  // The destination of option `flag` (absent: no output); "-" is standard
  // output when standardOutput allows it, else a file of that name. Throws
  // sim::ScenarioError, having written nothing, when the path cannot be
  // written: a directory, a missing or unsearchable directory on the way, a
  // symbolic-link loop, a read-only file or directory.
  OutputDestination(const std::optional<std::string>& option, std::string_view flag, bool standardOutput);
  OutputDestination(const OutputDestination&) = delete;
  OutputDestination& operator=(const OutputDestination&) = delete;

  bool none() const { return kind_ == Kind::None; }
  bool toStandardOutput() const { return kind_ == Kind::StandardOutput; }

  // Writes and syncs the content under a temporary name (a file), or does
  // nothing yet (the others). Throws sim::OutputError.
  void prepare(std::string_view content);
  // The same for content written while the run goes on: start() creates the
  // temporary (a file); append() adds to it, or writes to the device or
  // pipe at once (standard output stays the caller's); finish() syncs the
  // temporary for commit("") to put in place. Throw sim::OutputError.
  void start();
  void append(std::string_view bytes);
  void finish();
  // Puts the prepared content in place, or writes it to the device or pipe.
  // Standard output is the caller's. Throws sim::OutputError.
  void commit(std::string_view content);

 private:
  enum class Kind { None, StandardOutput, File, Stream };

  Kind kind_ = Kind::None;
  std::string path_;               // as the user gave it, for messages
  std::string name_;               // File: the target's name in its directory
  sim::FileDescriptor directory_;  // File: the target's directory
  sim::FileDescriptor stream_;     // Stream: opened at the check
  std::optional<sim::ReplacementFile> file_;
};

}  // namespace tvx::cli
