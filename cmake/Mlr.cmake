# Helpers shared by every folder's CMakeLists.txt.
#
# mlr_add_library(NAME DIR <dir> [DEPS <targets...>])
#   A static library made of every *.cpp directly in <dir> (not recursing; subfolders
#   declare their own). Headers are found from the repository root: #include "core/Foo.h".
function(mlr_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  # Fuzz targets beside the readers are built only in the fuzz build.
  list(FILTER _srcs EXCLUDE REGEX "/fuzz_[^/]*\\.cpp$")
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# mlr_add_test(NAME DIR <dir> [DEPS <targets...>] [GUI] [OFFICE] [FILTER <gtest filter>])
#   One test program made of every *_test.cpp in <dir>, with the shared test main
#   (offscreen Qt, a private settings folder). Tests are listed when ctest runs, not while
#   building, so a build never starts test programs. OFFICE: its tests run LibreOffice
#   (themselves or through the program); they need the run's one LibreOffice
#   (tests/CMakeLists.txt) and share its profile through the cache folder.
function(mlr_add_test name)
  cmake_parse_arguments(ARG "GUI;OFFICE" "DIR;FILTER" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${ARG_DIR}/*_test.cpp" "${ARG_DIR}/*.h")
  # A shared test world is compiled once, in its own library (tests/CMakeLists.txt).
  get_property(_shared GLOBAL PROPERTY MLR_SHARED_TEST_SOURCES)
  if(_shared)
    list(REMOVE_ITEM _srcs ${_shared})
  endif()
  add_executable(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE mlr_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE mlr_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  # FILTER: a gtest filter for the tests ctest lists (helpers another test runs itself stay out).
  set(_filter)
  if(ARG_FILTER)
    set(_filter TEST_FILTER "${ARG_FILTER}")
  endif()
  set(_office)
  if(ARG_OFFICE)
    set(_office FIXTURES_REQUIRED mlr_office ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${MLR_TEST_CACHE}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${_filter}
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${_office})
  # The long tests start first (tests/TestCosts.cmake); included after the folder's tests.
  set(_costs "${PROJECT_SOURCE_DIR}/tests/TestCosts.cmake")
  get_property(_included DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT _costs IN_LIST _included)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_costs}")
  endif()
endfunction()
