# Reaches the platform's internal wire formats, which only libplatform's own
# sources declare.
mfp_add_fuzz(sockets SOURCES ${CMAKE_CURRENT_LIST_DIR}/sockets.cpp LIBS platform RUNS 20000)
target_include_directories(fuzz_sockets${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
