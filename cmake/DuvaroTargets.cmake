# Warnings on our own code only; third-party headers come in as SYSTEM. They are errors only
# with DUVARO_WERROR (CI turns it on), so a newer compiler never breaks a user's build.
function(duvaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DUVARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 reports these four inside the standard library's string and vector code it
    # has inlined into ours (impossible sizes such as "9223372036854775810 or more bytes", offset
    # -2 into a vector); in that one configuration they stay warnings, everywhere else (GCC 12 at
    # -O2 and -O0, clang) they fail the build as well.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE
        $<$<CONFIG:Release>:-Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow
                            -Wno-error=maybe-uninitialized>)
    endif()
  endif()
endfunction()

# A library of one subsystem: sources listed by the caller, headers found from the project root.
function(duvaro_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  duvaro_warnings(${name})
endfunction()

# A GoogleTest program registered with CTest; LABELS lets CI pick groups (e.g. scan for ThreadSanitizer).
# tests/ looks GoogleTest up, so a build without tests never needs it.
function(duvaro_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_paths.cc)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/test_paths.cc PROPERTIES COMPILE_DEFINITIONS
    "DUVARO_BUILD_DIR_PATH=\"${PROJECT_BINARY_DIR}\";DUVARO_SOURCE_DIR_PATH=\"${PROJECT_SOURCE_DIR}\"")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  duvaro_warnings(${name})
  include(GoogleTest)
  # A parameterised case is named by its instantiation's name generator alone: CTest's
  # "pretty" names would print the parameter into the name, a byte dump with heap addresses
  # for a struct, so names would change with every build.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${T_LABELS}")
endfunction()

# A libFuzzer target; CI runs every executable ending in _fuzz for a bounded time.
function(duvaro_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  duvaro_warnings(${name})
endfunction()
