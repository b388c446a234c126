include(GoogleTest)

# add_app_test(<name> SOURCES ... [LIBS ...] LABEL unit|db|gui|device|net [TIMEOUT s])
# Builds one GoogleTest executable, registers each of its cases with CTest and runs it
# offscreen. Cases labelled db get the private cluster fixture and its address.
function(add_app_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "add_app_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE karvo_options karvo_testsupport GTest::gtest GTest::gmock ${T_LIBS})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "KARVO_SOURCE_ROOT=${KARVO_SOURCE_ROOT}"
    "KARVO_PG_DIR=${KARVO_TEST_PG_DIR}"
    "KARVO_PG_PORT=${KARVO_TEST_PG_PORT}")
  set(props LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_LABEL STREQUAL "db" OR T_LABEL STREQUAL "gui")
    list(APPEND props FIXTURES_REQUIRED pg)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${props})
endfunction()
