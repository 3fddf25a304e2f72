# The module's IA32 image (the ia32 toolchain and cmake/Ia32Image.cmake),
# built beside the host build in <build>/ia32-image, so that the tool's
# emulated CPU and the tests boot the image of the very sources they were
# built with. Target tvx_ia32_image; TVX_IA32_IMAGE_FILE names the image,
# its map lies beside it. scripts/build-image builds and checks the ia32
# preset (build/ia32) on its own.
include(ExternalProject)

set(TVX_IA32_IMAGE_DIR ${PROJECT_BINARY_DIR}/ia32-image)
set(TVX_IA32_IMAGE_FILE ${TVX_IA32_IMAGE_DIR}/TvxInitPeim.efi)
# The inner build runs as one step of the outer one; TVX_JOBS (when set at
# configure time) bounds it as it bounds the outer.
set(TVX_IA32_IMAGE_JOBS)
if(DEFINED ENV{TVX_JOBS})
  set(TVX_IA32_IMAGE_JOBS -j $ENV{TVX_JOBS})
endif()

ExternalProject_Add(tvx_ia32_image
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TVX_IA32_IMAGE_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/Ia32Toolchain.cmake
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target TvxInitPeim ${TVX_IA32_IMAGE_JOBS}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TVX_IA32_IMAGE_FILE} ${TVX_IA32_IMAGE_DIR}/TvxInitPeim.map)
