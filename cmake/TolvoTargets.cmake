# Helpers that keep each directory's CMakeLists.txt to a line or two.
#
#   tolvo_library(<target> [GROUP <property>] [DEPS <libs>...])
#     A library (TOLVO_LIBRARY_TYPE: static, or shared with TOLVO_SHARED_LIBS) of every .cpp
#     below the current directory, leaving out
#     subfolders that declare targets of their own (they hold a CMakeLists.txt)
#     and test folders. Headers are found from ${TOLVO_INCLUDE_ROOT}.
#     With GROUP, the target is recorded in that global property so that a
#     program can link every library of its tree.
#
#   tolvo_add_subdirectories() / tolvo_add_subdirectories_of(<dir>)
#     add_subdirectory() for every direct subfolder (of <dir>) with a CMakeLists.txt.
#
#   tolvo_test(<target> [QT] [HEAVY] [DEPS <libs>...] [PROGRAMS <targets>...])
#     A GoogleTest program of every .cpp in the current directory, registered
#     with CTest case by case. QT gives it a QApplication on the offscreen
#     platform before the tests run. PROGRAMS are built first, so that tests
#     can start them from TOLVO_BIN_DIR. HEAVY tests take two CTest slots each
#     in a sanitizer build.
#
#   tolvo_bench(<target> [DEPS <libs>...])
#     A Google Benchmark program of every .cpp in the current directory.
#
#   tolvo_fuzz_target(<target> SOURCES <files>... [DEPS <libs>...] [DEFINITIONS <defs>...]
#                     [CORPUS <dir>])
#     Only with TOLVO_FUZZ: a libFuzzer program (its SOURCES define LLVMFuzzerTestOneInput),
#     part of the target tolvo_fuzzers, and a CTest test "fuzz.<target>" (label fuzz) that runs
#     it for TOLVO_FUZZ_SECONDS from the seed inputs in CORPUS. What it finds goes to a folder
#     of the build tree; the seed folder stays as it is.

