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
#
# allocator_release_to_os_interval_ms=-1: freed memory stays with the
# allocator. By default, every few seconds, the allocator gives the free
# pages of each size class back to the kernel, one madvise per run of free
# pages; each madvise makes the kernel flush the TLBs of every core the
# process runs on (libFuzzer's own thread counts), and the next inputs fault
# the same pages back in. Targets that free many buffers of tens of
# kilobytes per input lost a fifth of their time to this.
fuzz_asan_options="quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1"
export ASAN_OPTIONS="${fuzz_asan_options}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
