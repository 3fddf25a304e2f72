// The `tvx image` commands: the description read and checked, the image
// built and written whole through a temporary (or not at all); an area's
// bytes decoded as the module reads its images.
#include "cli/ImageCommand.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/BootCommand.h"
#include "cli/OutputDestination.h"
#include "sim/boot/DefaultImages.h"
#include "sim/boot/DefaultImagesFile.h"
#include "sim/boot/InputFile.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Scenario.h"
#include "sim/common/StatusText.h"

namespace tvx::cli {

namespace {

// The largest area (the default binary's).
constexpr std::size_t kMaxAreaFile = 0x50000;

// Drops the "0x" of hexNumber(), pads with zeros on the left up to `digits` and puts the prefix
// back: digits "120" with a width of 5 become "0x00120". A longer number is kept whole, never cut.
std::string hex(uint64_t value, int digits) {
  std::string text = sim::hexNumber(value).substr(2);
  if (text.size() < static_cast<std::size_t>(digits))
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return "0x" + text;
}

// Gives one character per byte, so the length is kept: bytes outside 0x20 to 0x7E, a NUL included,
// show as '.'.
std::string printableText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  return text;
}

// Prints each kind of content by whether the image holds any, not by its signature, so an image
// without entries shows its heading line alone.
std::string renderImagesText(const std::string& label, const std::vector<sim::FoundImage>& images) {
  std::string text =
      label + ": " + (images.empty() ? "no default images" : std::to_string(images.size()) + " images") + "\n";
  for (const sim::FoundImage& image : images) {
    text += "\n" + image.signature + " at " + hex(image.offset, 5) + ", count " + std::to_string(image.count) +
            (image.truncated ? " (the area ends first: read up to its end)" : "") + "\n";
    for (const sim::NvramDefault& entry : image.nvram) {
      text += "  NVRAM " + hex(entry.offset, 4) + ": " + sim::hexBytes(entry.bytes) + "\n";
    }
    for (const sim::EvEntry& ev : image.evs) text += "  EV " + ev.name + ": " + sim::hexBytes(ev.value) + "\n";
    if (!image.cmos.empty()) text += "  CMOS 0x10..: " + sim::hexBytes(image.cmos) + "\n";
    if (image.assetTag) {
      text += "  asset tag \"" + printableText(image.assetTag->text) + "\"" +
              (image.assetTag->setSignature ? ", signed" : ", unsigned") + "\n";
    }
    for (uint64_t copy : image.laterCopies)
      text += "  (another " + image.signature + " at " + hex(copy, 5) + " is never read)\n";
  }
  return text;
}

// The machine-readable counterpart of renderImagesText(): offsets stay numbers here, while byte
// strings are hex text in both.
nlohmann::json renderImagesJson(const std::vector<sim::FoundImage>& images) {
  nlohmann::json list = nlohmann::json::array();
  for (const sim::FoundImage& image : images) {
    nlohmann::json json{{"signature", image.signature},
                        {"offset", image.offset},
                        {"count", image.count},
                        {"truncated", image.truncated},
                        {"later_copies", image.laterCopies}};
    // Chosen by signature rather than by content, unlike the text form: a "$NVH" image with no
    // entries still gets an empty "entries" list, so a reader of the JSON can rely on the key.
    if (image.signature == "$NVH") {
      json["entries"] = nlohmann::json::array();
      for (const sim::NvramDefault& entry : image.nvram) {
        json["entries"].push_back({{"offset", entry.offset}, {"bytes", sim::hexBytes(entry.bytes)}});
      }
    }
    if (image.signature == "$EVS") {
      json["evs"] = nlohmann::json::array();
      for (const sim::EvEntry& ev : image.evs)
        json["evs"].push_back({{"name", ev.name}, {"value", sim::hexBytes(ev.value)}});
    }
    if (image.signature == "$CMS") json["cmos"] = sim::hexBytes(image.cmos);
    // The asset tag is the exception: its key depends on the tag having been read, not on the
    // signature.
    if (image.assetTag) {
      json["asset_tag"] = {{"text", printableText(image.assetTag->text)},
                           {"set_signature", image.assetTag->setSignature}};
    }
    list.push_back(std::move(json));
  }
  return {{"images", list}};
}

// A failed write leaves as an exception, so callers need no check after printing.
void printOut(const std::string& text) {
  if (const int error = sim::writeAll(STDOUT_FILENO, text)) {
    sim::throwOutputError("standard output", "cannot be written", error);
  }
}

}  // namespace

// The parser keeps references to input_, output_ and json_ and fills them while parsing, so this
// object must stay in place until then. Both subcommands can share input_ because
// require_subcommand(1) lets exactly one be given.
ImageCommand::ImageCommand(CLI::App& app) {
  image_ = app.add_subcommand("image", "Build and list the default-configuration images of a flash area");
  image_->require_subcommand(1);

  build_ = image_->add_subcommand("build", "Build a flash area's images from their readable description");
  build_->add_option("defaults", input_, "Description of the area's images (TOML)")->required();
  // Being required is what lets run() dereference output_ for a build without testing it.
  build_->add_option("-o,--output", output_, "The area's image file to write")->required()->type_name("FILE");

  show_ = image_->add_subcommand("show", "List the images an area's image file holds, as the module reads them");
  show_->add_option("image", input_, "An area's image file")->required();
  show_->add_flag("--json", json_, "Print the list as JSON");
}

bool ImageCommand::parsed() const {
  return image_->parsed();
}

int ImageCommand::run() const {
  // runStage() hands back an exit status only when the stage failed; an empty result becomes
  // kExitSimulated at the end.
  const auto failed = runStage([&] {
    if (build_->parsed()) {
      // The description and the output are both checked before anything is
      // written; the file is replaced whole.
      // Parsing checks the images' limits by building the area image: that
      // build is the one written.
      std::vector<uint8_t> bytes;
      // Gives both the parsed description, used below for the area's name, and through `bytes` the
      // finished image.
      const sim::DefaultImages images = sim::loadDefaultImagesFile(input_, &bytes);
      OutputDestination output(output_, "--output", false);
      // Only a view of `bytes`: the vector must stay alive and unchanged until commit() is done.
      const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      output.prepare(content);
      output.commit(content);
      // Comes after commit(), so the line is never printed for a file that was not written. If
      // standard output fails here, the file is already in place.
      printOut(*output_ + ": " + std::to_string(bytes.size()) + " bytes for the " + std::string(images.area->name) +
               " area\n");
      return;
    }
    // Reached for `show`, the only other subcommand. kMaxAreaFile is handed to the reader as the
    // size limit.
    const std::vector<uint8_t> bytes = sim::readInputFile(input_, kMaxAreaFile);
    const std::vector<sim::FoundImage> images = sim::findDefaultImages(bytes);
    // dump() ends without a line break, so one is added; the text form brings its own.
    printOut(json_ ? renderImagesJson(images).dump(2) + "\n" : renderImagesText(input_, images));
  });
  return failed.value_or(kExitSimulated);
}

}  // namespace tvx::cli
