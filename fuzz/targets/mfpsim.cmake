if(TARGET mfpsim_core)
  mfp_add_fuzz(mfpsim SOURCES ${CMAKE_CURRENT_LIST_DIR}/mfpsim.cpp LIBS mfpsim_core platform RUNS 5000)
  target_include_directories(fuzz_mfpsim${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/device/handlers/printer)
endif()
