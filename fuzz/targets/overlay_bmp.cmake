if(TARGET dv47k2dr_core)
  mfp_add_fuzz(overlay_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/overlay_bmp.cpp LIBS dv47k2dr_core platform
               RUNS 20000)
endif()
