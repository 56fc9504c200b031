# quorvex_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>] [LABELS <labels...>])
#
# One QtTest executable per test file. Every test runs headless and with a config folder and a
# data folder of its own, so no test can read or damage the real user's settings or journal.
# The mail-domain check asks a loopback address where no DNS server listens, unless a test
# starts its own: no test sends a DNS query off the machine.
function(quorvex_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quorvex_settings Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/core ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env
      QT_QPA_PLATFORM=offscreen
      QTWEBENGINE_DISABLE_SANDBOX=1
      QUORVEX_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      QUORVEX_NAMESERVER=127.0.0.1
      ${ARG_ENV}
      ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
