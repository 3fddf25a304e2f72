# Compile settings of firmware sources in the host build. The firmware is
# freestanding: no C++ library headers, no RTTI. Exceptions stay enabled on
# the host only so that the simulator can end a boot (a dead loop or a
# breakpoint) by unwinding through firmware frames; the firmware itself
# never throws or catches. __FILE__ is made relative to firmware/, so that
# assertion records name the source path the way the target build does.
#
# The module's functions (Init/ and Library/) get the compiler's entry and
# exit hooks (-finstrument-functions, host build only), which the
# simulator's call recorder turns into the step table and the call profile;
# the module's code carries no markers, and the IA32 build
# (scripts/check-target, the image) never sees the flag. The base kit
# (BaseKit/, the platform's base libraries) is left out: its small access
# and string routines would triple the calls, and their time shows in the
# module function that calls them. So are the two predicates that guard
# every ASSERT and DEBUG (a bit of a patchable PCD, no access), which the
# base kit's access routines call for every access, and the routines under
# every NVRAM byte that function 0's window moves, whose hooks cost more
# than their own work: the window's accesses with their argument check and
# base (Fn0Read, Fn0Write, Fn0WindowRead, Fn0WindowWrite, Fn0AccessValid,
# TarvexFn0AddressOffset), the page loop and its lambdas (TransferPages;
# every lambda, and those two are the module's only ones) and the EV
# store's one-byte wrappers (EvReadByte, EvWriteByte). Their time shows in
# their callers (Fn0NvramRead and Fn0NvramWrite, the scan chain's and the
# bit fields' routines, the EV routines); no step is among them. A name
# matches as a substring of a function's name, template arguments included
# (a lambda's name holds "lambda"). No shell metacharacter may appear: the
# lint strips these options from the compile commands only when unquoted.
# A target given PLAIN gets no hooks (the benchmarks' copy that measures
# what the hooks cost).
set(TVX_UNHOOKED_FUNCTIONS
  DebugAssertEnabled DebugPrintEnabled
  Fn0Read Fn0Write Fn0WindowRead Fn0WindowWrite Fn0AccessValid TarvexFn0AddressOffset TransferPages lambda EvReadByte EvWriteByte)
string(JOIN "," TVX_UNHOOKED_FUNCTION_LIST ${TVX_UNHOOKED_FUNCTIONS})
option(TVX_INSTRUMENT_FIRMWARE "Build the host firmware with function hooks (step table, call profile)" ON)
function(tvx_firmware_settings target)
  cmake_parse_arguments(PARSE_ARGV 1 TVX "PLAIN" "" "")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/firmware/Include)
  target_compile_options(${target} PRIVATE
    -ffreestanding -fno-rtti -nostdinc++
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/firmware/=)
  if(TVX_PLAIN)
    return()
  endif()
  if(TVX_INSTRUMENT_FIRMWARE)
    target_compile_options(${target} PRIVATE
      -finstrument-functions -finstrument-functions-exclude-file-list=firmware/BaseKit/
      -finstrument-functions-exclude-function-list=${TVX_UNHOOKED_FUNCTION_LIST})
  endif()
  target_link_libraries(${target} PUBLIC tvx_sim_call_hooks)
endfunction()
