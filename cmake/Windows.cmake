# The Windows x86-64 build, cross-compiled with MinGW-w64 (see
# MinGW-x86_64.toolchain.cmake) from the same sources and targets as the Linux
# build; only the libraries that Debian's packages cannot give it come from here.

# Debian strips JUCE's bundled FLAC/Vorbis sources and ships no MinGW build of
# them; nothing here reads those formats.
add_compile_definitions(JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# No MinGW runtime DLLs next to the VST3 or the program: link everything in.
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -static")
endforeach()

# zlib from libz-mingw-w64-dev; libpng and libjpeg cross-built from Debian's
# sources by cmake/windows/build-image-libs.sh into ORVEL_WINDOWS_PREFIX.
set(ORVEL_WINDOWS_PREFIX "$ENV{ORVEL_WINDOWS_PREFIX}" CACHE PATH "Where the cross-built libpng and libjpeg are installed")
find_path(ORVEL_PNG_INCLUDE png.h PATHS "${ORVEL_WINDOWS_PREFIX}/include" REQUIRED NO_DEFAULT_PATH)
find_library(ORVEL_PNG_LIBRARY libpng16.a PATHS "${ORVEL_WINDOWS_PREFIX}/lib" REQUIRED NO_DEFAULT_PATH)
find_library(ORVEL_JPEG_LIBRARY libjpeg.a PATHS "${ORVEL_WINDOWS_PREFIX}/lib" REQUIRED NO_DEFAULT_PATH)
find_library(ORVEL_ZLIB_LIBRARY libz.a REQUIRED)

target_include_directories(juce_graphics INTERFACE "${ORVEL_PNG_INCLUDE}")
target_link_libraries(juce_graphics INTERFACE "${ORVEL_PNG_LIBRARY}" "${ORVEL_JPEG_LIBRARY}")
target_link_libraries(juce_core INTERFACE "${ORVEL_ZLIB_LIBRARY}")

# Wine sees the build machine's / as drive Z:; paths compiled into the tests
# are given in that form.
set(ORVEL_HOST_PATH_PREFIX "Z:")

# The Linux build whose renders the Windows VST3's must match.
set(ORVEL_LINUX_BUILD_DIR "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The Linux build folder to compare with")

if(ORVEL_BUILD_TESTS)
    # GoogleTest cross-built from Debian's sources (package googletest); it
    # defines GTest::gtest and GTest::gtest_main itself.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

    # Every test program runs under Wine, in a prefix inside the build folder.
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/windows/wine-run.sh")
endif()
