// Running a campaign's shard and merging result files.
#include "cli/CampaignCommand.h"

#include <CLI/CLI.hpp>

#include <unistd.h>
#include <filesystem>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/BootCommand.h"
#include "cli/OutputDestination.h"
#include "sim/boot/InputFile.h"
#include "sim/boot/OutputFile.h"
#include "sim/boot/Scenario.h"
#include "sim/campaign/CampaignRegistry.h"
#include "sim/campaign/CampaignReport.h"
#include "sim/campaign/CampaignRunner.h"
#include "sim/campaign/ResultFile.h"
#include "sim/campaign/ResultLines.h"

// The module's entry point, linked in from the firmware.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

namespace {

// Everything checked before the first boot.
struct Prepared {
  const sim::Campaign* campaign = nullptr;
  sim::Scenario scenario;
  // Digest of the scenario as parsed; with the campaign's name it makes the key that each result
  // line of this run carries.
  std::string digest;
  sim::Shard shard;
  unsigned threads = 1;
  std::unique_ptr<OutputDestination> output;
};

// Fills prepared in steps that throw on bad input, so it must run inside runStage, which turns a
// ScenarioError into exit status 2 before a plan exists or a case has run.
void prepare(const CampaignOptions& options, Prepared& prepared) {
  prepared.campaign = sim::findCampaign(options.campaign);
  if (prepared.campaign == nullptr) throw sim::ScenarioError("no campaign is named '" + options.campaign + "'");
  const std::optional<sim::Shard> shard = sim::parseShard(options.shard);
  if (!shard) {
    throw sim::ScenarioError("--shard " + options.shard +
                             ": not K/N with 1 <= K <= N <= " + std::to_string(sim::kMaxShards));
  }
  prepared.shard = *shard;
  prepared.threads = options.jobs.value_or(sim::defaultCampaignThreads());
  if (options.scenario) {
    // The parser gets a view into these bytes rather than a copy, so they must stay in scope until
    // parseScenario returns.
    const std::vector<uint8_t> bytes = sim::readInputFile(*options.scenario, sim::kScenarioFileLimit);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A base named by a relative path is read beside the scenario, as
    // `tvx boot` reads it.
    prepared.scenario =
        sim::parseScenario(text, *options.scenario, std::filesystem::path(*options.scenario).parent_path());
  } else {
    prepared.scenario = sim::defaultScenario();
  }
  prepared.digest = sim::scenarioDigest(prepared.scenario);
  // Comes last, so an unknown campaign, a malformed shard or a bad scenario throws before the
  // output path is looked at.
  prepared.output = std::make_unique<OutputDestination>(options.output, "--output", true);
}

// Throws on a failed write instead of returning the error, so callers have to be inside a runStage
// stage for it to become an exit status.
void writeStandardOutput(const std::string& text) {
  if (const int error = sim::writeAll(STDOUT_FILENO, text)) {
    sim::throwOutputError("standard output", "cannot be written", error);
  }
}

}  // namespace

// The parser keeps references to options_ and files_ and fills them during the parse, so this
// object must stay in place until then. All campaigns can share one options_ because at most one
// subcommand is accepted.
CampaignCommand::CampaignCommand(CLI::App& app) {
  campaign_ = app.add_subcommand("campaign", "Run a campaign (one shard of it), or merge result files");
  // A name that is no campaign is refused by run(), naming the campaigns.
  campaign_->require_subcommand(0, 1);
  campaign_->allow_extras();
  for (const sim::Campaign* each : sim::campaigns()) {
    CLI::App* command = campaign_->add_subcommand(std::string(each->name()), std::string(each->description()));
    command->add_option("SCENARIO", options_.scenario, "Scenario file (TOML)")->type_name("FILE");
    // For example, 2/4 takes the cases 1, 5, 9 and so on, counting from 0.
    command->add_option("--shard", options_.shard, "Run shard K of N: the cases whose index is K-1 modulo N")
        ->type_name("K/N");
    // A count of 0 is refused while parsing; leaving the option out keeps jobs empty, and prepare
    // then picks the default.
    command->add_option("--jobs", options_.jobs, "Threads, one server each (default: one per core)")
        ->type_name("J")
        ->check(CLI::Range(1u, 1024u));
    command
        ->add_option("--output", options_.output,
                     "Write the result lines to FILE ('-': on standard output, the totals on standard error)")
        ->type_name("FILE");
    campaigns_.push_back(command);
  }
  report_ = campaign_->add_subcommand("report", "Merge result files of any campaigns and shards into totals");
  report_->add_option("FILE", files_, "Result files ('-': standard input)")->required();
}

bool CampaignCommand::parsed() const {
  return campaign_->parsed();
}

