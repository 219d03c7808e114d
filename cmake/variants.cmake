# Build variants: sanitizer builds and the libFuzzer build. Cross builds come from the toolchain
# files in cmake/toolchains/.
#
#   -DAACRDR_SANITIZE=address,undefined   instrument everything (library, decoder, tests); any
#                                         report stops the program (no recovery)
#   -DAACRDR_BUILD_FUZZ=ON                (clang) the fuzz targets in fuzz/, with the library
#                                         built for coverage and under ASan and UBSan

set(AACRDR_SANITIZE "" CACHE STRING "Sanitizers for the whole build, e.g. address,undefined")

# The fuzz and Windows builds adjust targets once they all exist (cmake_language DEFER).
if((AACRDR_BUILD_FUZZ OR WIN32) AND CMAKE_VERSION VERSION_LESS 3.19)
  message(FATAL_ERROR "the fuzz and Windows builds need CMake 3.19 or later")
endif()

if(AACRDR_SANITIZE)
  add_compile_options(-fsanitize=${AACRDR_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${AACRDR_SANITIZE} -fno-sanitize-recover=all)
endif()

if(AACRDR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "AACRDR_BUILD_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  set(AACRDR_FUZZ_SANITIZERS address,undefined)
  add_compile_options(-fsanitize=fuzzer-no-link,${AACRDR_FUZZ_SANITIZERS}
                      -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${AACRDR_FUZZ_SANITIZERS})
  # clang links no sanitizer runtime into a shared library, which the shipped library's
  # --no-undefined refuses; the fuzz build has no use for that library, so it is left out.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
                 set_target_properties aacrdr PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# GoogleTest for cross builds: the distribution's libgtest-dev holds host libraries only, so a
# cross build compiles GoogleTest from the distribution's source package.
if(CMAKE_CROSSCOMPILING AND AACRDR_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(AACRDR_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source for cross builds")
  if(EXISTS ${AACRDR_GTEST_SOURCE}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${AACRDR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    set(GTest_FOUND TRUE)
  endif()
endif()

# Windows test programs find the library's DLL beside them.
if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# Windows: a program that embeds the library's objects (the test programs) builds the library
# itself, so it must see the exports as its own (dllexport), not as imports from the DLL; so
# must the test helpers linked into those programs.
function(aacrdr_mark_embedders dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(sources ${t} SOURCES)
    if(sources MATCHES "TARGET_OBJECTS:aacrdr_objs" OR t STREQUAL "aacrdr_test_support")
      target_compile_definitions(${t} PRIVATE AACRDR_BUILDING)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    aacrdr_mark_embedders(${d})
  endforeach()
endfunction()
if(WIN32)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL aacrdr_mark_embedders
                 ${CMAKE_SOURCE_DIR})
endif()
