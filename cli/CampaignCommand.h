// `tvx campaign NAME [SCENARIO] [--shard K/N] [--jobs J] [--output FILE]`:
// one shard of a campaign, its result lines and totals; and
// `tvx campaign report FILE...`: the totals of any result files merged.
//
// Exit status: 0 when every case run (report: every case of every campaign
// in the files) passed; 3 when a case failed, could not be run, or (report)
// is missing; 1 on an internal error or when the lines or the totals could
// not be written; 2 on bad input (one line; nothing written).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLineApp.h"

namespace tvx::cli {

// A case failed, could not be run, or (report) is missing.
inline constexpr int kExitFindings = 3;

struct CampaignOptions {
  std::string campaign;
  std::optional<std::string> scenario;  // the embedded default server when absent
  std::string shard = "1/1";
  std::optional<unsigned> jobs;       // threads; one per core when absent
  std::optional<std::string> output;  // the result lines; "-" for standard output
};

class CampaignCommand {
 public:
  // Adds `campaign` with one subcommand per campaign and `report` to `app`.
  explicit CampaignCommand(CLI::App& app);

  // Whether the command line named this subcommand.
  bool parsed() const;
  // Runs whichever subcommand was parsed; returns the exit status.
  int run();

 private:
  CLI::App* campaign_;
  CLI::App* report_;
  std::vector<CLI::App*> campaigns_;
  CampaignOptions options_;
  std::vector<std::string> files_;
};

// Runs one shard of a campaign and writes its result lines. Every input
// and the output path are checked before the first boot. Prints the
// shard's totals on standard output (on standard error when the lines go
// there).
int runCampaignCommand(const CampaignOptions& options);

// Merges result files ("-": standard input) and prints the totals.
int runCampaignReport(const std::vector<std::string>& files);

}  // namespace tvx::cli
