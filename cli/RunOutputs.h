// The files and output of `tvx boot`'s --trace, --trace-filter, --profile,
// --profile-folded and --profile-svg: their checks before the boot (a bad
// filter or path is bad input, and nothing is written), the recording they
// ask of the run, and what they print and write after it.
#pragma once

#include <memory>
#include <ostream>

#include "cli/BootCommand.h"
#include "cli/OutputFile.h"
#include "sim/boot/BootReport.h"
#include "sim/boot/Runner.h"

namespace tvx::cli {

class RunOutputs {
 public:
  // Checks the options and opens the temporaries of the files they name;
  // throws sim::ScenarioError (one line) for bad input. The trace file gets
  // its header now.
  explicit RunOutputs(const BootOptions& options);

  // What the run must record: the trace stream and filter, the step table
  // for the JSON, and every call when a profile is asked for.
  const sim::RunOptions& runOptions() const { return run_; }

  // Prints each boot's profile after the text report (--profile).
  void printProfile(const sim::RunReport& report, std::ostream& out) const;
  // Writes the profile files and puts them and the trace in place.
  void commit(const sim::RunReport& report);

 private:
  bool profile_ = false;
  std::unique_ptr<OutputFile> trace_;
  std::unique_ptr<OutputFile> folded_;
  std::unique_ptr<OutputFile> svg_;
  sim::RunOptions run_;
};

}  // namespace tvx::cli
