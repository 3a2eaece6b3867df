# Every folder of the application logic is one static module, declared in its
# own CMakeLists.txt with cv_module(). The shared library `app` links them all,
# tests link only the modules they exercise, so a module under construction
# never blocks the build of an unrelated one.
option(CORVANTIS_STRICT "Add the stricter warnings and treat every warning as an error (the test command)" OFF)
set(CV_WARNINGS -Wall -Wextra)
if(CORVANTIS_STRICT)
  list(APPEND CV_WARNINGS -Wshadow -Wunreachable-code -Wnon-virtual-dtor -pedantic -Werror)
endif()

# cv_module(name DEPS ...) builds the folder's sources into a static module of
# the application library; with NOT_APP the module is not linked into `app`
# (the runner's own plugin implementations).
function(cv_module name)
  cmake_parse_arguments(ARG "NOT_APP" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${CV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NOT ARG_NOT_APP)
    set_property(GLOBAL APPEND PROPERTY CV_APP_MODULES ${name})
  endif()
endfunction()

# One test executable per test folder: cv_test(test_name LIBS mod1 mod2 ...)
function(cv_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${CV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} cv_testsupport GTest::gmock GTest::gtest)
  target_compile_definitions(${name} PRIVATE CV_TESTDATA_DIR="${CV_TESTDATA_DIR}"
                             CV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CV_TESTDATA_DIR=${CV_TESTDATA_DIR}")
endfunction()

# Adds every sub-folder below `dir` that holds a CMakeLists.txt.
function(cv_add_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(subdir ${list} DIRECTORY)
    add_subdirectory(${subdir})
  endforeach()
endfunction()
