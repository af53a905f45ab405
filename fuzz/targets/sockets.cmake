# Reaches the platform's internal wire formats, which only the platform's
# room headers declare.
mfp_add_fuzz(sockets SOURCES ${CMAKE_CURRENT_LIST_DIR}/sockets.cpp LIBS platform RUNS 20000)
target_link_libraries(fuzz_sockets${MFP_FUZZ_SUFFIX} PRIVATE platform_internals)
