# Everything comes from Debian's packages; nothing is fetched at configure time.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(WIN32)
    include(cmake/Windows.cmake)
else()
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)

    # Debian strips JUCE's bundled FLAC/Vorbis sources, so link the system codecs.
    pkg_check_modules(OrvelCodecs REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

    if(ORVEL_BUILD_TESTS)
        find_package(GTest REQUIRED)
    endif()

    if(ORVEL_BUILD_BENCHMARKS)
        find_package(benchmark REQUIRED)
    endif()
endif()

# GCC 12 reports false dangling-pointer warnings inside juce_ListenerList.h.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-dangling-pointer)
endif()

# Base address of the update server; empty means no server is configured and no
# check ever touches the network. ORVEL_UPDATE_URL in the environment overrides it.
set(ORVEL_UPDATE_BASE_URL "" CACHE STRING "Base address of the update server (http or https)")

# Ed25519 public keys (raw 32 bytes in hex, separated by commas) whose
# signatures a downloaded installer may carry; empty means no installer is ever started.
set(ORVEL_UPDATE_TRUSTED_KEYS "" CACHE STRING "Trusted installer signing keys (hex Ed25519 public keys)")
