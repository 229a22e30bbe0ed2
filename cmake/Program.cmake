# One of the three programs: its core library (the SOURCES, under src/), the
# executable from src/<Name>/main.cpp, and its unit tests (the TESTS).
function(add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;TESTS;LIBRARIES" ${ARGN})
  string(TOLOWER ${name} lower)
  add_library(${lower}_core STATIC ${ARG_SOURCES})
  target_include_directories(${lower}_core PUBLIC src)
  target_link_libraries(${lower}_core PUBLIC common ${ARG_LIBRARIES})

  add_executable(${name} src/${name}/main.cpp)
  target_link_libraries(${name} PRIVATE ${lower}_core)
  if(NOT ENABLE_SANITIZERS AND NOT BUILD_FUZZERS)
    # The C++ runtime linked in: a run starts 0.8 ms sooner than when the
    # loader maps and relocates its shared library (Tolvane --version: 3.3 ms
    # against 4.2 ms, /bin/true 2.1 ms), which counts on small inputs.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()

  if(BUILD_TESTS)
    add_executable(${lower}_tests ${ARG_TESTS})
    target_link_libraries(${lower}_tests PRIVATE ${lower}_core GTest::gtest_main)
    target_include_directories(${lower}_tests PRIVATE ${PROJECT_SOURCE_DIR}/common/tests)
    gtest_discover_tests(${lower}_tests PROPERTIES LABELS unit)
  endif()
endfunction()
