# lumivo_subdirs(): adds every direct subfolder of the current folder that has a CMakeLists.txt
# (a folder named "ui" only when the desktop editor is built).
function(lumivo_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child STREQUAL "ui" AND NOT LUMIVO_UI)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumivo_test(NAME SOURCES ... LIBS ... [LABELS ...]): one GoogleTest program, registered with ctest.
function(lumivo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lumivo_options lumivo_test_support ${T_LIBS}
    GTest::gtest GTest::gmock GTest::gtest_main)
  # One variable only: a list here would split the properties (the test presets add the rest).
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# lumivo_bench(NAME SOURCES ... LIBS ...): one Google Benchmark program.
function(lumivo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE lumivo_options ${B_LIBS} benchmark::benchmark
    benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
endfunction()

# lumivo_fuzz(NAME SOURCES ... LIBS ... [CORPUS dir]): a libFuzzer target in the fuzz preset;
# elsewhere a plain program that replays the corpus folder as a regression test.
function(lumivo_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE lumivo_options ${F_LIBS})
  if(LUMIVO_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE lumivo_fuzz_replay)
    if(LUMIVO_TESTS AND F_CORPUS)
      add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
    endif()
  endif()
endfunction()

# lumivo_include_root(TARGET): gives TARGET an include root of its own that holds only its folder,
# under the folder's path from the source root ("playbill/document/..."). A library reaches another
# library's headers only by linking it; tests/meta/check_layers.cmake checks which links are allowed.
function(lumivo_include_root target)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
