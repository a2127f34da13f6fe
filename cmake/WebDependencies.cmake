# The web build (emscripten): the libraries are static archives in one prefix built
# from Debian's source packages by scripts/web-deps.sh; the header-only ones are
# copied there too. The targets carry the names the desktop's find modules give, so
# the rest of the build is the same for both.
set(SKYDIVE_WEB_DEPS "" CACHE PATH "The prefix scripts/web-deps.sh built")
if(NOT EXISTS ${SKYDIVE_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "SKYDIVE_WEB_DEPS=${SKYDIVE_WEB_DEPS}: run scripts/web-deps.sh build first")
endif()
set(web_include ${SKYDIVE_WEB_DEPS}/include)
set(web_lib ${SKYDIVE_WEB_DEPS}/lib)

# libc++ 13 lacks a few C++20 headers' parts; these fill them, before the library's own.
include_directories(SYSTEM BEFORE ${PROJECT_SOURCE_DIR}/platform/compat)

function(skydive_web_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  set(libs "")
  foreach(lib IN LISTS ARG_LIBS)
    list(APPEND libs ${web_lib}/lib${lib}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
                                           INTERFACE_INCLUDE_DIRECTORIES "${web_include};${ARG_INCLUDES}")
endfunction()
skydive_web_library(ZLIB::ZLIB LIBS z)
skydive_web_library(SQLite::SQLite3 LIBS sqlite3)
skydive_web_library(PkgConfig::BULLET LIBS BulletSoftBody BulletDynamics BulletCollision LinearMath
                    INCLUDES ${web_include}/bullet)
skydive_web_library(PkgConfig::SDL2 LIBS SDL2 INCLUDES ${web_include}/SDL2)
skydive_web_library(PkgConfig::SDL2_TTF LIBS SDL2_ttf freetype z INCLUDES ${web_include}/SDL2)
skydive_web_library(nlohmann_json::nlohmann_json)
set(GLM_INCLUDE_DIR ${web_include})
set(CLI11_INCLUDE_DIR ${web_include})
