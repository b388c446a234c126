include(GoogleTest)

# add_app_test(<name> SOURCES ... [LIBS ...] LABEL unit|db|gui|device|net [TIMEOUT s])
# Builds one GoogleTest executable, registers each of its cases with CTest and runs it
# offscreen. Cases labelled db or gui get the private cluster fixture and its address; gui
# tests run under a QApplication, the others under a QCoreApplication.
function(add_app_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "add_app_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_LABEL STREQUAL "gui")
    set(main karvo_testmain_gui)
  else()
    set(main karvo_testmain)
  endif()
  target_link_libraries(${name} PRIVATE karvo_options ${main} karvo_testsupport GTest::gtest GTest::gmock ${T_LIBS})
  # The test's environment (offscreen platform, source root, cluster address) is set by the
  # test main from values compiled into karvo_testmain.
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_LABEL STREQUAL "db" OR T_LABEL STREQUAL "gui")
    list(APPEND props FIXTURES_REQUIRED pg)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${props})
endfunction()
