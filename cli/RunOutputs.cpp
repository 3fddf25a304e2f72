// Trace and profile options of tvx boot.
#include "cli/RunOutputs.h"

#include <filesystem>
#include <stdexcept>

#include "cli/ProfileReport.h"
#include "sim/boot/Scenario.h"
#include "sim/trace/AccessTrace.h"

namespace tvx::cli {

namespace {

// Opens the temporary of an output file; a path that cannot be written is
// bad input.
std::unique_ptr<OutputFile> openOutput(const std::optional<std::string>& path) {
  if (!path) return nullptr;
  if (std::filesystem::is_directory(*path)) throw sim::ScenarioError(*path + ": is a directory");
  try {
    return std::make_unique<OutputFile>(*path);
  } catch (const OutputFileError& error) {
    throw sim::ScenarioError(error.what());
  }
}

void writeAll(OutputFile& file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file.stream());
  file.commit();
}

}  // namespace

RunOutputs::RunOutputs(const BootOptions& options) : profile_(options.profile) {
  if (options.profile && options.json && *options.json == "-") {
    throw sim::ScenarioError("--profile prints to standard output, which --json - takes; write the JSON to a file");
  }
  for (const std::string& filter : options.traceFilters) {
    try {
      run_.traceFilter.add(filter);
    } catch (const std::invalid_argument& error) {
      throw sim::ScenarioError(error.what());
    }
  }
  trace_ = openOutput(options.trace);
  folded_ = openOutput(options.profileFolded);
  svg_ = openOutput(options.profileSvg);
  if (trace_) {
    sim::AccessTrace::writeHeader(trace_->stream());
    run_.trace = trace_->stream();
  }
  // The step table is only in the JSON; without JSON or a profile the calls
  // are not recorded at all.
  if (options.profile || folded_ || svg_) {
    run_.calls = sim::CallRecorder::Detail::Calls;
  } else if (!options.json) {
    run_.calls = sim::CallRecorder::Detail::Off;
  }
}

void RunOutputs::printProfile(const sim::RunReport& report, std::ostream& out) const {
  if (profile_) out << profileText(report);
}

void RunOutputs::commit(const sim::RunReport& report) {
  if (folded_) writeAll(*folded_, foldedStacks(report));
  if (svg_) writeAll(*svg_, flameGraphSvg(report));
  if (trace_) trace_->commit();
}

}  // namespace tvx::cli
