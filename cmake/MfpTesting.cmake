# mfp_add_test(<name> LABEL <unit|integration|ui> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#              [TIMEOUT <seconds>])
# Builds one GoogleTest program and registers each of its tests with CTest,
# each with a time-out of 300 s unless TIMEOUT gives another.
if(MFP_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(mfp_add_test name)
  if(NOT MFP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "MFP_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "MFP_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  # CTest's discovered tests take only one ENVIRONMENT entry, so the test's
  # environment is compiled into the program: set at start, unless the caller
  # already set a variable.
  set(env_calls "")
  foreach(kv IN LISTS env)
    string(FIND "${kv}" "=" eq)
    string(SUBSTRING "${kv}" 0 ${eq} key)
    math(EXPR value_start "${eq} + 1")
    string(SUBSTRING "${kv}" ${value_start} -1 value)
    string(APPEND env_calls "    ::setenv(R\"mfpenv(${key})mfpenv\", R\"mfpenv(${value})mfpenv\", 0);\n")
  endforeach()
  set(env_source "${CMAKE_CURRENT_BINARY_DIR}/${name}_test_env.cpp")
  file(CONFIGURE OUTPUT "${env_source}" CONTENT
"// Generated: the environment of the test program ${name}.
#include <cstdlib>
namespace {
[[maybe_unused]] const bool kEnvironmentSet = [] {
@env_calls@    return true;
}();
}  // namespace
" @ONLY)
  add_executable(${name} ${T_SOURCES} "${env_source}")
  target_link_libraries(${name} PRIVATE mfp_test_support GTest::gtest_main GTest::gmock ${T_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()
