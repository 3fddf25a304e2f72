// Text, folded stacks and SVG of a call profile.
#include "sim/profile/ProfileOutput.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <numeric>
#include <sstream>

namespace tvx::sim {

namespace {

// Renders step costs and a call profile as a text report, folded stacks or an SVG flame graph,
// each returned as one string. The small helpers here format times, shares, names and colours for
// them. The folded stacks and the flame graph both walk the ProfileFrame tree recursively, while
// the text report works from the flat lists and relies on profile.functions being sorted already.
std::string microseconds(uint64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, nanoseconds / 1000, nanoseconds % 1000);
  return text;
}

// A total of zero gives "0.0%" instead of a division by zero.
std::string percent(uint64_t part, uint64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%",
                whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again.
std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// `path` is one buffer shared by the whole walk: each call appends its name and cuts the buffer
// back to `mark` before returning, so siblings start from the same prefix. With prefix "boot 2", a
// frame a with 5 ns of its own and a child b with 7 gives "boot 2;a 5" and "boot 2;a;b 7". A frame
// without time of its own gets no line, but its children are still visited.
void fold(const ProfileFrame& frame, std::string& path, std::string& out) {
  const std::size_t mark = path.size();
  if (!path.empty()) path += ';';
  path += frame.name;
  if (const uint64_t own = frame.exclusiveNanoseconds(); own != 0) out += path + " " + std::to_string(own) + "\n";
  for (const ProfileFrame& child : frame.children) fold(child, path, out);
  path.resize(mark);
}

// A warm colour that stays the same for a name from run to run.
std::string colourOf(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char text[32];
  // Each channel takes other bits of the hash and stays below 256: red 205 to 254, green 80 to
  // 229, blue 40 to 89.
  std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", 205 + hash % 50, 80 + (hash >> 8) % 150, 40 + (hash >> 16) % 50);
  return text;
}

}  // namespace

std::string renderProfileText(const std::vector<StepCost>& steps, const CallProfile& profile,
                              uint64_t totalNanoseconds) {
  std::ostringstream out;
  out << "\nSteps by modelled time (total " << microseconds(totalNanoseconds) << " us):\n";
  // Sorts pointers, so the caller's table keeps its order of execution and no names are copied.
  // Steps of equal cost stay in that order.
  std::vector<const StepCost*> sorted;
  sorted.reserve(steps.size());
  for (const StepCost& step : steps) sorted.push_back(&step);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const StepCost* a, const StepCost* b) { return a->nanoseconds > b->nanoseconds; });
  char line[256];
  std::snprintf(line, sizeof line, "  %12s %7s %8s  %s\n", "modelled us", "share", "accesses", "step");
  out << line;
  for (const StepCost* step : sorted) {
    // The uint64_t start value sets the type of the sum; a plain 0 would add up in int.
    const uint64_t accesses = std::accumulate(step->accesses.begin(), step->accesses.end(), uint64_t{0});
    std::snprintf(line, sizeof line, "  %12s %7s %8" PRIu64 "  %s\n", microseconds(step->nanoseconds).c_str(),
                  percent(step->nanoseconds, totalNanoseconds).c_str(), accesses, step->name.c_str());
    out << line;
  }
  out << "\nThe ten most expensive functions (inclusive modelled time):\n";
  std::snprintf(line, sizeof line, "  %12s %7s %12s %7s  %s\n", "inclusive us", "share", "exclusive us", "calls",
                "function");
  out << line;
  // Takes the head of the list as it stands, or all of it when there are fewer than ten. The
  // shares may add up to more than 100%, since a caller's inclusive time contains its callees'.
  const std::size_t shown = std::min<std::size_t>(10, profile.functions.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const FunctionCost& fn = profile.functions[i];
    std::snprintf(line, sizeof line, "  %12s %7s %12s %7" PRIu64 "  %s\n",
                  microseconds(fn.inclusiveNanoseconds).c_str(),
                  percent(fn.inclusiveNanoseconds, totalNanoseconds).c_str(),
                  microseconds(fn.exclusiveNanoseconds).c_str(), fn.calls, fn.name.c_str());
    out << line;
  }
  return out.str();
}

std::string renderFoldedStacks(const ProfileFrame& root, const std::string& prefix) {
  std::string out;
  // The root ("all") is the whole, not a frame of its own.
  for (const ProfileFrame& frame : root.children) {
    std::string path = prefix;
    fold(frame, path, out);
  }
  return out;
}

