#!/usr/bin/env bash
# Builds one libFuzzer binary per importer with clang 16 (address and undefined
# behaviour sanitizers) into build-fuzz/. Run one with its seed corpus, e.g.:
#   build-fuzz/fuzz_postman build-fuzz/found-postman tolvo-cli/fuzz/corpus/postman -max_total_time=60
# (libFuzzer writes the inputs it finds into the first directory, so the seed
# corpus in the repository stays as it is).
# The toolchain comes from `scripts/install-deps.sh --fuzz`, run first here. CI
# replays the same targets over the seed corpus (and mutations of it) in
# tolvo_cli_fuzz_replay_tests, under the ordinary build.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bash "$root/scripts/install-deps.sh" --fuzz >&2
cxx=clang++-16
out="$root/build-fuzz"
rm -rf "$out/obj"
mkdir -p "$out/obj"

# libstdc++ 12 declares std::expected only when the compiler reports the
# C++20 concepts level (202002L). Clang 16 implements what <expected> needs
# but still reports 201907L, so the level is stated here.
flags=(-std=c++2b -O1 -g -D__cpp_concepts=202002L -Wno-macro-redefined -I"$root/tolvo-cli")
sanitizers=address,undefined
sources=("$root"/tolvo-cli/internal/convert/*.cpp "$root"/tolvo-cli/internal/output/*.cpp
         "$root"/tolvo-cli/internal/snowflake/*.cpp "$root"/tolvo-cli/internal/config/node_budget.cpp
         "$root"/tolvo-cli/fuzz/importer_fuzz_targets.cpp)
libs=(-lyaml-cpp -lcrypto -lpugixml)

# The shared code is compiled once, in parallel; each target only links its own entry.
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  'src="$1"; shift; obj="$0/obj/$(echo "$src" | tr / _).o"; exec "$@" -c "$src" -o "$obj"' \
  "$out" {} "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,$sanitizers
objects=("$out"/obj/*.o)
for target in postman postman_env openapi insomnia insomnia_v5 har curl tolvo tolvo_env detect parse_curl; do
  "$cxx" "${flags[@]}" -fsanitize=fuzzer,$sanitizers -DTOLVO_FUZZ_TARGET="\"$target\"" \
    "$root/tolvo-cli/fuzz/libfuzzer_entry.cpp" "${objects[@]}" "${libs[@]}" -o "$out/fuzz_$target"
  mkdir -p "$out/found-$target"
done
echo "fuzzers in $out"
