// Wall-clock cost of decoding the module's debug records: the status codes
// of one default boot replayed into a listener that formats their text (as
// the tool's report asks for it) or keeps the records only, and a whole boot
// in each mode.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"
#include "sim/pei/StatusCodeListener.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

using tvx::sim::MessageDecoding;

const tvx::sim::Scenario& defaultServer() {
  static const tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  return scenario;
}

// The status codes of one boot of the default server. The strings their
// arguments name are the module's constant data, so they stay readable.
const std::vector<tvx::sim::StatusCodeReport>& bootReports() {
  static const std::vector<tvx::sim::StatusCodeReport> reports = [] {
    tvx::sim::BootSession session(defaultServer());
    session.boot(_ModuleEntryPoint);
    const auto codes = session.listener().statusCodes();
    return std::vector<tvx::sim::StatusCodeReport>(codes.begin(), codes.end());
  }();
  return reports;
}

// Replays the boot's reports and asks for what the boot report reads: every
// message and the log lines.
void BM_DecodeBootStatusCodes(benchmark::State& state) {
  const auto decoding = static_cast<MessageDecoding>(state.range(0));
  const auto& reports = bootReports();
  for (auto _ : state) {
    tvx::sim::StatusCodeListener listener(decoding);
    for (const auto& report : reports) listener.onStatusCode(report);
    std::size_t textBytes = 0;
    for (const auto& message : listener.messages()) textBytes += message.text.size();
    std::vector<std::string> lines = listener.logLines();
    benchmark::DoNotOptimize(textBytes);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(reports.size()));
}
BENCHMARK(BM_DecodeBootStatusCodes)
    ->ArgName("records_only")
    ->Arg(static_cast<int>(MessageDecoding::Text))
    ->Arg(static_cast<int>(MessageDecoding::RecordsOnly))
    ->Unit(benchmark::kMicrosecond);

// A whole boot and its report, with text or with records only. Building the
// server is not part of it.
void BM_BootDefaultServerDecoding(benchmark::State& state) {
  const auto decoding = static_cast<MessageDecoding>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<tvx::sim::BootSession>(defaultServer(), std::nullopt, decoding);
    state.ResumeTiming();
    tvx::sim::BootRecord record = session->boot(_ModuleEntryPoint);
    benchmark::DoNotOptimize(record.status);
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
}
// Building a server takes far longer than its boot, so a short measured
// time keeps the paused builds bearable.
BENCHMARK(BM_BootDefaultServerDecoding)
    ->ArgName("records_only")
    ->Arg(static_cast<int>(MessageDecoding::Text))
    ->Arg(static_cast<int>(MessageDecoding::RecordsOnly))
    ->MinTime(0.1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
