// The checked getters of scenario TOML.
#include "sim/boot/ScenarioReader.h"

#include <algorithm>
#include <sstream>

#include "sim/boot/InputFile.h"
#include "sim/boot/ScenarioFilesEmbedded.h"

namespace tvx::sim {

// Reads scenario TOML through getters that return a checked value or throw, so that callers need
// no error paths of their own. The optional getters turn an absent key into nullptr or nullopt,
// but a key that is present with the wrong type still throws. applyWrites builds on them: it
// resolves each entry to an offset, collects the entry's bytes and hands both to a callback. Const
// methods change two things: the running hash of the files read, and the caller's list of checked
// tables.
void ScenarioReader::fail(const std::string& what) const {
  throw ScenarioError(source_ + ": " + what);
}

std::string ScenarioReader::fileName(const std::string& name) const {
  // The prefix serves only the text of the name; readFile looks an embedded file up by its bare
  // name and never opens this path.
  if (files_.embedded) return "<default>/" + name;
  const std::filesystem::path path(name);
  return (path.is_absolute() || files_.directory.empty() ? path : files_.directory / path).string();
}

std::vector<uint8_t> ScenarioReader::readFile(const std::string& name, std::size_t limit) const {
  if (name.empty()) fail("a file name is empty");
  if (files_.embedded) {
    std::optional<std::string_view> content = embeddedScenarioFile(name);
    if (!content) fail("'" + name + "' is not a file of the embedded default server");
    if (content->size() > limit) fail("'" + name + "' is larger than " + std::to_string(limit) + " bytes");
    // The hash carries on from the previous file, so the order of reads matters. Only content goes
    // in, not the name, and a file refused above leaves the hash as it was.
    filesHash_ = fnv1a(filesHash_, *content);
    return {content->begin(), content->end()};
  }
  std::vector<uint8_t> bytes = readInputFile(fileName(name), limit);
  // Hashed as the same kind of view as an embedded file, so equal content gives an equal hash from
  // either place.
  filesHash_ = fnv1a(filesHash_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return bytes;
}

std::string ScenarioReader::join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

void ScenarioReader::checkKeys(const toml::table& table, const std::string& path,
                               std::initializer_list<std::string_view> allowed) const {
  for (const auto& [key, node] : table) {
    bool known = false;
    for (std::string_view name : allowed) known = known || key.str() == name;
    if (!known) fail("unknown key '" + join(path, key.str()) + "'");
  }
  // Reached only when no key was unknown, so a refused table is never recorded.
  if (checkedTables_ != nullptr) {
    CheckedTable& checked = checkedTables_->emplace_back();
    checked.path = path;
    for (std::string_view name : allowed) checked.allowed.emplace_back(name);
    for (const auto& [key, node] : table) checked.present.emplace_back(key.str());
  }
}

const toml::table& ScenarioReader::asTable(const toml::node& node, const std::string& path) const {
  if (!node.is_table()) fail("'" + path + "' must be a table");
  return *node.as_table();
}

const toml::array& ScenarioReader::asArray(const toml::node& node, const std::string& path) const {
  if (!node.is_array()) fail("'" + path + "' must be an array");
  return *node.as_array();
}

const toml::table* ScenarioReader::table(const toml::table& parent, std::string_view key,
                                         const std::string& path) const {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) fail("'" + join(path, key) + "' must be a table");
  return node->as_table();
}

const toml::array* ScenarioReader::array(const toml::table& parent, std::string_view key,
                                         const std::string& path) const {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return nullptr;
  if (!node->is_array()) fail("'" + join(path, key) + "' must be an array");
  return node->as_array();
}

// index must be below the list's size, as the loop in applyWrites ensures: the element is used
// before anything is tested. An element of another type gives nullptr from as_table() and is
// refused.
const toml::table& ScenarioReader::tableAt(const toml::array& list, std::size_t index, const std::string& what) const {
  const toml::table* entry = list.get(index)->as_table();
  if (entry == nullptr) fail("'" + what + "' must be a table");
  return *entry;
}

namespace {

// The node's value when it is an integer from 0 to max. Only an integer node
// is read as one: toml++ converts a float node's value too, and one out of
// the integers' range is undefined behaviour.
std::optional<uint64_t> integerWithin(const toml::node& node, uint64_t max) {
  const std::optional<int64_t> value = node.is_integer() ? node.value<int64_t>() : std::nullopt;
  // The sign is tested before the cast, because -1 would become 2^64 - 1 and pass a max of all
  // ones. TOML integers are signed 64-bit, so with such a max every non-negative one is accepted.
  if (!value || *value < 0 || static_cast<uint64_t>(*value) > max) return std::nullopt;
  return static_cast<uint64_t>(*value);
}

}  // namespace

uint64_t ScenarioReader::integer(const toml::node& node, const std::string& what, uint64_t max) const {
  const std::optional<uint64_t> value = integerWithin(node, max);
  if (!value) {
    std::ostringstream range;
    range << std::hex << std::uppercase << max;
    fail("'" + what + "' must be an integer from 0 to 0x" + range.str());
  }
  // fail() does not return, so value is set here.
  return *value;
}

std::optional<uint64_t> ScenarioReader::optionalInteger(const toml::table& parent, std::string_view key,
                                                        const std::string& path, uint64_t max) const {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return std::nullopt;
  return integer(*node, join(path, key), max);
}

std::optional<bool> ScenarioReader::optionalBool(const toml::table& parent, std::string_view key,
                                                 const std::string& path) const {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return std::nullopt;
  if (!node->is_boolean()) fail("'" + join(path, key) + "' must be true or false");
  return node->value<bool>();
}

std::optional<std::string> ScenarioReader::optionalString(const toml::table& parent, std::string_view key,
                                                          const std::string& path) const {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return std::nullopt;
  if (!node->is_string()) fail("'" + join(path, key) + "' must be a string");
  return node->value<std::string>();
}

std::vector<uint8_t> ScenarioReader::writeBytes(const toml::table& write, const std::string& path) const {
  std::vector<uint8_t> bytes;
  if (const toml::array* list = array(write, "bytes", path)) {
    bytes.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
      // The element's name is put together only for the error.
      const toml::node& element = *list->get(i);
      const std::optional<uint64_t> value = integerWithin(element, 0xFF);
      // On a bad element integer() repeats the check that has just failed, with the same limit,
      // and so throws; it is called for its message. 256 as the fourth element is reported as
      // '<path>.bytes[3]' with the range 0 to 0xFF.
      bytes.push_back(
          static_cast<uint8_t>(value ? *value : integer(element, path + ".bytes[" + std::to_string(i) + "]", 0xFF)));
    }
  }
  if (std::optional<std::string> text = optionalString(write, "text", path)) {
    // With both keys present the text follows the bytes: bytes = [1, 2] and text = "A" give 01 02
    // 41.
    bytes.insert(bytes.end(), text->begin(), text->end());
  }
  // This asks whether the keys are there, not whether they gave any bytes, so bytes = [] or text =
  // "" is accepted as an empty write.
  if (write.get("bytes") == nullptr && write.get("text") == nullptr) fail("'" + path + "' needs 'bytes' or 'text'");
  return bytes;
}

