# Toolchain of the IA32 image (preset ia32): Debian's clang++ compiling for
# 32-bit x86 with the Microsoft ABI (PE/COFF objects and the structure
# layout and calling convention UEFI uses on IA32), lld-link linking.
#
# Compile flags: freestanding (no C or C++ library), no exceptions or RTTI,
# no stack protector (PEI has nobody to report a smashed stack to). The
# optimisation flags are the image target's own (cmake/Ia32Image.cmake),
# so that a build directory configured earlier follows them.
# -mno-stack-arg-probe: a frame above 4 KiB would otherwise call __chkstk,
# which probes guard pages that PEI's stack does not have; large frames are
# reported by the size and stack report instead. -g -gcodeview gives the
# PDB its function and line records; it changes no code.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(TVX_IA32_CXX clang++ REQUIRED)
find_program(TVX_LLD_LINK lld-link REQUIRED)
set(CMAKE_CXX_COMPILER ${TVX_IA32_CXX})
# Nothing can be linked before the image itself: check the compiler with
# static libraries only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The target is part of the flags: CMake does not pass CMAKE_CXX_COMPILER_TARGET
# to a clang++ that it sees as simulating the Microsoft compiler.
set(CMAKE_CXX_FLAGS_INIT
    "--target=i686-pc-windows-msvc -ffreestanding -nostdinc -fno-exceptions -fno-rtti -fno-stack-protector -mno-stack-arg-probe -ffunction-sections -fdata-sections -g -gcodeview")

# The image is linked by lld-link itself, not through the compiler driver,
# so that no default library or start-up object can slip in.
# CMake knows no dependency flags for clang++ aimed at an MSVC target on a
# Generic system: without them no object would know its headers, and a
# changed header would leave the image built from stale objects.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_CXX_DEPFILE_FORMAT gcc)

set(CMAKE_CXX_LINK_EXECUTABLE "${TVX_LLD_LINK} /nologo <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")

set(TVX_IA32_IMAGE ON CACHE BOOL "Build the IA32 image of the module instead of the host build" FORCE)
