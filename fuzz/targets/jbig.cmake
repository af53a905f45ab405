if(TARGET DV47K932)
  mfp_add_fuzz(jbig SOURCES ${CMAKE_CURRENT_LIST_DIR}/jbig.cpp LIBS DV47K932 printer_common platform RUNS 10000)
  target_include_directories(fuzz_jbig${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/printer/legacy)
endif()
