# Shared build rules. Every source folder is one static library, named after its
# path with '/' turned into '_' (platform/Foundation -> platform_Foundation).

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

set(KR_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(KR_SANITIZE)
  add_compile_options(-fsanitize=${KR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${KR_SANITIZE})
endif()
if(KR_FUZZ)
  # Coverage instrumentation for every library, so that the fuzz targets see
  # the code they drive; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Precompiled headers: the standard headers most sources include (and, for
# tests, the test framework) are parsed once per target instead of once per
# source file. Off by default so that a cached developer build keeps its
# cache; tools/run-tests turns it on for its fresh trees.
option(KR_PCH "Precompile the common standard and test headers" OFF)
set(KR_PCH_HEADERS algorithm array atomic cerrno cfloat chrono climits cmath condition_variable
  cstddef cstdint cstdio cstdlib cstring ctime deque filesystem fstream functional future
  iterator limits map memory mutex optional random set sstream string string_view thread
  unordered_map unordered_set utility vector)
function(kr_precompile target)
  if(NOT KR_PCH)
    return()
  endif()
  set(headers)
  foreach(h IN LISTS KR_PCH_HEADERS ARGN)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

function(kr_folder_target out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# kr_library([NAME n] [SOURCES extra...] [DEPS libs...] [SUBDIRS dirs...])
# Globs the folder's *.c/*.cpp (and those of SUBDIRS) into one static library.
function(kr_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;SUBDIRS" ${ARGN})
  if(A_NAME)
    set(name ${A_NAME})
  else()
    kr_folder_target(name)
  endif()
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub IN LISTS A_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  add_library(${name} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${KR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  kr_precompile(${name})
  set_property(GLOBAL APPEND PROPERTY KR_LIBRARIES ${name})
endfunction()

# kr_program_keeps_methods(target)
# A program whose commands reach our classes by name: every object file of
# the libraries it links (ours, directly or through others) is linked whole.
# A class's methods called only by name, as menu commands, outlets and
# delegate messages are, are registered by the file that defines them; a
# static library otherwise links only the files some code names, and a file
# holding nothing but such methods would leave its commands unanswered.
# Read once every library is defined (kr_program_methods_link at the end).
function(kr_program_keeps_methods target)
  set_property(GLOBAL APPEND PROPERTY KR_METHOD_PROGRAMS ${target})
endfunction()

function(kr_linked_libraries target out)
  get_property(ours GLOBAL PROPERTY KR_LIBRARIES)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links iface)
      if(l IN_LIST ours AND NOT l IN_LIST seen)
        list(APPEND seen ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(kr_program_methods_link)
  get_property(programs GLOBAL PROPERTY KR_METHOD_PROGRAMS)
  foreach(p IN LISTS programs)
    kr_linked_libraries(${p} libs)
    set(files "")
    foreach(l IN LISTS libs)
      list(APPEND files "$<TARGET_FILE:${l}>")
    endforeach()
    target_link_options(${p} PRIVATE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
  endforeach()
endfunction()

# kr_test(NAME n LIBS libs... [SOURCES extra...])
# One GoogleTest executable from tests/<folder>/*.cpp (fuzz_*.cpp excluded);
# each test case is registered with CTest on its own, under its plain name:
# a parameter's printed value is left out, so that a test keeps one name (and
# its recorded cost) from run to run.
function(kr_test)
  cmake_parse_arguments(A "" "NAME" "LIBS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/fuzz_[^/]*\\.cpp$")
  add_executable(${A_NAME} ${srcs} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE ${KR_WARNINGS})
  target_compile_definitions(${A_NAME} PRIVATE
    KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  kr_precompile(${A_NAME} gtest/gtest.h gmock/gmock.h)
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "KR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# kr_fuzz(NAME n SOURCE file LIBS libs... [CORPUS dir])
# A libFuzzer target, built only with KR_FUZZ on a clang build. The corpus
# folder is recorded beside the binary (fuzz/<name>.corpus) so that
# tools/run-tests can give each target a short run.
function(kr_fuzz)
  cmake_parse_arguments(A "" "NAME;SOURCE;CORPUS" "LIBS" ${ARGN})
  if(NOT KR_FUZZ)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCE})
  target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${A_NAME})
  endif()
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz/${A_NAME}.corpus "${A_CORPUS}\n")
endfunction()

# kr_bench(NAME n SOURCES files... LIBS libs...)
function(kr_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE ${KR_WARNINGS})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
  kr_precompile(${A_NAME} benchmark/benchmark.h)
endfunction()

# The programs allocate through mimalloc: an upgrade makes and frees millions
# of small objects (records, strings, rows) on a few threads, where the C
# library's allocator spends a third of the driving thread's time. Sanitizer
# builds keep the C library's (the sanitizers put their own in its place).
# Linked whether or not the program names one of its symbols: malloc itself
# is what it takes over.
if(NOT KR_SANITIZE)
  find_package(mimalloc 2.0 REQUIRED)
endif()
function(kr_program_allocator target)
  if(NOT KR_SANITIZE)
    target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" mimalloc "-Wl,--pop-state")
  endif()
endfunction()
