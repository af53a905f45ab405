if(TARGET dv47k2ui_core)
  mfp_add_fuzz(watermark_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_list.cpp LIBS dv47k2ui_core RUNS 2000)
endif()
