# The button thread loads libRT552C.so beside the program; seeds are recorded
# from the simulated device's own dispatch.
if(TARGET velto_core AND TARGET RT552C AND TARGET mfpsim_core)
  mfp_add_fuzz(panel_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/panel_keys.cpp
               LIBS velto_core velto_driver_binding mfpsim_core platform RUNS 300)
  add_dependencies(fuzz_panel_keys${MFP_FUZZ_SUFFIX} RT552C)
  target_include_directories(fuzz_panel_keys${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/device/src
                             ${PROJECT_SOURCE_DIR}/device/handlers/scanner)
endif()
