// The files and output of `tvx boot`'s --trace, --trace-filter, --profile,
// --profile-folded and --profile-svg: their checks before the boot (a bad
// filter or path is bad input, and nothing is written), the recording they
// ask of the run, what they print, and the files they write after it, in
// the same way as the JSON report (OutputDestination; "-" is a file of that
// name, as for --screen, since standard output is the report's).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/BootCommand.h"
#include "cli/OutputDestination.h"
#include "sim/boot/BootReport.h"
#include "sim/boot/Runner.h"

namespace tvx::cli {

class RunOutputs {
 public:
  // Checks the options and creates the trace's temporary, with its header;
  // throws sim::ScenarioError (one line) for bad input.
  explicit RunOutputs(const BootOptions& options);
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // What the run must record: the trace and its filter, the step table for
  // the JSON, and every call when a profile is asked for.
  const sim::RunOptions& runOptions() const { return run_; }

  // Each boot's profile, printed after the text report (--profile), or "".
  std::string profileText(const sim::RunReport& report) const;
  // Writes and syncs the profile files and finishes the trace; throws
  // sim::OutputError (a trace that could not be written included).
  void prepare(const sim::RunReport& report);
  // Puts them in place.
  void commit();

 private:
  class TraceOutput;

  bool profile_ = false;
  std::unique_ptr<TraceOutput> trace_;
  std::unique_ptr<OutputDestination> folded_;
  std::unique_ptr<OutputDestination> svg_;
  std::string foldedText_;
  std::string svgText_;
  sim::RunOptions run_;
};

}  // namespace tvx::cli
