// The `tvx nvram ev` commands: input checked before anything runs, the
// module's status printed, writes through the image's lock file.
#include "cli/NvramCommand.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include "cli/BootCommand.h"
#include "cli/NvramCheck.h"
#include "cli/NvramEvStore.h"
#include "cli/NvramFile.h"
#include "sim/boot/OutputFile.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Scenario.h"
#include "sim/common/StatusText.h"

namespace tvx::cli {

namespace {

constexpr int kExitSuccess = 0;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxValue = 0xF000;  // the most ZtEvWrite accepts

// Ends the command from any depth: run() catches the exception, prints its one line and returns
// kExitBadInput.
[[noreturn]] void badInput(const std::string& what) {
  throw sim::ScenarioError(what);
}

// Holds whether char is signed or not: a byte above 0x7F is either negative or greater than 0x7E,
// and fails both ways.
bool printableAscii(char c) {
  return c >= 0x20 && c <= 0x7E;
}

void checkName(const std::string& name) {
  if (name.empty() || name.size() > kMaxName) badInput("NAME must be 1 to 255 characters");
  for (char c : name) {
    if (!printableAscii(c)) badInput("NAME must be printable ASCII");
  }
}

// Returns -1 for anything but a hex digit, which parseHex() tests for before it combines two
// digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> parseHex(const std::string& hex) {
  // Must come before the loop, which reads the digits in pairs and would run past the last one of
  // an odd count.
  if (hex.size() % 2 != 0) badInput("HEX must have an even number of digits (two per byte)");
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) badInput("HEX must be hex digits only");
    // The first digit is the high half: "1F" gives 1 << 4 | 15, which is 0x1F. A "0x" prefix is
    // refused, as 'x' is no digit.
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

// Looser than checkName(): control characters such as a line break are accepted in a value, and
// only NUL and bytes above 0x7F are refused. The text is stored without a closing NUL.
std::vector<uint8_t> parseText(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F || c == '\0') badInput("TEXT must be ASCII");
  }
  return {text.begin(), text.end()};
}

std::vector<uint8_t> newValue(const std::optional<std::string>& hex, const std::optional<std::string>& text) {
  // Equal means both were given or neither was; the parser itself requires neither of them.
  if (hex.has_value() == text.has_value()) badInput("give the value either as HEX or with --text");
  std::vector<uint8_t> value = hex ? parseHex(*hex) : parseText(*text);
  // An empty value must not get through, because run() passes exactly that to the store to delete
  // an EV: `set` would remove it instead.
  if (value.empty()) badInput("the value is empty (an EV is removed with 'tvx nvram ev delete')");
  if (value.size() > kMaxValue) {
    badInput("the value has " + std::to_string(value.size()) + " bytes; an EV holds at most 61440");
  }
  return value;
}

// Prints a failed status and gives the exit status for it.
int reportError(const std::string& operation, uint32_t status) {
  printError(operation + ": " + sim::statusName(status) + " (" + sim::hex32(status) + ")");
  return kExitFailed;
}

// Throws when the write fails; run() turns the OutputError into kExitFailed.
void printOut(const std::string& text) {
  if (const int error = sim::writeAll(STDOUT_FILENO, text)) {
    sim::throwOutputError("standard output", "cannot be written", error);
  }
}

// The module's status for success, kept apart from the process's exit status kExitSuccess.
constexpr uint32_t kSuccess = 0;

}  // namespace