// Valid only after the command line has been parsed: it picks the work by asking which subcommand
// was seen.
int CampaignCommand::run() {
  if (report_->parsed()) return runCampaignReport(files_);
  for (CLI::App* command : campaigns_) {
    if (command->parsed()) {
      options_.campaign = command->get_name();
      return runCampaignCommand(options_);
    }
  }
  // Reached when no subcommand matched. Each name brings its own trailing comma, so campaigns a
  // and b read "a, b, or report to merge result files".
  std::string names;
  for (const sim::Campaign* each : sim::campaigns()) names += std::string(each->name()) + ", ";
  const std::vector<std::string> extras = campaign_->remaining();
  const std::string what =
      extras.empty() ? std::string("tvx campaign needs a campaign") : "no campaign is named '" + extras.front() + "'";
  printError(what + " (campaigns: " + names + "or report to merge result files)");
  return kExitBadInput;
}

// Runs in three stages, prepare, plan, then run and write; the first one that fails decides the
// exit status, and the later ones are skipped.
int runCampaignCommand(const CampaignOptions& options) {
  Prepared prepared;
  if (const auto failed = runStage([&] { prepare(options, prepared); })) return *failed;

  std::unique_ptr<sim::CampaignPlan> plan;
  // Passing the scenario's source makes an std::invalid_argument thrown here count as bad input,
  // reported under that name, instead of as an internal error.
  const auto planned = runStage([&] { plan = prepared.campaign->plan(prepared.scenario, _ModuleEntryPoint); },
                                &prepared.scenario.source);
  if (planned) return *planned;

  // The lines stream to standard output as cases finish; a file gets them
  // whole once the shard is done.
  const bool streaming = prepared.output->toStandardOutput();
  const sim::CampaignKey key{std::string(prepared.campaign->name()), prepared.digest};
  sim::CampaignReport totals;
  std::string lines;
  // The totals are fed the formatted text without its newline, through the same add() that merges
  // result files, so this summary and a later report read the same lines. It takes no lock while
  // changing totals and lines, so calls must not overlap.
  auto emit = [&](const sim::ResultLine& line) {
    const std::string text = sim::formatResultLine(line) + "\n";
    totals.add(text.substr(0, text.size() - 1), "this run");
    if (streaming) {
      writeStandardOutput(text);
    } else if (!prepared.output->none()) {
      lines += text;
    }
  };

  bool clean = false;
  const auto ran = runStage([&] {
    // The shard line goes out ahead of the cases. Its count is that of the whole plan, which was
    // made without knowing the shard.
    emit(sim::ShardLine{key, prepared.scenario.name, prepared.shard, plan->caseCount()});
    sim::runShard(*plan, prepared.shard, prepared.threads,
                  [&](std::size_t index, const sim::CaseName& name, const sim::CaseResult& result) {
                    emit(sim::CaseLine{key, index, name, result});
                  });
    // When streaming, lines is still empty here, as emit has already written each one.
    prepared.output->prepare(lines);
    prepared.output->commit(lines);
    const std::vector<sim::CampaignTotals> all = totals.totals();
    const std::string summary = sim::renderCampaignTotals(all, false);
    // Standard output holds the result lines in this mode, so the totals go to standard error to
    // keep them out of what a later report reads.
    if (streaming) {
      sim::writeAll(STDERR_FILENO, summary);
    } else {
      writeStandardOutput(summary);
    }
    // Every line of this run has the same key, so the first entry is the one to judge.
    clean = !all.empty() && all.front().shardsClean();
  });
  if (ran) return *ran;
  return clean ? kExitSimulated : kExitFindings;
}

// Reads all files into one report before printing, so shards spread over several files are
// totalled together; an unreadable line stops it before any totals appear.
int runCampaignReport(const std::vector<std::string>& files) {
  sim::CampaignReport report;
  const auto read = runStage([&] {
    for (const std::string& file : files) {
      const std::string name = file == "-" ? std::string("standard input") : file;
      sim::readResultFile(file, [&](std::string_view line, std::size_t number, bool ended) {
        const std::string where = name + ":" + std::to_string(number);
        try {
          report.add(line, where);
        } catch (const sim::ResultLineError&) {
          // A run killed while it streamed its lines leaves the last one
          // cut off: its case counts as not reported.
          if (ended) throw;
          printError(where + ": the last line is cut off (a run stopped while writing it); its case counts as missing");
        }
      });
    }
  });
  if (read) return *read;

  const std::vector<sim::CampaignTotals> all = report.totals();
  // Input without a single result line is not clean: it prints "no result lines" and returns
  // kExitFindings. Otherwise one unclean entry is enough for that status.
  bool clean = !all.empty();
  for (const sim::CampaignTotals& totals : all) clean = clean && totals.clean();
  const auto written = runStage(
      [&] { writeStandardOutput(all.empty() ? std::string("no result lines\n") : sim::renderCampaignTotals(all)); });
  if (written) return *written;
  return clean ? kExitSimulated : kExitFindings;
}

}  // namespace tvx::cli
