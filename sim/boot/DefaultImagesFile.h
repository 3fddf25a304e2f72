// The readable description of a flash area's default images, the input of
// `tvx image build` and of a scenario's [[flash_image]] `defaults`:
//
//   area = "default_binary"          # or "built_in", "user_defaults"
//   [[nvram]]                        # "$NVH": one entry per setting
//   offset = 0x275
//   bytes = [0x02]                   # or text = "..."
//   [[ev]]                           # "$EVS": one entry per EV
//   name = "XJHDBG"
//   bytes = [0x02]
//   [cmos]                           # "$CMS": CMOS 0x10, 0x11, ...
//   bytes = [0x00, 0x00]
//   [asset_tag]                      # "$AST"
//   set_signature = true
//   text = "Unassigned"
//
// Every key is optional (an image that is not described is not built) and
// an unknown key is an error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/boot/DefaultImages.h"

namespace tvx::sim {

// The largest description read.
inline constexpr std::size_t kDefaultImagesFileLimit = 16 * 1024 * 1024;

// Parses a description; sourceName names it in errors. Throws ScenarioError
// (one line) for bad input, values past the images' limits among it. The
// limits are checked by building the area image, which goes to `built`
// when given.
DefaultImages parseDefaultImages(std::string_view text, const std::string& sourceName,
                                 std::vector<uint8_t>* built = nullptr);
// Reads and parses a description file (a regular file of at most
// kDefaultImagesFileLimit bytes); its area image goes to `built` when given.
DefaultImages loadDefaultImagesFile(const std::filesystem::path& path, std::vector<uint8_t>* built = nullptr);

}  // namespace tvx::sim
