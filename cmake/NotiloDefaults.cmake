# Compiler settings shared by every target of the project.

if(NOTILO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings are errors on our own code only; third-party headers come in as system headers.
function(notilo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A library of one layer: notilo_library(NAME SOURCES ... LIBS ...)
function(notilo_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_LIBS})
  notilo_warnings(${name})
endfunction()

# A GoogleTest executable registered with CTest test by test. Its environment
# (QT_QPA_PLATFORM, NOTILO_SOURCE_DIR, NOTILO_BINARY_DIR and ENV "K=V" entries)
# is compiled into the test's main, so a test run by hand sees the same.
function(notilo_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  set(env QT_QPA_PLATFORM=offscreen NOTILO_SOURCE_DIR=${CMAKE_SOURCE_DIR} NOTILO_BINARY_DIR=${CMAKE_BINARY_DIR} ${T_ENV})
  list(JOIN env "\\;" env_text)
  target_compile_definitions(${name} PRIVATE "NOTILO_TEST_ENV=\"${env_text}\"")
  notilo_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# A Google Benchmark executable; benchmarks are built, never run by CTest.
function(notilo_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  notilo_warnings(${name})
endfunction()

# One GoogleTest executable per test_*.cpp of the calling folder, each linked
# with the folder's *_fixture.cpp files: notilo_add_gtest_folder(PREFIX LIBS ...)
function(notilo_add_gtest_folder prefix)
  cmake_parse_arguments(F "" "" "LIBS;ENV" ${ARGN})
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    notilo_add_gtest(${prefix}_${stem} SOURCES ${src} ${fixtures} LIBS ${F_LIBS} ENV ${F_ENV})
  endforeach()
endfunction()
