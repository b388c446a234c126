#!/usr/bin/env bash
# Builds the trip-monitoring reply reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) against the system's Qt and runs it for the given number of
# seconds (default 60).
#   scripts/fuzz-soap.sh [seconds] [extra libFuzzer options...]
# The growing corpus lives in build/fuzz-soap/corpus; crashes are written to build/fuzz-soap/
# as crash-*, and a crash ends the run with a non-zero status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build/fuzz-soap"
mkdir -p "$out/corpus" "$out/generated/soap"
python3 "$root/src/soap/generate_binding.py" "$root/src/soap/ismp_binding.txt" "$out/generated/soap" IsmpTypes
soap="$root/src/soap"
# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fPIC \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_CAST_FROM_ASCII -I"$root/src" -I"$out/generated" $(pkg-config --cflags Qt6Core) \
    "$root/fuzz/soap_reply_fuzz.cpp" "$soap/XsValues.cpp" "$soap/SoapError.cpp" "$soap/Registries.cpp" \
    "$soap/SoapXml.cpp" "$soap/IsmpRegistration.cpp" "$out/generated/soap/IsmpTypes.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out/soap_reply_fuzz"
cd "$out"
exec ./soap_reply_fuzz -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$out/" "$@" corpus "$root/fuzz/soap-reply-seed"
