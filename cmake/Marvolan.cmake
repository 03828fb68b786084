# One library per source folder. Sources are collected from the folder so that
# adding a model file needs no edit here; what a library may link is spelled
# out where it is declared, which is what keeps the subsystem map honest.
function(marvolan_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# One GoogleTest executable per test folder, its cases registered with CTest
# under the given label. Each case runs as its own process; x11 cases each in
# a private X session (scripts/x11-test), so none sees another's windows.
function(marvolan_test_folder name folder label)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE MARVOLAN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(environment)
  if(label STREQUAL "x11")
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/x11-test)
  elseif(label STREQUAL "unit")
    # Unit tests bring their own environment: widgets draw off screen, and no
    # test can reach the display (or grab the keys) of whoever runs them,
    # whatever the shell exports. What needs a display is an x11 test.
    set(environment
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 120 ${environment})
endfunction()

# A test folder of widgets on a real X server: like an x11 test folder, with
# the test clients and the test-window helper. Qt's xcb platform reads a
# keymap name past its end under AddressSanitizer's strict string checks (a
# fault in the library, not here), so these run with the other sanitizer
# options only.
function(marvolan_widget_x11_tests name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/x11/TestClients.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(${name} marvolan-test-window)
  target_compile_definitions(${name} PRIVATE
    MARVOLAN_TEST_WINDOW_PROGRAM="$<TARGET_FILE:marvolan-test-window>")
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/x11-test)
  gtest_discover_tests(${name}
    PROPERTIES LABELS x11 TIMEOUT 120
               ENVIRONMENT "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
