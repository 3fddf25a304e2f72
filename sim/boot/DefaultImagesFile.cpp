// Reading the description of a flash area's default images.
#include "sim/boot/DefaultImagesFile.h"

#include <stdexcept>
#include <utility>

#include "sim/boot/InputFile.h"
#include "sim/boot/ScenarioReader.h"
#include "sim/boot/ScenarioTables.h"
#include "sim/boot/TomlDocument.h"

namespace tvx::sim {

namespace {

// The area image file the description gives (buildAreaImage), with its
// errors as ScenarioError.
std::vector<uint8_t> buildDescribedImage(const DefaultImages& images, const std::string& sourceName) {
  // Only std::invalid_argument is translated; other exceptions pass through unchanged.
  try {
    return buildAreaImage(images);
  } catch (const std::invalid_argument& error) {
    throw ScenarioError(sourceName + ": " + error.what());
  }
}

}  // namespace

// Parses the TOML, fills the images whose keys are present, then builds the area image as the last
// check. The result holds its own image data, but area points at the entry readImageArea returned.
DefaultImages parseDefaultImages(std::string_view text, const std::string& sourceName, std::vector<uint8_t>* built) {
  const ScenarioReader reader(sourceName);
  toml::table root;
  try {
    root = parseTomlDocument(text, sourceName);
  } catch (const toml::parse_error& error) {
    reader.fail("line " + std::to_string(error.source().begin.line) + ": " + std::string(error.description()));
  }
  reader.checkKeys(root, "", {"area", "nvram", "ev", "cmos", "asset_tag"});

  DefaultImages images;
  images.area = &readImageArea(reader, root, "", "default_binary");
  // The key test leaves the optional empty when the list is absent; buildAreaImage would write an
  // image even for an empty list.
  if (root.get("nvram") != nullptr) images.nvram = readNvramDefaultList(reader, root, "nvram", "");
  if (root.get("ev") != nullptr) images.evs = readEvList(reader, root, "");
  if (const toml::table* cmos = reader.table(root, "cmos", "")) {
    reader.checkKeys(*cmos, "cmos", {"bytes"});
    images.cmos = reader.writeBytes(*cmos, "cmos");
  }
  if (const toml::table* tag = reader.table(root, "asset_tag", "")) {
    reader.checkKeys(*tag, "asset_tag", {"set_signature", "bytes", "text"});
    AssetTagDefault assetTag;
    assetTag.setSignature = reader.optionalBool(*tag, "set_signature", "asset_tag").value_or(false);
    // With neither key the text stays empty, and the tag image is still built with length 0.
    if (tag->get("bytes") != nullptr || tag->get("text") != nullptr)
      assetTag.text = reader.writeBytes(*tag, "asset_tag");
    images.assetTag = assetTag;
  }
  // The limits of the images, checked now so that the error names the file.
  std::vector<uint8_t> image = buildDescribedImage(images, sourceName);
  // The build runs even when built is null, because it is the limit check. built is assigned after
  // it succeeds, so an error leaves the caller's vector untouched.
  if (built != nullptr) *built = std::move(image);
  return images;
}

DefaultImages loadDefaultImagesFile(const std::filesystem::path& path, std::vector<uint8_t>* built) {
  const std::vector<uint8_t> text = readInputFile(path, kDefaultImagesFileLimit);
  // The view needs the explicit size, as the buffer has no terminating zero, and text must stay
  // alive until parsing returns.
  return parseDefaultImages(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path.string(),
                            built);
}

}  // namespace tvx::sim
