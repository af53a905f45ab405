# The spooler is a peer in the target's process: no service is started.
if(TARGET dv47k2dr_core)
  mfp_add_fuzz(spool_replay SOURCES ${CMAKE_CURRENT_LIST_DIR}/spool_replay.cpp LIBS dv47k2dr_core platform RUNS 300)
  target_link_libraries(fuzz_spool_replay${MFP_FUZZ_SUFFIX} PRIVATE platform_spooler_service)
endif()
