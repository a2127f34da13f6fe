# skydive_include_root(OUT NAME): the include root of one source tree, a directory in the
# build tree that holds nothing but a link to <source>/NAME (and, for an SDK library, one to
# its umbrella header nuvix/NAME.hpp). A target that gets this root
# finds "NAME/..." and nothing else of the source tree, so a header of a layer it does not
# link is not found at all. The allowed includes are listed in scripts/check-includes.sh.
function(skydive_include_root out name)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  skydive_link(${root}/${name} ${PROJECT_SOURCE_DIR}/${name})
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# skydive_link(LINK TARGET): LINK becomes a symbolic link to TARGET, unless it is one already.
function(skydive_link link target)
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL "${target}")  # new, or the sources moved
    file(REMOVE ${link})
    get_filename_component(dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# skydive_library(NAME DEPS...): one static library per subsystem, built from
# every .cpp under the calling directory except those listed in EXCLUDE. It
# exports its own include root (in the build tree) or the installed include/.
function(skydive_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    # A subsystem without code yet still takes part in the dependency graph.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  skydive_include_root(root ${name})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:skydive_warnings>)
endfunction()

# skydive_public_headers(OUT NAME): the public headers of library NAME, as paths from the
# source root ("gm/nvx_gm.hpp"): the includes of its umbrella header nuvix/NAME.hpp, the one
# list of them (scripts/check-includes.sh reads the same file).
function(skydive_public_headers out name)
  set(umbrella ${PROJECT_SOURCE_DIR}/nuvix/${name}.hpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${umbrella})
  set(include "^#[ \t]*include[ \t]*\"")
  file(STRINGS ${umbrella} lines REGEX "${include}")
  set(headers "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${include}([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND headers ${header})
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# skydive_sdk_library(NAME): one of the libraries other games build against, known as
# Nuvix::NAME both from the installed package and from add_subdirectory. Its umbrella
# header <nuvix/NAME.hpp> is found from its include root as it is from the installed
# include/, which holds the umbrella and the public headers, nothing else.
function(skydive_sdk_library name)
  add_library(Nuvix::${name} ALIAS ${name})
  # Installed next to other libraries, a bare libplatform.a would say nothing.
  set_target_properties(${name} PROPERTIES OUTPUT_NAME nuvix_${name} EXPORT_NAME ${name})
  skydive_link(${PROJECT_BINARY_DIR}/include-roots/${name}/nuvix/${name}.hpp
               ${PROJECT_SOURCE_DIR}/nuvix/${name}.hpp)
  if(SKYDIVE_INSTALL)
    install(TARGETS ${name} EXPORT NuvixSdkTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/nuvix/${name}.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nuvix)
    skydive_public_headers(headers ${name})
    foreach(header IN LISTS headers)
      get_filename_component(dir ${header} DIRECTORY)
      install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${dir})
    endforeach()
  endif()
endfunction()

# Where the build has debug information, test programs keep line tables only (-g1):
# backtraces and sanitizer reports still name file and line, and the suites, most of what
# the test command compiles, build about a third faster. The libraries keep full -g.
function(skydive_test_debug_info target)
  if(NOT MSVC AND CMAKE_BUILD_TYPE MATCHES "Deb")
    target_compile_options(${target} PRIVATE -g1)
  endif()
endfunction()

# skydive_test_suite(NAME DIR [COST N] [LOCK RESOURCE] DEPS...): one GoogleTest program per
# source tree under tests/, each test case registered with CTest. CTest starts tests of a
# higher COST first: a suite whose tests mostly wait on timers is given one, so that they wait
# beside the others instead of last. Tests of one LOCK run one at a time.
function(skydive_test_suite name dir)
  cmake_parse_arguments(ARG "" "COST;LOCK" "DEPS" ${ARGN})
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main skydive_warnings)
  skydive_test_debug_info(${name})
  skydive_include_root(tests_root tests)
  target_include_directories(${name} PRIVATE ${tests_root})
  target_compile_definitions(${name} PRIVATE
    SKYDIVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SKYDIVE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 COST ${ARG_COST} ${lock})
endfunction()
