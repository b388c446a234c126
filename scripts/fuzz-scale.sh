#!/usr/bin/env bash
# Builds the scale routine's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds (default 60).
#   scripts/fuzz-scale.sh [seconds] [extra libFuzzer options...]
# The growing corpus lives in build/fuzz-scale/corpus; crashes are written to
# build/fuzz-scale/ as crash-*, and a crash ends the run with a non-zero status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build/fuzz-scale"
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" \
    "$root/fuzz/scale_parser_fuzz.cpp" "$root/src/peripherals/RotinaBalanca.cpp" \
    -o "$out/scale_parser_fuzz"
cd "$out"
exec ./scale_parser_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/" "$@" corpus "$root/fuzz/corpus-seed"
