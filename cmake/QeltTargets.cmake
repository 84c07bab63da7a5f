# Helpers shared by every room: one library target per room, one test binary per room.

set(QELT_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QELT_WERROR)
  list(APPEND QELT_WARNINGS -Werror)
endif()

if(QELT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QELT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# qelt_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [WHOLE_ARCHIVE])
# Headers are included by their path from the repository root: #include "engine/core/Object.h".
# WHOLE_ARCHIVE is for rooms with classes that only scripts reach through their registration blocks:
# nothing in C++ refers to those object files, so a plain static link would drop them. The code is then
# built as <target>_code and <target> links it whole.
function(qelt_library target)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(code ${target})
  if(ARG_WHOLE_ARCHIVE)
    set(code ${target}_code)
  endif()
  add_library(${code} STATIC ${ARG_SOURCES})
  target_include_directories(${code} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${code} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${code} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_WHOLE_ARCHIVE)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${code}>")
  endif()
endfunction()

# qelt_executable(<target> SOURCES ... [DEPS ...])
function(qelt_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()

# qelt_tests(<room> SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest binary per room; every test case is registered with CTest.
function(qelt_tests room)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  set(target tests_${room})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    QELT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QELT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(labels ${room} ${ARG_LABELS})
  # gtest_discover_tests splits a list-valued property into further property names, so the labels go
  # in as one text ("net,threads"); `ctest -L` matches labels as regular expressions, so -L net and
  # -L threads both find these tests.
  list(JOIN labels "," labels)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()

# qelt_bench(<name> SOURCES ... DEPS ...)
function(qelt_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target bench_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