// Several subcommands bind the same members (image_, name_, json_). This works because both levels
// require exactly one subcommand, so a single binding is filled per command line. The parser keeps
// references to them, so the object must not move before parsing is done.
NvramCommand::NvramCommand(CLI::App& app) {
  nvram_ = app.add_subcommand("nvram", "Inspect and edit NVRAM images (the nvram.bin of --machine DIR)");
  nvram_->require_subcommand(1);
  CLI::App* ev = nvram_->add_subcommand("ev", "The EVs of an NVRAM image, through the module's own EV code");
  ev->require_subcommand(1);

  list_ = ev->add_subcommand("list", "List the EVs in store order and check the store's checksum");
  list_->add_option("nvram", image_, "NVRAM image (0xC0000 bytes)")->required();
  list_->add_flag("--json", json_, "Print the list as JSON");

  get_ = ev->add_subcommand("get", "Print an EV's value as hex digits");
  get_->add_option("nvram", image_, "NVRAM image (0xC0000 bytes)")->required();
  get_->add_option("name", name_, "EV name")->required();

  set_ = ev->add_subcommand("set", "Write an EV");
  set_->add_option("nvram", image_, "NVRAM image (0xC0000 bytes)")->required();
  set_->add_option("name", name_, "EV name")->required();
  // Left optional, like --text below, since either can supply the value; newValue() insists on
  // exactly one.
  set_->add_option("hex", hex_, "The value as hex digits (1122 is the bytes 0x11 0x22)");
  set_->add_option("--text", text_, "The value as ASCII text instead");

  delete_ = ev->add_subcommand("delete", "Delete an EV");
  delete_->add_option("nvram", image_, "NVRAM image (0xC0000 bytes)")->required();
  delete_->add_option("name", name_, "EV name")->required();

  check_ = nvram_->add_subcommand(
      "check", "Tell which path the next first PEI pass takes on an image, and why (the image is only read)");
  check_->add_option("nvram", image_, "NVRAM image (0xC0000 bytes)")->required();
  check_->add_option("--scenario", scenario_, "The server to check on (default: the default server)")
      ->type_name("FILE");
  check_->add_flag("--json", json_, "Print the check as JSON");
}

bool NvramCommand::parsed() const {
  return nvram_->parsed();
}

int NvramCommand::run() const {
  try {
    if (list_->parsed()) {
      const sim::EvStoreListing listing = listEvStore(NvramImage(image_, false).bytes());
      printOut(json_ ? sim::renderEvStoreJson(listing).dump(2) + "\n" : sim::renderEvStoreText(listing));
      // The listing is printed first even when reading the store ended in an error, so what was
      // read is still shown before the failing status is reported.
      return listing.error ? reportError("EvGet", *listing.error) : kExitSuccess;
    }
    if (check_->parsed()) {
      const sim::Scenario scenario = scenario_ ? sim::loadScenarioFile(*scenario_) : sim::defaultScenario();
      // A named copy, as the temporary NvramImage is gone after this statement while the check
      // still needs the bytes.
      const std::vector<uint8_t> nvram = NvramImage(image_, false).bytes();
      // A server the devices refuse to be built from is bad input, named as
      // a boot names it, not an internal error.
      NvramCheck check;
      // runStage() reports a failure itself and returns the exit status, so that status is passed
      // on without printing again.
      if (const auto failed = runStage([&] { check = checkNvram(nvram, scenario); }, &scenario.source)) {
        return *failed;
      }
      printOut(json_ ? renderNvramCheckJson(check).dump(2) + "\n" : renderNvramCheckText(image_, check));
      return kExitSuccess;
    }
    if (get_->parsed()) {
      checkName(name_);
      ModuleEvStore store(NvramImage(image_, false).bytes());
      std::vector<uint8_t> value;
      const uint32_t status = store.get(name_, value);
      // The value is only printed after a successful read; otherwise standard output stays empty.
      if (status != kSuccess) return reportError("EvGet", status);
      printOut(sim::hexBytes(value) + "\n");
      return kExitSuccess;
    }

    // set and delete: everything checked and the image locked before the
    // module runs; the image is replaced only after a successful write.
    checkName(name_);
    // For `delete` the value is empty, which is how the store is told to remove the EV.
    const std::vector<uint8_t> value = set_->parsed() ? newValue(hex_, text_) : std::vector<uint8_t>{};
    // Opened with true, unlike the reading commands. The object stays in scope until after
    // replace(), so reading, changing and writing back happen under one lock.
    NvramImage image(image_, true);
    ModuleEvStore store(image.bytes());
    const uint32_t status = store.write(name_, value);
    // Returns before replace(), so a write the module refuses leaves the image file as it was.
    if (status != kSuccess) return reportError("ZtEvWrite", status);
    // The store worked on the bytes it was given; only here does its changed NVRAM go back to the
    // file.
    image.replace(store.nvram());
    printOut("ZtEvWrite: " + sim::statusName(status) + "\n");
    return kExitSuccess;
  } catch (const sim::ScenarioError& error) {
    printError(error.what());
    return kExitBadInput;
  } catch (const sim::OutputError& error) {
    printError(error.what());
    return kExitFailed;
  }
}

}  // namespace tvx::cli
