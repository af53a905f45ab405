# The program's fakes of its services come from its tests; the seeds' files
# are written with the language monitor's hex forms.
if(TARGET statmon_core AND TARGET rt552clm_core)
  mfp_add_fuzz(status_monitor SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_monitor.cpp LIBS statmon_core rt552clm_core
               platform RUNS 2000 MAX_LEN 8192)
  target_include_directories(fuzz_status_monitor${MFP_FUZZ_SUFFIX} PRIVATE
                             ${PROJECT_SOURCE_DIR}/monitor/statmon/tests)
endif()
