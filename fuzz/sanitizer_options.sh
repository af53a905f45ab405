# Sourced by run.sh and check.sh: the sanitizers' run-time options of a
# fuzzing process. Options the caller set already in ASAN_OPTIONS come last
# and so win. None of them turns a check off: a use after free, an overflow,
# a leak and a crash that depends on uninitialised heap bytes (new blocks are
# still filled with 0xbe, max_malloc_fill_size left at its 4 KB) are caught
# as before.
#
# quarantine_size_mb: freed memory is held back (poisoned, so a use after
# free is caught) until this much more has been freed. The default of 256 MB
# made every target's heap that large, and its first touch and the cache
# misses on it halved the executions a second; 64 MB still holds back far
# more than most inputs free. The reports keep their full allocation and
# free stacks.
#
# allocator_release_to_os_interval_ms=-1: by default the allocator hands the
# free pages of its size classes back to the kernel every 5 s (madvise), and
# the next executions fault them in again; each release also shoots down the
# TLBs of the process's other threads. A fuzzing process reuses the same
# blocks at every execution, so they are kept; its heap stays at its peak,
# far below -rss_limit_mb.
#
# clear_shadow_mmap_threshold: the shadow of a large block (above 64 KB of
# shadow, i.e. 512 KB of memory) was cleared by remapping its pages rather
# than by writing zeros, again a madvise with TLB shootdowns and page faults
# at the next use. The targets allocate such images and buffers at many
# executions; writing the zeros is cheaper. The shadow's values are the
# same either way.
fuzz_asan_options="quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1"
fuzz_asan_options+=":clear_shadow_mmap_threshold=1073741824"
# malloc_context_size=8, the long run only (run.sh sets fuzz_long_run=1):
# every allocation and every free records its call stack in the stack
# depot, 30 frames deep by default, and that unwinding, hashing and storing
# was a tenth of the slow targets' time. Eight frames still name the
# allocating and freeing functions and their callers in the target; a
# finding of the long run is written to fuzz/regressions/<target>/ and
# replayed by check.sh (and the replay tests) with the full 30 frames.
if [ "${fuzz_long_run:-0}" = 1 ]; then
  fuzz_asan_options+=":malloc_context_size=8"
fi
export ASAN_OPTIONS="${fuzz_asan_options}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
