# Starts the spooler service of its root (spoolsv beside the program).
if(TARGET dv47k2dr_core)
  mfp_add_fuzz(spool_replay SOURCES ${CMAKE_CURRENT_LIST_DIR}/spool_replay.cpp LIBS dv47k2dr_core platform RUNS 300)
  add_dependencies(fuzz_spool_replay${MFP_FUZZ_SUFFIX} spoolsv)
endif()
