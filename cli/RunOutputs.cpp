// Trace and profile options of tvx boot.
#include "cli/RunOutputs.h"

#include "cli/ProfileReport.h"
#include "sim/boot/OutputFile.h"
#include "sim/boot/Scenario.h"
#include "sim/trace/AccessTrace.h"

namespace tvx::cli {

// The trace file, written as the boot runs. A write that fails is kept and
// reported after the boot, which it must not end.
class RunOutputs::TraceOutput : public sim::TraceSink {
 public:
  explicit TraceOutput(const std::string& path) : destination_(path, "--trace", false) {
    destination_.start();
    write(sim::AccessTrace::header());
  }
  void write(std::string_view text) override {
    if (failed_) return;
    try {
      destination_.append(text);
    } catch (const sim::OutputError& error) {
      failed_ = error;
    }
  }
  void finish() {
    if (failed_) throw *failed_;
    destination_.finish();
  }
  void commit() { destination_.commit(""); }

 private:
  OutputDestination destination_;
  std::optional<sim::OutputError> failed_;
};

namespace {

// A file option's destination; standard output is the text report's.
std::unique_ptr<OutputDestination> fileDestination(const std::optional<std::string>& path, const char* option) {
  return path ? std::make_unique<OutputDestination>(path, option, false) : nullptr;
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
  folded_ = fileDestination(options.profileFolded, "--profile-folded");
  svg_ = fileDestination(options.profileSvg, "--profile-svg");
  if (options.trace) {
    trace_ = std::make_unique<TraceOutput>(*options.trace);
    run_.trace = trace_.get();
  }
  // The step table is only in the JSON; without JSON or a profile the calls
  // are not recorded at all.
  if (options.profile || folded_ || svg_) {
    run_.calls = sim::CallRecorder::Detail::Calls;
  } else if (!options.json) {
    run_.calls = sim::CallRecorder::Detail::Off;
  }
}

RunOutputs::~RunOutputs() = default;

std::string RunOutputs::profileText(const sim::RunReport& report) const {
  return profile_ ? cli::profileText(report) : "";
}

void RunOutputs::prepare(const sim::RunReport& report) {
  if (trace_) trace_->finish();
  if (folded_) {
    foldedText_ = foldedStacks(report);
    folded_->prepare(foldedText_);
  }
  if (svg_) {
    svgText_ = flameGraphSvg(report);
    svg_->prepare(svgText_);
  }
}

void RunOutputs::commit() {
  if (trace_) trace_->commit();
  if (folded_) folded_->commit(foldedText_);
  if (svg_) svg_->commit(svgText_);
}

}  // namespace tvx::cli
