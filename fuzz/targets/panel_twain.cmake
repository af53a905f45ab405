if(TARGET velto_core)
  mfp_add_fuzz(panel_twain SOURCES ${CMAKE_CURRENT_LIST_DIR}/panel_twain.cpp
               LIBS velto_core velto_driver_binding platform RUNS 300 MAX_LEN 16384)
endif()
