# How the host build is made quick without changing what it builds: every
# option here changes only how long the compiler and the linker take, never
# the code they produce, the warnings they give or what the sanitizers check.
#
#   - GCC's garbage collector runs far less often (it keeps more memory,
#     several hundred MiB per job on the largest test sources, and spends a
#     fifth less time): the collector's thresholds, nothing else.
#   - lld links (when the compiler can drive it): the test programs carry
#     the sanitizers' runtimes and debug information, and lld links them in
#     a fraction of the time of the default linker.
#   - tvx_speed_up_tests(<target>) compiles a test program's sources in
#     batches (unity build) over one precompiled header of GoogleTest and the
#     standard library: the test sources share their heavy headers and the
#     inline code those headers instantiate, which dominate their compile
#     time. Sources that cannot share a batch with others (two files giving
#     one name to different helpers in their anonymous namespaces) are listed
#     in TVX_UNITY_EXCLUDED and compiled on their own.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=400 --param=ggc-min-heapsize=1048576)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TVX_HAVE_LLD)
if(TVX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

option(TVX_UNITY_TESTS "Compile the test programs' sources in batches over a precompiled header" ON)
set(TVX_UNITY_BATCH_SIZE 8)
set(TVX_UNITY_EXCLUDED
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

function(tvx_speed_up_tests target)
  if(NOT TVX_UNITY_TESTS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVX_UNITY_BATCH_SIZE})
  target_precompile_headers(${target} PRIVATE ${TVX_TEST_PRECOMPILED_HEADERS})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST TVX_UNITY_EXCLUDED)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
