# Helpers shared by every room: one library target per room, one test binary per room.
#
# Include surfaces. Headers are included by their path from the repository root
# (#include "engine/core/Object.h"), but no target sees the repository root. Each target gets a staged
# folder, build/include/<target>/, that holds symbolic links to the headers of its own folder under their
# root-relative paths, and that folder is all the target adds to the include path. A library hands its
# surface on to whoever links it, so a file sees exactly its own room and the rooms it declares in DEPS or
# PRIVATE_DEPS (and what those hand on): an include that climbs the layering, or reaches a room that was
# never declared, fails with "No such file or directory". A header belongs to the target that compiles the
# .cpp of the same name; a header without such a .cpp belongs to every target of its folder. Sub-folders
# with a CMakeLists.txt of their own are other rooms and stay out. A new or removed header re-runs the
# configuration on the next build, so the surfaces follow the tree.
#
# Keeping registration code linked. A class that only scripts or data reach (through its registration
# block) has an object file that nothing in C++ refers to, and a plain static link drops it, taking the
# class out of the scripts' view without a word. Such a room says WHOLE_ARCHIVE in qelt_library: its code
# is built as <target>_code and <target> is an interface that links it whole into every program, however
# it is reached. This is the one mechanism; nothing else (linker flags, anchor symbols, hand-made wrapper
# targets) keeps code linked.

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
  # Boost.Asio's fences (the network client, the monitor, qelt-mon, the demo server) are invisible to
  # ThreadSanitizer; GCC says so at every use, and there is nothing in our code to change.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
endif()

set(QELT_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# Links every header of <dir> (recursively) into <stage> under its root-relative path, skipping sub-folders
# that are rooms of their own and headers whose .cpp exists but is not among <sources>; with ALL, every
# header of the folder.
function(qelt_stage_headers stage dir sources)
  cmake_parse_arguments(ARG "ALL" "" "" ${ARGN})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage})
  file(RELATIVE_PATH root_rel ${PROJECT_SOURCE_DIR} ${dir})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.h)
  file(GLOB_RECURSE subrooms RELATIVE ${dir} ${dir}/*/CMakeLists.txt)
  set(skip "")
  foreach(room ${subrooms})
    get_filename_component(room ${room} DIRECTORY)
    list(APPEND skip "${room}/")
  endforeach()
  set(own "")
  foreach(src ${sources})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND own ${src})
  endforeach()
  if(ARG_ALL)
    set(skip "")
  endif()
  foreach(header ${headers})
    set(in_subroom FALSE)
    foreach(prefix ${skip})
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        set(in_subroom TRUE)
      endif()
    endforeach()
    if(in_subroom)
      continue()
    endif()
    string(REGEX REPLACE "\\.h$" ".cpp" source ${dir}/${header})
    if(NOT ARG_ALL AND EXISTS ${source} AND NOT source IN_LIST own)
      continue()
    endif()
    get_filename_component(sub ${stage}/${root_rel}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${sub})
    file(CREATE_LINK ${dir}/${header} ${stage}/${root_rel}/${header} SYMBOLIC)
  endforeach()
endfunction()

# The include surface of <target>: its own folder's headers; PUBLIC for libraries, PRIVATE for programs.
function(qelt_own_surface target scope)
  set(stage ${QELT_INCLUDE_ROOT}/${target})
  get_target_property(sources ${target} SOURCES)
  qelt_stage_headers(${stage} ${CMAKE_CURRENT_SOURCE_DIR} "${sources}")
  target_include_directories(${target} ${scope} ${stage})
endfunction()

# qelt_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [WHOLE_ARCHIVE])
# DEPS are the rooms whose headers this room's headers include (they are handed on to consumers);
# PRIVATE_DEPS are used only inside its .cpp files. WHOLE_ARCHIVE: see the top of this file.
function(qelt_library target)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(code ${target})
  if(ARG_WHOLE_ARCHIVE)
    set(code ${target}_code)
  endif()
  add_library(${code} STATIC ${ARG_SOURCES})
  qelt_own_surface(${code} PUBLIC)
  target_compile_options(${code} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${code} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_WHOLE_ARCHIVE)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${code}>")
  endif()
endfunction()

# Every name <target> links, directly or through the link interfaces of what it links.
function(qelt_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    set(links "")
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      # $<LINK_ONLY:x> and $<LINK_LIBRARY:FEATURE,x> still link x.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" link "${link}")
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# qelt_restrict_links(<target> ALLOW <qelt target>... FORBID <library>...)
# Stops the configuration when <target>, directly or through what it links, reaches one of our targets
# that ALLOW does not name, or a library that FORBID names. Checked once every room is declared.
function(qelt_restrict_links target)
  cmake_parse_arguments(ARG "" "" "ALLOW;FORBID" ${ARGN})
  set_property(GLOBAL PROPERTY QELT_LINKS_ALLOWED_${target} ${ARG_ALLOW})
  set_property(GLOBAL PROPERTY QELT_LINKS_FORBIDDEN_${target} ${ARG_FORBID})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL qelt_check_links \"${target}\")")
endfunction()

function(qelt_check_links target)
  get_property(allowed GLOBAL PROPERTY QELT_LINKS_ALLOWED_${target})
  get_property(forbidden GLOBAL PROPERTY QELT_LINKS_FORBIDDEN_${target})
  qelt_link_closure(${target} linked)
  list(REMOVE_ITEM linked ${target})
  set(refused "")
  foreach(name ${linked})
    if((name MATCHES "^qelt_" AND NOT name IN_LIST allowed) OR name IN_LIST forbidden)
      list(APPEND refused ${name})
    endif()
  endforeach()
  if(refused)
    list(JOIN refused ", " refused)
    message(FATAL_ERROR "${target} must not link ${refused}")
  endif()
endfunction()

# qelt_executable(<target> SOURCES ... [DEPS ...])
function(qelt_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  qelt_own_surface(${target} PRIVATE)
  target_compile_options(${target} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()

# The test helpers of every tests/<room> folder (fixtures, loopback servers), shared by all test binaries.
set(QELT_TEST_HEADERS ${QELT_INCLUDE_ROOT}/_tests)
qelt_stage_headers(${QELT_TEST_HEADERS} ${PROJECT_SOURCE_DIR}/tests "" ALL)

# qelt_tests(<room> SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest binary per room; every test case is registered with CTest. A test binary sees the test
# helpers and the surfaces of what it links.
function(qelt_tests room)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  set(target tests_${room})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${QELT_TEST_HEADERS})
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
  qelt_own_surface(${target} PRIVATE)
  target_compile_options(${target} PRIVATE ${QELT_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
