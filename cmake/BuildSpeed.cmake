# How the host build is made quick without changing what it builds: every
# option here changes only how long the compiler and the linker take, never
# the warnings they give or what the sanitizers check.
#
#   - GCC's garbage collector runs far less often: it keeps more memory
#     (some 700 MiB per job on the largest sources) and spends a fifth less
#     time. The collector's thresholds, nothing else.
#   - lld links (when the compiler can drive it; not GCC's release build,
#     see below): the test programs carry
#     the sanitizers' runtimes and debug information, and lld links them in
#     a fraction of the default linker's time.
#   - TVX_UNITY_BUILD (the dev preset): the simulator's libraries, the tool
#     and the test programs compile their sources in batches (unity build),
#     so that a batch parses its heavy headers (GoogleTest, the JSON and TOML
#     libraries, the standard library) and generates the inline code they
#     instantiate once, not once per source; the test programs also share a
#     precompiled header of GoogleTest and the standard library. The
#     firmware is never batched: its sources are compiled one by one, as
#     the IA32 build compiles them. scripts/lint gives clang-tidy each
#     source's own command again.
#
# A batch is one translation unit: two sources of one target that give one
# name to different things in their anonymous namespaces (a helper, a
# constant, a case struct) cannot share it. The compiler says so (a
# redefinition, an ambiguity or a shadowed declaration); such a source is
# listed in TVX_UNITY_EXCLUDED below and compiled on its own. Overloads of
# one name across sources are listed too, so that no call can pick another
# file's helper.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=400 --param=ggc-min-heapsize=1048576)
endif()

# GCC's release build links the module with link-time optimisation, whose
# objects only GCC's linker plugin can read, and lld does not load it: that
# build keeps the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TVX_HAVE_LLD)
if(TVX_HAVE_LLD AND NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release"))
  add_link_options(-fuse-ld=lld)
endif()

option(TVX_UNITY_BUILD "Compile the simulator, the tool and the tests in batches of sources" OFF)
set(TVX_UNITY_BATCH_SIZE 8)
set(TVX_UNITY_EXCLUDED
  cli/CampaignCommand.cpp
  cli/NvramCommand.cpp
  sim/boot/TomlLibrary.cpp
  sim/cpu/EmulatedCpu.cpp
  sim/cpu/PeImage.cpp
  sim/devices/PciType0Function.cpp
  sim/devices/RegionProtection.cpp
  sim/devices/RootPort.cpp
  sim/pei/MemoryDiscoveredPpi.cpp
  sim/pei/PcdPpi.cpp
  sim/pei/PciTopologyPpi.cpp
  sim/pei/PlatformTopologyPeiPpi.cpp
  sim/pei/StallPpi.cpp
  sim/trace/HiddenNvramAccess.cpp
  tests/cli/TraceProfileCommandTest.cpp
  tests/cli/WrapperTest.cpp
  tests/cli/support/RunTvx.cpp
  tests/firmware/Init/TvxInitPeim/ConfigurationPathsTest.cpp
  tests/firmware/Init/TvxInitPeim/DefaultImagesTest.cpp
  tests/firmware/Init/TvxInitPeim/ScanChainIoTest.cpp
  tests/firmware/Init/TvxInitPeim/TvxInitPeimTest.cpp
  tests/firmware/Init/TvxInitPeim/UartCfgTest.cpp
  tests/firmware/Library/TvxNvMmioLib/TvxNvMmioLibTest.cpp
  tests/firmware/Library/ZtCmosLib/ZtCmosLibTest.cpp
  tests/firmware/Library/ZtEvUtilLib/ZtEvUtilLibTest.cpp
  tests/firmware/Library/ZtPeiDebugLibReportStatusCode/DebugRecordPackingTest.cpp
  tests/firmware/Library/ZtSystemTimeLib/ZtSystemTimeTest.cpp
  tests/sim/boot/ChangedPagesTest.cpp
  tests/sim/boot/scenario/AsicTableTest.cpp
  tests/sim/campaign/PowerCutCampaignTest.cpp
  tests/sim/devices/PowerCutTest.cpp
  tests/sim/machine/PciHierarchyTest.cpp
  tests/sim/pei/PeiCoreTest.cpp
  tests/sim/pei/PlatformModulesTest.cpp
  tests/sim/server/ServerTest.cpp)
set(TVX_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <array> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
  <memory> <optional> <sstream> <string> <string_view> <vector>)

# tvx_unity_build(<target>): compiles <target>'s sources in batches, but
# those of TVX_UNITY_EXCLUDED (with TVX_UNITY_BUILD on).
function(tvx_unity_build target)
  if(NOT TVX_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVX_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST TVX_UNITY_EXCLUDED)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# tvx_speed_up_tests(<target>): a test program linked at a fixed address
# (ctest starts it once per test, and a position-independent program spends
# a fifth of its start relocating itself), in batches over the precompiled
# header.
function(tvx_speed_up_tests target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  if(NOT TVX_UNITY_BUILD)
    return()
  endif()
  tvx_unity_build(${target})
  target_precompile_headers(${target} PRIVATE ${TVX_TEST_PRECOMPILED_HEADERS})
endfunction()
