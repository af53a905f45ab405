# Loads libRT552C.so beside itself and answers its requests through the
# platform's in-process device peer; the firmware image reading is compiled
# in as well, to run on the image directly. Seeds are recorded from the
# simulated device's own dispatch.
if(TARGET RT552C AND TARGET mfpsim_core)
  mfp_add_fuzz(scanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner.cpp
               ${PROJECT_SOURCE_DIR}/scanner/src/service_firmware_image.cpp
               LIBS mfpsim_core platform RUNS 300)
  add_dependencies(fuzz_scanner${MFP_FUZZ_SUFFIX} RT552C)
  target_include_directories(fuzz_scanner${MFP_FUZZ_SUFFIX} PRIVATE ${PROJECT_SOURCE_DIR}/scanner/include
                             ${PROJECT_SOURCE_DIR}/scanner/src ${PROJECT_SOURCE_DIR}/device/src
                             ${PROJECT_SOURCE_DIR}/device/handlers/scanner)
endif()
