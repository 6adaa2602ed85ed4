#!/usr/bin/env bash
# Builds every fuzz target of the repository (each tolvo_fuzz_target of the CMake files) with
# clang 16, libFuzzer and the address and undefined-behaviour sanitizers, in a CMake build tree
# of its own; the source tree is only read. With --run, CTest then runs each target for that many
# seconds from its seed corpus (what they find goes to BUILD_DIR/fuzz/found-<target>).
#
#   tolvo-cli/fuzz/build_fuzzers.sh [-j JOBS] [--run SECONDS] [BUILD_DIR]
#
# BUILD_DIR defaults to build-fuzz in the repository root (ignored by git). The build compiles as
# many files at once as the memory available holds (scripts/build-width.py), and the runs go
# through the suite's runner (scripts/run-tests.py), as many at once as the memory holds too;
# -j JOBS sets another number for both. One target by hand, e.g.:
#   build-fuzz/fuzz/fuzz_postman build-fuzz/fuzz/found-fuzz_postman tolvo-cli/fuzz/corpus/postman -max_total_time=60
# The toolchain comes from `scripts/install-deps.sh --fuzz`, run first here.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs=""
seconds=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --run) seconds="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) out="$1"; shift ;;
  esac
done
out="${out:-$root/build-fuzz}"

bash "$root/scripts/install-deps.sh" --fuzz >&2
cmake -S "$root" -B "$out" -G Ninja \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DTOLVO_FUZZ=ON -DTOLVO_BUILD_TESTS=OFF -DTOLVO_FUZZ_SECONDS="${seconds:-30}" >&2
cmake --build "$out" -j "$(python3 "$root/scripts/build-width.py" "$out" "$jobs")" --target tolvo_fuzzers
echo "fuzzers in $out/fuzz" >&2
if [ -n "$seconds" ]; then
  # A fuzz target that failed found something (libFuzzer's or a sanitizer's report): a crash to the
  # runner, never run again.
  python3 "$root/scripts/run-tests.py" "$out" --jobs "${jobs:-$(nproc)}" -- -L fuzz
fi
