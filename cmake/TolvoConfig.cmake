# One INTERFACE target carries the language level, warnings and Qt macros;
# every target of the project links it.
add_library(tolvo_config INTERFACE)
target_compile_features(tolvo_config INTERFACE cxx_std_23)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(tolvo_config INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
# GCC 12 warns falsely about overlapping copies inside inlined std::string concatenation, and
# about writes past the end when a vector of variants grows, and about an uninitialised
# std::string when a state holding an optional string is copied and moved, in optimised builds
# (known faults of that compiler, mended in GCC 13). Debug builds keep all three warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tolvo_config INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict> $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow>
    $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
endif()
# libstdc++ 12 declares std::expected only when the compiler reports the C++20 concepts level
# (202002L); clang 16 implements what <expected> needs but still reports 201907L.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(tolvo_config INTERFACE -D__cpp_concepts=202002L -Wno-macro-redefined)
endif()
if(TOLVO_WERROR)
  target_compile_options(tolvo_config INTERFACE -Werror)
endif()
target_compile_definitions(tolvo_config INTERFACE
  QT_NO_CAST_FROM_ASCII)
# A sanitizer build gives each program the sanitizer runtimes' options it needs (see
# sanitizer_options.cpp.in): the source goes into executables only, none into a library.
if(TOLVO_SANITIZE AND NOT TOLVO_FUZZ)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp.in ${CMAKE_BINARY_DIR}/sanitizer_options.cpp @ONLY)
  target_sources(tolvo_config INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_BINARY_DIR}/sanitizer_options.cpp>)
endif()
# In a tree with tests, every program records a crash of its own in the test runner's ledger
# (crash_ledger.cpp; nothing happens unless TOLVO_CRASH_LEDGER is set).
if(TOLVO_BUILD_TESTS AND NOT TOLVO_FUZZ)
  target_sources(tolvo_config INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_CURRENT_LIST_DIR}/crash_ledger.cpp>)
endif()
