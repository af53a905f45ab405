if(TARGET velto_core)
  mfp_add_fuzz(panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/panel.cpp LIBS velto_core platform RUNS 3000 MAX_LEN 16384)
endif()
