#!/usr/bin/env bash
# ./build.sh run    install what the build needs, build both deliverables, install the VST3 to ~/.vst3, start the standalone
# ./build.sh test   install what the build and tests need, build everything and run all tests
# ./build.sh test-asan  the same with AddressSanitizer and UBSan, in build-asan/
# ./build.sh bench  build and run the benchmark program
# ./build.sh windows  cross-build the Windows VST3 and program into build-windows/
# ./build.sh fuzz   build the libFuzzer targets with clang in build-fuzz
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${ORVEL_BUILD_DIR:-build}
[ "${1:-}" = test-asan ] && BUILD_DIR=${ORVEL_BUILD_DIR:-build-asan}
JOBS=${ORVEL_JOBS:-$(nproc)}

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libssl-dev openssl libjack-jackd2-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils fonts-dejavu-core python3
)

# The Windows cross build and its test runs under Wine.
WINDOWS_BUILD_DIR=${ORVEL_WINDOWS_BUILD_DIR:-build-windows}
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest dpkg-dev wine wine64 osslsigncode
)

# Only the fuzz build needs clang and its libFuzzer runtime.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

as_root()
{
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

setup()
{
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

configure()
{
    export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
    cmake -S . -B "$BUILD_DIR" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        "$@"
}

build()
{
    export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
    cmake --build "$BUILD_DIR" --parallel "$JOBS" "$@"
}

run_tests()
{
    cd "$BUILD_DIR"
    # GUI tests need a display; one virtual X server serves the whole run.
    xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --no-tests=error -j "$JOBS"
}

# The Windows build: the same sources and targets through the MinGW toolchain.
build_windows()
{
    export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
    export ORVEL_WINDOWS_PREFIX="$(realpath -m "$WINDOWS_BUILD_DIR")/image-libs/prefix"
    local toolchain=cmake/MinGW-x86_64.toolchain.cmake
    ORVEL_JOBS="$JOBS" cmake/windows/build-image-libs.sh "$WINDOWS_BUILD_DIR" "$toolchain"
    cmake -S . -B "$WINDOWS_BUILD_DIR" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DORVEL_BUILD_BENCHMARKS=OFF \
        "$@"
    cmake --build "$WINDOWS_BUILD_DIR" --parallel "$JOBS"
}

case "${1:-}" in
    run)
        setup
        configure
        build --target OrvelDelay_VST3 OrvelDelay_Standalone
        cmake --install "$BUILD_DIR"
        exec "$BUILD_DIR/targets/OrvelDelay_artefacts/Release/Standalone/Orvel Delay"
        ;;
    test)
        setup "${WINDOWS_PACKAGES[@]}"
        configure
        build
        build_windows -DORVEL_LINUX_BUILD_DIR="$(realpath -m "$BUILD_DIR")"
        # GUI tests need a display; one virtual X server serves the whole run,
        # the Windows tests under Wine included.
        xvfb-run -a -s "-screen 0 1920x1200x24" sh -c '
            cd "$1" && ctest --output-on-failure --no-tests=error -j "$3" &&
            cd "$2" && ctest --output-on-failure --no-tests=error -j "$3"' \
            sh "$(realpath -m "$BUILD_DIR")" "$(realpath -m "$WINDOWS_BUILD_DIR")" "$JOBS"
        ;;
    windows)
        setup "${WINDOWS_PACKAGES[@]}"
        build_windows "${@:2}"
        ;;
    test-asan)
        setup
        configure -DORVEL_SANITIZE=address,undefined -DORVEL_BUILD_BENCHMARKS=OFF
        build
        run_tests
        ;;
    bench)
        setup
        configure
        build --target orvel_benchmarks
        "$BUILD_DIR/orvel_benchmarks" "${@:2}"
        ;;
    fuzz)
        PACKAGES+=("${FUZZ_PACKAGES[@]}")
        setup
        BUILD_DIR=${ORVEL_FUZZ_BUILD_DIR:-build-fuzz}
        configure -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
            -DORVEL_FUZZ=ON -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCHMARKS=OFF
        build --target orvel_fuzz_state orvel_fuzz_preset orvel_fuzz_update
        ;;
    *)
        echo "usage: $0 run|test|test-asan|bench|windows|fuzz" >&2
        exit 2
        ;;
esac
