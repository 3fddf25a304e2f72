// TVX_SIM_ALWAYS_INLINE: a small member of the per-access path that clang
// must inline. Under the sanitizers (the fuzz build) clang's inliner counts
// their checks and left these members out of line, a call per member per
// access; GCC's builds keep GCC's own choice, as its link-time inliner (the
// release build) carries the platform layer's access routines into the
// module only while they stay small.
#pragma once

#if defined(__clang__)
#define TVX_SIM_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define TVX_SIM_ALWAYS_INLINE
#endif