void ScenarioReader::applyWrites(const toml::table& section, const std::string& path, PagedImage& image,
                                 uint64_t addressBase) const {
  applyWrites(section, path, image.size(), addressBase,
              [&](uint64_t offset, const std::vector<uint8_t>& bytes) { image.write(offset, bytes); });
}

void ScenarioReader::applyWrites(const toml::table& section, const std::string& path, std::span<uint8_t> image,
                                 uint64_t addressBase) const {
  applyWrites(section, path, image.size(), addressBase, [&](uint64_t offset, const std::vector<uint8_t>& bytes) {
    // The copy has no bounds check of its own; it relies on the shared overload calling this only
    // for a write that fits in image.size().
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  });
}

void ScenarioReader::applyWrites(const toml::table& section, const std::string& path, uint64_t imageSize,
                                 uint64_t addressBase, const PlaceBytes& place) const {
  const toml::array* writes = array(section, "write", path);
  if (writes == nullptr) return;
  // Entries are placed in file order, each before the next is checked. Where two overlap the later
  // one wins, and when one is refused the earlier ones are already in the image.
  for (std::size_t i = 0; i < writes->size(); ++i) {
    const std::string where = path + ".write[" + std::to_string(i) + "]";
    const toml::table& write = tableAt(*writes, i, where);
    // An address places bytes only in an image mapped at one (flash).
    if (addressBase != 0) {
      checkKeys(write, where, {"offset", "address", "bytes", "text"});
    } else {
      checkKeys(write, where, {"offset", "bytes", "text"});
    }
    // Tested before either is read; otherwise the offset would win below and the address would be
    // silently ignored.
    if (write.get("offset") != nullptr && write.get("address") != nullptr) {
      fail("'" + where + "' gives both 'offset' and 'address'");
    }
    uint64_t offset = 0;
    // An offset equal to imageSize passes here, but only an empty write fits there.
    if (auto value = optionalInteger(write, "offset", where, imageSize)) {
      offset = *value;
    } else if (auto address = optionalInteger(write, "address", where, ~uint64_t{0}); address && addressBase != 0) {
      // The first test keeps the subtraction from wrapping for an address below the base. With a
      // base of 0xFF000000 and an image of 0x1000000 bytes, 0xFF000010 becomes offset 0x10.
      if (*address < addressBase || *address - addressBase > imageSize)
        fail("'" + where + ".address' is outside the image");
      offset = *address - addressBase;
    } else {
      fail("'" + where + "' needs 'offset'" + std::string(addressBase != 0 ? " or 'address'" : ""));
    }
    std::vector<uint8_t> bytes = writeBytes(write, where);
    // In an image of 16 bytes, 2 bytes at offset 14 end at 16 and fit; 3 bytes would end at 17 and
    // are refused before any of them is placed.
    if (offset + bytes.size() > imageSize) fail("'" + where + "' runs past the end of the image");
    place(offset, bytes);
  }
}

}  // namespace tvx::sim
