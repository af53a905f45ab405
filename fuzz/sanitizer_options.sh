# Sourced by run.sh and check.sh: the sanitizers' run-time options of a
# fuzzing process. Options the caller set already in ASAN_OPTIONS come last
# and so win.
#
# quarantine_size_mb: freed memory is held back (poisoned, so a use after
# free is caught) until this much more has been freed. The default of 256 MB
# made every target's heap that large, and its first touch and the cache
# misses on it halved the executions a second; 64 MB still holds back far
# more than most inputs free. The reports keep their full allocation and
# free stacks.
fuzz_asan_options="quarantine_size_mb=64"
export ASAN_OPTIONS="${fuzz_asan_options}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
