#!/usr/bin/env bash
# Builds one libFuzzer binary per importer with clang (address and undefined
# behaviour sanitizers) into build-fuzz/. Run one with its seed corpus, e.g.:
#   build-fuzz/fuzz_postman tolvo-cli/fuzz/corpus/postman -max_total_time=60
# The code uses std::expected, which clang takes from libstdc++ only from
# clang 16 on; with an older clang the script stops with a message. CI runs
# the same targets over the seed corpus in tolvo_cli_fuzz_replay_tests.
set -euo pipefail
major="$(clang++ -dumpversion 2>/dev/null | cut -d. -f1 || echo 0)"
if [ "${major:-0}" -lt 16 ]; then
  echo "build_fuzzers.sh: clang++ 16 or newer is needed (found: ${major:-none})" >&2
  exit 1
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out"
sources=("$root"/tolvo-cli/internal/convert/*.cpp "$root"/tolvo-cli/internal/output/*.cpp
         "$root"/tolvo-cli/internal/snowflake/*.cpp "$root"/tolvo-cli/fuzz/importer_fuzz_targets.cpp)
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -I"$root/tolvo-cli")
libs=(-lyaml-cpp -lcrypto)
for target in postman postman_env openapi insomnia insomnia_v5 har curl tolvo tolvo_env detect parse_curl; do
  clang++ "${flags[@]}" -DTOLVO_FUZZ_TARGET="\"$target\"" "${sources[@]}" "$root/tolvo-cli/fuzz/libfuzzer_entry.cpp" \
    "${libs[@]}" -o "$out/fuzz_$target"
done
echo "fuzzers in $out"
