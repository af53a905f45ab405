if(TARGET mfpsim_core)
  mfp_add_fuzz(mfpsim_packets SOURCES ${CMAKE_CURRENT_LIST_DIR}/mfpsim_packets.cpp LIBS mfpsim_core platform
               RUNS 5000)
  target_include_directories(fuzz_mfpsim_packets${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/device/src)
endif()
