mfp_add_fuzz(registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry.cpp LIBS platform RUNS 3000)