function(_tolvo_own_sources out)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(skip tests)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    list(APPEND skip ${d})
  endforeach()
  set(keep)
  foreach(s IN LISTS srcs)
    set(ok TRUE)
    foreach(d IN LISTS skip)
      string(LENGTH "${d}/" n)
      string(SUBSTRING "${s}" 0 ${n} head)
      if(head STREQUAL "${d}/")
        set(ok FALSE)
        break()
      endif()
    endforeach()
    if(ok)
      list(APPEND keep ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
  endforeach()
  set(${out} ${keep} PARENT_SCOPE)
endfunction()

function(tolvo_library target)
  cmake_parse_arguments(ARG "" "GROUP" "DEPS" ${ARGN})
  _tolvo_own_sources(srcs)
  if(NOT TOLVO_INCLUDE_ROOT)
    message(FATAL_ERROR "tolvo_library(${target}): TOLVO_INCLUDE_ROOT is not set")
  endif()
  if(srcs)
    add_library(${target} ${TOLVO_LIBRARY_TYPE} ${srcs})
    target_include_directories(${target} PUBLIC ${TOLVO_INCLUDE_ROOT})
    target_link_libraries(${target} PUBLIC tolvo_config ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${TOLVO_INCLUDE_ROOT})
    target_link_libraries(${target} INTERFACE tolvo_config ${ARG_DEPS})
  endif()
  if(ARG_GROUP)
    set_property(GLOBAL APPEND PROPERTY ${ARG_GROUP} ${target})
  endif()
endfunction()

# add_subdirectory() for every direct subfolder of <dir> with a CMakeLists.txt.
function(tolvo_add_subdirectories_of dir)
  file(GLOB children CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT children)
  foreach(c IN LISTS children)
    get_filename_component(d ${c} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()

function(tolvo_add_subdirectories)
  tolvo_add_subdirectories_of(.)
endfunction()

# gtest_discover_tests writes each property into a set_tests_properties() call as it is, so a
# property whose value is a list sets only its first item: the sanitizer's options go in a
# property of their own.
set(_tolvo_sanitizer_test_property)
if(TOLVO_SANITIZER_ENVIRONMENT)
  set(_tolvo_sanitizer_test_property ENVIRONMENT_MODIFICATION "${TOLVO_SANITIZER_ENVIRONMENT}")
endif()
# A test's own limit. The sanitizers run a program several times slower and their tests wait
# four times longer on each event (testing/wait_scale.h): their limit grows with it.
set(_tolvo_test_timeout 300)
set(_tolvo_discovery_timeout 60)
if(TOLVO_SANITIZE)
  set(_tolvo_test_timeout 1200)
  set(_tolvo_discovery_timeout 240)
endif()

# Each test starts only while the memory available holds it (scripts/memory-gate): the test
# runner chooses how many run at once from the memory at its start, and a program that takes
# memory later (a build beside the run) would have a test killed. A test waits while another of
# the tree's runs, never while none does. A HEAVY program's tests ask for two slots with the
# sanitizers, as they take two of CTest's. The tests of a program built here pass the gate as
# the program's launcher; a test that runs a script names the gate in its command.
set(_tolvo_test_gate ${TOLVO_MEMORY_GATE} --test --registry ${CMAKE_BINARY_DIR}/Testing/memory-gate)
if(TOLVO_SANITIZE OR TOLVO_FUZZ)
  list(APPEND _tolvo_test_gate --sanitized)
endif()
set(_tolvo_heavy_test_gate ${_tolvo_test_gate})
if(TOLVO_SANITIZE)
  list(APPEND _tolvo_heavy_test_gate --slots 2)
endif()
list(APPEND _tolvo_test_gate --)
list(APPEND _tolvo_heavy_test_gate --)

function(tolvo_test target)
  cmake_parse_arguments(ARG "QT;HEAVY" "" "DEPS;PROGRAMS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${srcs})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE tolvo_testing_qt_main)
  else()
    target_link_libraries(${target} PRIVATE tolvo_testing_main)
  endif()
  target_link_libraries(${target} PRIVATE tolvo_config tolvo_testing GTest::gmock ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE
    TOLVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TOLVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TOLVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(ARG_PROGRAMS)
    add_dependencies(${target} ${ARG_PROGRAMS})
  endif()
  # NO_PRETTY_VALUES: the parameterised rows carry their own names; with pretty values CMake
  # 3.25 keeps the printed parameter (raw bytes and heap addresses) in those names.
  # A HEAVY program's tests (the whole application in the test, the real programs beside it)
  # take two of CTest's slots each with the sanitizers, which make each of them far larger.
  set(heavy)
  if(ARG_HEAVY AND TOLVO_SANITIZE)
    set(heavy PROCESSORS 2)
  endif()
  # GoogleTest's discovery runs each test through the program's launcher (CMake 3.29 names it
  # TEST_LAUNCHER; before, the emulator), and lists them without it.
  if(ARG_HEAVY)
    set(gate ${_tolvo_heavy_test_gate})
  else()
    set(gate ${_tolvo_test_gate})
  endif()
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    set_target_properties(${target} PROPERTIES TEST_LAUNCHER "${gate}")
  else()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${gate}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${_tolvo_discovery_timeout}
    PROPERTIES
      TIMEOUT ${_tolvo_test_timeout}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ${heavy}
      ${_tolvo_sanitizer_test_property})
endfunction()

function(tolvo_bench target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${srcs})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${target} PRIVATE tolvo_config benchmark::benchmark_main ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY tolvo_benchmarks ${target})
endfunction()

function(tolvo_fuzz_target target)
  if(NOT TOLVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS;DEFINITIONS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${target} PRIVATE tolvo_config ${ARG_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(NOT TARGET tolvo_fuzzers)
    add_custom_target(tolvo_fuzzers)
  endif()
  add_dependencies(tolvo_fuzzers ${target})
  set(found ${CMAKE_BINARY_DIR}/fuzz/found-${target})
  file(MAKE_DIRECTORY ${found})
  add_test(NAME fuzz.${target}
           COMMAND ${_tolvo_test_gate} $<TARGET_FILE:${target}> ${found} ${ARG_CORPUS} -max_total_time=${TOLVO_FUZZ_SECONDS} -timeout=10
                   -rss_limit_mb=2048 -print_final_stats=1)
  math(EXPR limit "${TOLVO_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

# Writes <file>: one line per static, shared or interface library of the build (its name, its archive,
# its link libraries), read by scripts/check-link-deps.py.
function(_tolvo_collect_libraries dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subdirs)
    _tolvo_collect_libraries(${s} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tolvo_write_link_deps file)
  _tolvo_collect_libraries(${CMAKE_SOURCE_DIR} libs)
  set(content "")
  foreach(t IN LISTS libs)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED)_LIBRARY$")
      string(APPEND content "${t}\t$<TARGET_FILE:${t}>\t$<TARGET_PROPERTY:${t},LINK_LIBRARIES>\n")
    else()
      string(APPEND content "${t}\t\t$<TARGET_PROPERTY:${t},INTERFACE_LINK_LIBRARIES>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()
