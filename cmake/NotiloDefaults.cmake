# Compiler settings shared by every target of the project.

if(NOTILO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Line tables are all a sanitizer's stack trace needs; full debug information
  # in every test program made the test build tree several times larger.
  add_compile_options(-g1)
endif()

# Warnings are errors on our own code only; third-party headers come in as system headers.
function(notilo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# The test build makes the layers shared libraries: linked whole into each of
# a hundred test programs they made the build tree tens of gigabytes.
option(NOTILO_SHARED_LIBS "Build the project's libraries as shared libraries (the test build)" OFF)

# A library of one layer: notilo_library(NAME SOURCES ... LIBS ...)
function(notilo_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(NOTILO_SHARED_LIBS)
    add_library(${name} SHARED ${L_SOURCES})
  else()
    add_library(${name} STATIC ${L_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_LIBS})
  notilo_warnings(${name})
endfunction()

# The shared main of every test executable, built once. The tests' environment
# (QT_QPA_PLATFORM, NOTILO_SOURCE_DIR, NOTILO_BINARY_DIR) is compiled into it,
# so a test run by hand sees the same as under CTest.
function(notilo_test_main)
  if(TARGET notilo_test_main)
    return()
  endif()
  add_library(notilo_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  set(env QT_QPA_PLATFORM=offscreen NOTILO_SOURCE_DIR=${PROJECT_SOURCE_DIR} NOTILO_BINARY_DIR=${PROJECT_BINARY_DIR})
  list(JOIN env "\\;" env_text)
  target_compile_definitions(notilo_test_main PRIVATE "NOTILO_TEST_ENV=\"${env_text}\"")
  target_include_directories(notilo_test_main PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(notilo_test_main PUBLIC GTest::gtest)
  notilo_warnings(notilo_test_main)
endfunction()

# A GoogleTest executable registered with CTest test by test.
function(notilo_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  notilo_test_main()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock notilo_test_main)
  notilo_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# A Google Benchmark executable; benchmarks are built, never run by CTest.
function(notilo_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  notilo_warnings(${name})
endfunction()

# One GoogleTest executable per test_*.cpp of the calling folder. The folder's
# *_fixture.cpp files are compiled once into a library, from which each
# executable takes the fixtures it uses; a fixture that registers something
# with GoogleTest (the application object's environment) is linked into every
# executable whole, so that its registration runs: notilo_add_gtest_folder(PREFIX LIBS ...)
function(notilo_add_gtest_folder prefix)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  set(libs ${F_LIBS})
  set(registering "")
  foreach(fixture ${fixtures})
    file(STRINGS ${fixture} registration REGEX "AddGlobalTestEnvironment")
    if(registration)
      list(APPEND registering ${fixture})
    endif()
  endforeach()
  if(registering)
    list(REMOVE_ITEM fixtures ${registering})
    add_library(${prefix}_registering_fixtures OBJECT ${registering})
    target_include_directories(${prefix}_registering_fixtures PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${prefix}_registering_fixtures PUBLIC ${F_LIBS} GTest::gmock GTest::gtest)
    notilo_warnings(${prefix}_registering_fixtures)
  endif()
  if(fixtures)
    add_library(${prefix}_fixtures STATIC ${fixtures})
    target_include_directories(${prefix}_fixtures PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${prefix}_fixtures PUBLIC ${F_LIBS} GTest::gmock GTest::gtest)
    notilo_warnings(${prefix}_fixtures)
    list(PREPEND libs ${prefix}_fixtures)
  endif()
  if(registering)
    list(PREPEND libs ${prefix}_registering_fixtures)
  endif()
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    notilo_add_gtest(${prefix}_${stem} SOURCES ${src} LIBS ${libs})
  endforeach()
endfunction()
