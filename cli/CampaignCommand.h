// `tvx campaign NAME [SCENARIO] [--shard K/N] [--jobs J] [--output FILE]`
// and `tvx campaign report FILE...`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvx::cli {

struct CampaignOptions {
  std::string campaign;
  std::optional<std::string> scenario;  // the embedded default server when absent
  std::string shard = "1/1";
  std::optional<unsigned> jobs;       // threads; one per core when absent
  std::optional<std::string> output;  // the result lines; "-" for standard output
};

// A case failed, could not be run, or (report) is missing.
inline constexpr int kExitFindings = 3;

// Runs one shard of a campaign and writes its result lines. Every input
// and the output path are checked before the first boot. Prints the
// shard's totals on standard output (on standard error when the lines go
// there). Exit 0 when every case passed, kExitFindings when one did not.
int runCampaignCommand(const CampaignOptions& options);

// Merges result files ("-": standard input) and prints the totals. Exit 0
// when every campaign in them ran every case clean, kExitFindings when a
// case failed or is missing, 2 on a file or line that cannot be read.
int runCampaignReport(const std::vector<std::string>& files);

}  // namespace tvx::cli
