// The IA32 image the emulated CPU boots: the PE32 file and the symbols of
// the map file the linker wrote beside it, both read and checked before
// anything runs.
#pragma once

#include <filesystem>
#include <string>

#include "sim/cpu/ImageSymbols.h"
#include "sim/cpu/PeImage.h"

namespace tvx::sim {

struct Ia32Image {
  std::string path;
  PeImage pe;
  ImageSymbols symbols;
};

// The map file that belongs to an image: the same name with ".map".
std::filesystem::path mapPathOf(const std::filesystem::path& image);

// Reads `path` and its map. A path that cannot be used throws ScenarioError
// ("<path>: <why>"); a file that is not an image this loader runs, or a map
// that does not describe it, throws ImageError ("<path>: <why>").
Ia32Image loadIa32Image(const std::filesystem::path& path);

}  // namespace tvx::sim
