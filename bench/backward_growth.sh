#!/usr/bin/env bash
# How backward subsumption's cost per kept clause grows with the run:
#   bench/backward_growth.sh PROBLEM [N...]      (default N: 1000 3000 5000)
# For each N, runs bench_problem to N-WINDOW and to N iterations (the same
# work both times: the runs are deterministic) and prints the time per kept
# clause of the iterations in between. BUILD (default build/release) names
# the build tree, WINDOW (default 500) the iterations measured, JOBS (default
# 1) how many runs go at once (more runs at once disturb the timings).
set -euo pipefail
problem=$1
shift
[ $# -gt 0 ] || set -- 1000 3000 5000
bench=${BUILD:-build/release}/bench/bench_problem
window=${WINDOW:-500}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

counts=()
for n in "$@"; do counts+=("$((n - window))" "$n"); done
printf '%s\n' "${counts[@]}" | sort -nu |
  xargs -P "${JOBS:-1}" -I{} sh -c "'$bench' '$problem' 100000 --iterations={} > '$dir/{}' 2>&1 || true"

# "kept K, backward subsumption T us per kept clause": T*K is the phase's time.
total() {  # prints "kept microseconds" of the run to $1 iterations
  sed -n 's/.*kept \([0-9]*\), backward subsumption \([0-9.]*\) us per kept clause.*/\1 \2/p' "$dir/$1" |
    awk '{ printf "%d %.1f\n", $1, $1 * $2 }'
}
echo "$(basename "$problem"): backward subsumption per kept clause, iterations $window before each count"
for n in "$@"; do
  read -r kept_before us_before < <(total "$((n - window))") || { echo "  $n: run failed before"; continue; }
  read -r kept us < <(total "$n") || { echo "  $n: run failed"; continue; }
  awk -v n="$n" -v k="$((kept - kept_before))" -v t="$us" -v t0="$us_before" -v all="$kept" \
    'BEGIN { printf "  at %d iterations: %.1f us per kept clause (%d kept in the window, %d in all)\n", n, (t - t0) / (k > 0 ? k : 1), k, all }'
done
