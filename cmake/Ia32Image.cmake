# The IA32 image of the module (preset ia32, cmake/Ia32Toolchain.cmake):
#   TvxInitPeim.efi  PE32 image of the whole module, EFI boot service driver,
#                    with TvxInitPeim.map and TvxInitPeim.pdb beside it
#   TvxInitPeim.ffs  the PI firmware file (type PEIM) that wraps it
#   check-image      (target) the image checks and the size and stack report
#                    (report.txt), run by scripts/build-image
# Every firmware source but the host platform backend goes in, found by glob
# as the host build finds them, so the image keeps linking as code lands.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TVX_FIRMWARE_DIR ${PROJECT_SOURCE_DIR}/firmware)
set(TVX_IMAGE_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts/image)
file(GLOB_RECURSE TVX_IMAGE_SOURCES CONFIGURE_DEPENDS ${TVX_FIRMWARE_DIR}/*.cpp)
list(FILTER TVX_IMAGE_SOURCES EXCLUDE REGEX "^${TVX_FIRMWARE_DIR}/Platform/Host/")

add_library(TvxInitPeimObjects OBJECT ${TVX_IMAGE_SOURCES})
target_include_directories(TvxInitPeimObjects PRIVATE ${TVX_FIRMWARE_DIR}/Include ${TVX_FIRMWARE_DIR})
# __FILE__ relative to firmware/, as in the host build, so that assertion
# records name the same paths; -fstack-usage writes a .su file beside each
# object for the stack report.
#
# Optimised for size (-Os) and linked with link-time optimisation (-flto:
# lld-link generates the code of the whole module at once, its inliner's
# threshold raised to 500 below), so that the layers under each NVRAM byte
# (NVRAM PPI, Fn0Ppi, PCI Express window, MMIO, platform) inline into one
# another and local functions pass their arguments in registers. Against
# -Os without it, the default boot executes 27 % of the instructions and
# makes 17 % of the guest RAM accesses, for an image half as large again.
# -mno-sse -mno-mmx keep the optimiser off registers that PEI code cannot
# count on being enabled (the image uses none).
target_compile_options(TvxInitPeimObjects PRIVATE
  -Os -flto -mno-sse -mno-mmx -Wall -Wextra -Werror -fstack-usage -fmacro-prefix-map=${TVX_FIRMWARE_DIR}/=)
# The compiler's runtime helpers (64-bit division and shifts, memcpy and
# memset) stay machine code even when the image is linked with link-time
# optimisation: calls to them appear only when the optimised code is
# generated, after bitcode that nothing referenced yet would be gone.
file(GLOB TVX_RUNTIME_HELPERS CONFIGURE_DEPENDS ${TVX_FIRMWARE_DIR}/BaseKit/CompilerRuntimeLib/Ia32/*.cpp)
set_source_files_properties(${TVX_RUNTIME_HELPERS} PROPERTIES COMPILE_OPTIONS -fno-lto)

# Link: EFI boot service driver entered at _ModuleEntryPoint; no default
# library; base relocations kept (the firmware-volume tool rebases the image
# to its flash address); section and file alignment both 32 bytes, so that
# every section's file offset equals its address and the image runs in place
# where it lies in flash (/driver only tells lld-link that the small
# alignment is meant). Unreferenced functions are dropped. The map and the
# PDB keep the symbols for loaders, debuggers and profilers; /pdbaltpath
# keeps the build directory out of the image and /Brepro the time stamp.
# /lldsavetemps keeps what link-time optimisation made of the module: its
# machine code, TvxInitPeim.efi.lto.obj (the object the map names), for the
# checks and the stack report, and its bitcode before and after the
# optimiser beside it. /mllvm:-inline-threshold=650 sets the threshold of
# the link-time inliner for every function (-Os alone caps it at 75, -O2
# uses 225): at 650 the whole NVRAM byte chain, Fn0Ppi's members and the
# one-byte Fn0NvramRead, inlines into the loops that read NVRAM byte by byte
# (the step lies between 575 and 600; docs/ARCHITECTURE.md).
set(TVX_LTO_OBJECT ${CMAKE_BINARY_DIR}/TvxInitPeim.efi.lto.obj)
add_executable(TvxInitPeim $<TARGET_OBJECTS:TvxInitPeimObjects>)
set_target_properties(TvxInitPeim PROPERTIES
  LINKER_LANGUAGE CXX
  SUFFIX .efi
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(TvxInitPeim PRIVATE
  /machine:x86 /subsystem:efi_boot_service_driver /entry:_ModuleEntryPoint /nodefaultlib
  /base:0 /fixed:no /align:32 /filealign:32 /driver /opt:ref /Brepro
  /map:${CMAKE_BINARY_DIR}/TvxInitPeim.map /lldsavetemps /mllvm:-inline-threshold=650
  /debug /pdb:${CMAKE_BINARY_DIR}/TvxInitPeim.pdb /pdbaltpath:TvxInitPeim.pdb)
set_property(TARGET TvxInitPeim APPEND PROPERTY ADDITIONAL_CLEAN_FILES
  ${CMAKE_BINARY_DIR}/TvxInitPeim.map ${CMAKE_BINARY_DIR}/TvxInitPeim.pdb ${TVX_LTO_OBJECT})

# The registry form ("F894643D-C449-42D1-8EA8-85BDD8C65BDE") of the EFI_GUID
# named SYMBOL in HEADER, so that the firmware's headers stay the one place
# where its GUIDs are written.
function(tvx_header_guid out header symbol)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  if(NOT text MATCHES "${symbol}[ \t\r\n]*=[ \t\r\n]*{([^;]*)}[ \t\r\n]*;")
    message(FATAL_ERROR "${header} does not define the GUID ${symbol}")
  endif()
  string(REGEX MATCHALL "0[xX][0-9A-Fa-f]+" parts "${CMAKE_MATCH_1}")
  list(LENGTH parts count)
  if(NOT count EQUAL 11)
    message(FATAL_ERROR "${symbol} in ${header}: ${count} numbers, not the 11 of a GUID")
  endif()
  set(widths 8 4 4 2 2 2 2 2 2 2 2)
  set(guid "")
  foreach(index RANGE 10)
    list(GET parts ${index} part)
    list(GET widths ${index} width)
    string(SUBSTRING ${part} 2 -1 digits)
    string(TOUPPER ${digits} digits)
    string(LENGTH ${digits} length)
    if(length GREATER width)
      message(FATAL_ERROR "${symbol} in ${header}: ${part} is wider than ${width} digits")
    endif()
    while(length LESS width)
      string(PREPEND digits 0)
      math(EXPR length "${length} + 1")
    endwhile()
    if(index EQUAL 1 OR index EQUAL 2 OR index EQUAL 3 OR index EQUAL 5)
      string(APPEND guid "-")
    endif()
    string(APPEND guid ${digits})
  endforeach()
  set(${out} ${guid} PARENT_SCOPE)
endfunction()

# The dependency expression: the PPIs of other modules without which the
# entry cannot do its work, all of them (AND):
#   - the PCD PPI: every PCD read and write of the entry goes through it;
#   - DeviceConfigPpi: located in the entry's fourth step, asserted, and
#     needed by the ASIC set-up and the UART configuration;
#   - PlatformTopologyPeiPpi: without it the entry stops early with
#     EFI_NOT_READY and installs neither the notification nor the
#     completion PPI;
#   - PciTopologyPpi: without it the enumeration cannot find the ASIC, and
#     no I/O or NVRAM window is assigned.
# Not in it: the stall PPI (only a service member uses it, and it checks),
# and the memory-discovered PPI, which the module waits for by notification:
# requiring it would delay the module until after memory is installed.
tvx_header_guid(TVX_FILE_GUID ${TVX_FIRMWARE_DIR}/Include/Guid/TvxInitPeimFile.h gTvxInitPeimFileGuid)
tvx_header_guid(TVX_PCD_PPI_GUID ${TVX_FIRMWARE_DIR}/Include/Ppi/Pcd.h gEfiPeiPcdPpiGuid)
tvx_header_guid(TVX_DEVICE_CONFIG_PPI_GUID ${TVX_FIRMWARE_DIR}/Include/Ppi/DeviceConfig.h gDeviceConfigPpiGuid)
tvx_header_guid(TVX_PLATFORM_TOPOLOGY_PPI_GUID ${TVX_FIRMWARE_DIR}/Include/Ppi/PlatformTopologyPei.h gPlatformTopologyPeiPpiGuid)
tvx_header_guid(TVX_PCI_TOPOLOGY_PPI_GUID ${TVX_FIRMWARE_DIR}/Include/Ppi/PciTopology.h gPciTopologyPpiGuid)
set(TVX_DEPEX_PPIS ${TVX_PCD_PPI_GUID} ${TVX_DEVICE_CONFIG_PPI_GUID} ${TVX_PLATFORM_TOPOLOGY_PPI_GUID}
    ${TVX_PCI_TOPOLOGY_PPI_GUID})
list(TRANSFORM TVX_DEPEX_PPIS PREPEND "--depex-ppi=" OUTPUT_VARIABLE TVX_DEPEX_ARGS)

set(TVX_FFS ${CMAKE_BINARY_DIR}/TvxInitPeim.ffs)
add_custom_command(
  OUTPUT ${TVX_FFS}
  COMMAND Python3::Interpreter -B ${TVX_IMAGE_SCRIPTS}/ffs_pack.py --image $<TARGET_FILE:TvxInitPeim> --output ${TVX_FFS}
          --file-guid=${TVX_FILE_GUID} ${TVX_DEPEX_ARGS}
  DEPENDS TvxInitPeim ${TVX_IMAGE_SCRIPTS}/ffs_pack.py
  COMMENT "Packing TvxInitPeim.ffs")
add_custom_target(TvxInitPeimFfs ALL DEPENDS ${TVX_FFS})

# The machine code of the image, for the checks and the stack report: the
# module as link-time optimisation generated it, and the runtime helpers
# (each with its .su beside it).
set(TVX_NATIVE_OBJECTS
    ${TVX_LTO_OBJECT} "$<FILTER:$<TARGET_OBJECTS:TvxInitPeimObjects>,INCLUDE,/CompilerRuntimeLib/Ia32/>")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/objects.txt CONTENT "$<JOIN:${TVX_NATIVE_OBJECTS},\n>\n")

add_custom_target(check-image
  COMMAND Python3::Interpreter -B ${TVX_IMAGE_SCRIPTS}/pe_check.py --image $<TARGET_FILE:TvxInitPeim>
          --map ${CMAKE_BINARY_DIR}/TvxInitPeim.map --objects ${CMAKE_BINARY_DIR}/objects.txt
  COMMAND Python3::Interpreter -B ${TVX_IMAGE_SCRIPTS}/ffs_read.py ${TVX_FFS}
          --file-guid=${TVX_FILE_GUID} ${TVX_DEPEX_ARGS}
  COMMAND Python3::Interpreter -B ${TVX_IMAGE_SCRIPTS}/stack_report.py --image $<TARGET_FILE:TvxInitPeim>
          --map ${CMAKE_BINARY_DIR}/TvxInitPeim.map --objects ${CMAKE_BINARY_DIR}/objects.txt
          --output ${CMAKE_BINARY_DIR}/report.txt
  DEPENDS TvxInitPeimFfs
  COMMENT "Checking TvxInitPeim.efi and TvxInitPeim.ffs; the size and stack report"
  USES_TERMINAL
  VERBATIM)
