# The page runs over the fake controls of its tests.
if(TARGET dv47k2ui_core)
  mfp_add_fuzz(watermark_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_page.cpp LIBS dv47k2ui_core RUNS 300
               MAX_LEN 16384)
  target_include_directories(fuzz_watermark_page${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/printer/ui/tests)
endif()
