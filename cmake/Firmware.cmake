# Compile settings of firmware sources in the host build. The firmware is
# freestanding: no C++ library headers, no RTTI. Exceptions stay enabled on
# the host only so that the simulator can end a boot (a dead loop or a
# breakpoint) by unwinding through firmware frames; the firmware itself
# never throws or catches. __FILE__ is made relative to firmware/, so that
# assertion records name the source path the way the target build does.
function(tvx_firmware_settings target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/firmware/Include)
  target_compile_options(${target} PRIVATE
    -ffreestanding -fno-rtti -nostdinc++
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/firmware/=)
endfunction()
