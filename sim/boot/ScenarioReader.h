// The checked reading of one scenario file's TOML: every typed getter fails
// with a ScenarioError naming the source and the full key, so a typo or a
// value out of range is an error on one line, never a silently ignored
// setting. The readers of the scenario's tables (sim/boot/scenario) are
// built on it.
#pragma once

#include "sim/boot/Toml.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/boot/Scenario.h"
#include "sim/common/Fnv1a.h"

namespace tvx::sim {

// Where the files a scenario names are found: beside the scenario file, or,
// for the embedded default server, among the files compiled in with it.
struct ScenarioFiles {
  std::filesystem::path directory;  // relative names start here ("" : the working directory)
  bool embedded = false;
};

class ScenarioReader {
 public:
  explicit ScenarioReader(std::string source, ScenarioFiles files = {},
                          std::vector<CheckedTable>* checkedTables = nullptr)
      : source_(std::move(source)), files_(std::move(files)), checkedTables_(checkedTables) {}

  const std::string& source() const { return source_; }

  // The whole content of the file the scenario calls `name` (a regular file
  // of at most limit bytes). Throws ScenarioError naming the file.
  std::vector<uint8_t> readFile(const std::string& name, std::size_t limit) const;
  // The FNV-1a hash of the files read so far, in order (kFnv1aBasis: none).
  uint64_t filesHash() const { return filesHash_; }
  // The file the scenario calls `name`, as errors name it.
  std::string fileName(const std::string& name) const;

  // Throws ScenarioError("<source>: <what>").
  [[noreturn]] void fail(const std::string& what) const;

  // "path.key", or "key" at the root.
  static std::string join(const std::string& path, std::string_view key);

  // Refuses any key of table that is not in allowed (and adds the table to
  // the checked tables, when the reader keeps them).
  void checkKeys(const toml::table& table, const std::string& path,
                 std::initializer_list<std::string_view> allowed) const;

  // node as a table or an array; path names it in errors.
  const toml::table& asTable(const toml::node& node, const std::string& path) const;
  const toml::array& asArray(const toml::node& node, const std::string& path) const;

  // A sub-table or array of parent, or nullptr when the key is absent.
  const toml::table* table(const toml::table& parent, std::string_view key, const std::string& path) const;
  const toml::array* array(const toml::table& parent, std::string_view key, const std::string& path) const;
  // An array's element as a table; what names it in errors.
  const toml::table& tableAt(const toml::array& list, std::size_t index, const std::string& what) const;

  // An integer from 0 to max; what names it in errors.
  uint64_t integer(const toml::node& node, const std::string& what, uint64_t max) const;
  std::optional<uint64_t> optionalInteger(const toml::table& parent, std::string_view key, const std::string& path,
                                          uint64_t max) const;
  std::optional<bool> optionalBool(const toml::table& parent, std::string_view key, const std::string& path) const;
  std::optional<std::string> optionalString(const toml::table& parent, std::string_view key,
                                            const std::string& path) const;

  // The bytes of a write: a "bytes" array or a "text" string (no NUL added).
  std::vector<uint8_t> writeBytes(const toml::table& write, const std::string& path) const;

  // Applies the [[<path>.write]] entries of section to image; "offset" (or,
  // when addressBase is nonzero, "address") places each.
  void applyWrites(const toml::table& section, const std::string& path, PagedImage& image, uint64_t addressBase) const;
  void applyWrites(const toml::table& section, const std::string& path, std::span<uint8_t> image,
                   uint64_t addressBase) const;
  // The same for an image of imageSize bytes that `place` writes, each
  // write checked to fit before it is placed.
  using PlaceBytes = std::function<void(uint64_t offset, const std::vector<uint8_t>& bytes)>;
  void applyWrites(const toml::table& section, const std::string& path, uint64_t imageSize, uint64_t addressBase,
                   const PlaceBytes& place) const;

 private:
  std::string source_;
  ScenarioFiles files_;
  std::vector<CheckedTable>* checkedTables_;
  mutable uint64_t filesHash_ = kFnv1aBasis;
};

}  // namespace tvx::sim
