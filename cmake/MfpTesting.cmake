# mfp_add_test(<name> LABEL <unit|integration|ui> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
if(MFP_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(mfp_add_test name)
  if(NOT MFP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  set(env "MFP_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "MFP_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mfp_test_support GTest::gtest_main GTest::gmock ${T_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 300
    ENVIRONMENT "${env}")
endfunction()