std::string renderFlameGraphSvg(const ProfileFrame& root, const std::string& title) {
  constexpr double kWidth = 1200.0;
  constexpr double kMargin = 10.0;
  constexpr double kFrameHeight = 17.0;
  constexpr double kCharWidth = 7.0;  // of the 12 px monospace labels
  // At least 1, so that an empty profile does not divide by zero in `scale`.
  const uint64_t total = std::max<uint64_t>(root.inclusiveNanoseconds, 1);
  // A std::function, because a lambda held in `auto` cannot name itself to recurse.
  std::function<std::size_t(const ProfileFrame&)> depthOf = [&](const ProfileFrame& frame) -> std::size_t {
    std::size_t deepest = 0;
    for (const ProfileFrame& child : frame.children) deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
  };
  const std::size_t depth = depthOf(root);
  const double height = 2 * kMargin + 24.0 + static_cast<double>(depth) * kFrameHeight;
  // Pixels per nanosecond over the 1180 px between the margins: a total of 2,360,000 ns gives
  // 0.0005, so a frame of 200,000 ns is 100 px wide.
  const double scale = (kWidth - 2 * kMargin) / static_cast<double>(total);

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << kWidth << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << kWidth << " " << height << "\">\n"
      << "<style>text { font-family: monospace; font-size: 12px; fill: #000; } rect { stroke: #fff; stroke-width: "
         "0.5; } g:hover rect { stroke: #000; }</style>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << kWidth << "\" height=\"" << height << "\" fill=\"#f8f8f0\"/>\n"
      << "<text x=\"" << kWidth / 2 << "\" y=\"" << kMargin + 12 << "\" text-anchor=\"middle\" "
      << "style=\"font-size: 15px\">" << xmlEscaped(title) << "</text>\n";

  std::function<void(const ProfileFrame&, double, std::size_t)> draw = [&](const ProfileFrame& frame, double x,
                                                                           std::size_t level) {
    const double width = static_cast<double>(frame.inclusiveNanoseconds) * scale;
    // SVG's y grows downwards, so level 0 sits at the bottom. With depth 3 the height is 95: level
    // 0 starts at y 68 and level 2 at 34, just below the 24 px kept for the title.
    const double y = height - kMargin - static_cast<double>(level + 1) * kFrameHeight;
    if (width >= 0.1) {
      char geometry[160];
      std::snprintf(geometry, sizeof geometry, "x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.1f\"", x, y, width,
                    kFrameHeight - 1);
      svg << "<g><title>" << xmlEscaped(frame.name) << ": " << microseconds(frame.inclusiveNanoseconds)
          << " us inclusive (" << percent(frame.inclusiveNanoseconds, total) << "), "
          << microseconds(frame.exclusiveNanoseconds()) << " us exclusive, " << frame.calls << " calls</title>"
          << "<rect " << geometry << " fill=\"" << colourOf(frame.name) << "\" rx=\"2\"/>";
      // Whole characters that fit after 6 px of padding: 100 px holds 13. Below 6 px the quotient
      // lies between -1 and 0 and truncates to 0, so the conversion to unsigned is well defined.
      const auto fits = static_cast<std::size_t>((width - 6) / kCharWidth);
      if (fits >= 3) {
        // Two characters make room for the dots, and the minimum of 3 leaves at least one of the
        // name. Cutting comes before escaping, so an entity is not split and counts as one
        // character.
        std::string label = frame.name.size() <= fits ? frame.name : frame.name.substr(0, fits - 2) + "..";
        char at[64];
        std::snprintf(at, sizeof at, "x=\"%.2f\" y=\"%.2f\"", x + 3, y + kFrameHeight - 5);
        svg << "<text " << at << ">" << xmlEscaped(label) << "</text>";
      }
      svg << "</g>\n";
    }
    double childX = x;
    for (const ProfileFrame& child : frame.children) {
      draw(child, childX, level + 1);
      // Advances even past a child too narrow to draw, so later siblings keep their true position.
      // The space left at the right end of a frame is its exclusive time.
      childX += static_cast<double>(child.inclusiveNanoseconds) * scale;
    }
  };
  draw(root, kMargin, 0);
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace tvx::sim
