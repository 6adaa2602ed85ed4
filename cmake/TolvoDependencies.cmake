# Every third-party library, found once, under one name each.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(pugixml REQUIRED)
find_package(CLI11 REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBYAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher>=3.46)  # SQLCipher 4.6 reports its SQLite version
# The response decoder of both programs (common/http/content_coding.h): gzip and deflate, br, zstd.
find_package(ZLIB REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)  # tests make br bodies
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# nlohmann-json and the project's own JSON type over it (common/json/ordered_json.h), which every
# target that links it may include.
add_library(tolvo_json INTERFACE)
target_link_libraries(tolvo_json INTERFACE nlohmann_json::nlohmann_json)
target_include_directories(tolvo_json INTERFACE ${CMAKE_SOURCE_DIR})
add_library(tolvo::json ALIAS tolvo_json)
add_library(tolvo::re2 ALIAS PkgConfig::RE2)
add_library(tolvo::libyaml ALIAS PkgConfig::LIBYAML)
add_library(tolvo::jsc ALIAS PkgConfig::JSC)
add_library(tolvo::brotlidec ALIAS PkgConfig::BROTLIDEC)
add_library(tolvo::brotlienc ALIAS PkgConfig::BROTLIENC)
add_library(tolvo::zstd ALIAS PkgConfig::ZSTD)
# SQLCipher and the system libsqlite3 must never share a process.
add_library(tolvo::sqlcipher INTERFACE IMPORTED)
target_link_libraries(tolvo::sqlcipher INTERFACE PkgConfig::SQLCIPHER)
target_compile_definitions(tolvo::sqlcipher INTERFACE SQLITE_HAS_CODEC SQLITE_TEMP_STORE=2)

add_library(tolvo::httplib ALIAS PkgConfig::HTTPLIB)

if(TOLVO_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Concurrent Network Test WebEngineWidgets)
  find_package(Qt6Keychain REQUIRED)
  find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
  find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h
    PATH_SUFFIXES x86_64-linux-gnu/qt6 qt6 REQUIRED)
  add_library(tolvo::qscintilla INTERFACE IMPORTED)
  target_link_libraries(tolvo::qscintilla INTERFACE ${QSCINTILLA_LIBRARY} Qt6::Widgets)
  target_include_directories(tolvo::qscintilla INTERFACE ${QSCINTILLA_INCLUDE_DIR})
endif()

if(TOLVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TOLVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
