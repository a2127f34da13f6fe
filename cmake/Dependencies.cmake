# The web build takes everything from the prefix scripts/web-deps.sh builds.
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
  return()
endif()

# What the four SDK libraries need; cmake/NuvixSdkConfig.cmake.in finds the same for a
# game that uses the installed package, so keep the two lists in step.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(OpenGL REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)

# Only the rest of the tree: a game that includes the project with add_subdirectory
# needs none of these.
if(SKYDIVE_TRACKER OR SKYDIVE_TESTS)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(SKYDIVE_GAME OR SKYDIVE_TRACKER)
  find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
endif()
if(SKYDIVE_TESTS)
  find_package(GTest REQUIRED)
endif()
