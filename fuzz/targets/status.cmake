if(TARGET rt552clm_core)
  mfp_add_fuzz(status SOURCES ${CMAKE_CURRENT_LIST_DIR}/status.cpp LIBS rt552clm_core platform RUNS 3000 MAX_LEN 4096)
endif()
