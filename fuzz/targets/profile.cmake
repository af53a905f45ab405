mfp_add_fuzz(profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile.cpp LIBS platform RUNS 2000)
