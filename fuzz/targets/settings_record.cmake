if(TARGET dv47k2dr_core)
  mfp_add_fuzz(settings_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_record.cpp LIBS dv47k2dr_core platform
               RUNS 20000)
endif()
