# Shared build rules: warnings, the platform split by file name and the
# module/test helpers every directory uses.

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(VEXO_WINDOWS ON)
else()
  set(VEXO_WINDOWS OFF)
endif()

add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-Wall> $<$<COMPILE_LANGUAGE:CXX,C>:-Wextra> $<$<COMPILE_LANGUAGE:CXX,C>:-Wshadow>
                    $<$<COMPILE_LANGUAGE:CXX,C>:-Wno-missing-field-initializers>)
# The presets turn this on so a new warning fails the build; a local
# experiment can pass -DVEXO_WERROR=OFF.
if(VEXO_WERROR)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-Werror>)
endif()
# The test builds keep the thread checks (base/sequence_checker.h) whatever
# their optimisation: they are where a stray call from a task must fail.
if(VEXO_TESTS)
  add_compile_definitions(VEXO_SEQUENCE_CHECKS=1)
endif()
if(VEXO_WINDOWS)
  enable_language(RC)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# Header-only third-party libraries (nlohmann-json). Natively they come from /usr/include;
# the Windows build sees only a staging folder holding just those headers.
if(VEXO_WINDOWS)
  set(VEXO_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${VEXO_THIRD_PARTY_INCLUDE})
  foreach(header IN ITEMS nlohmann)
    if(EXISTS /usr/include/${header} AND NOT EXISTS ${VEXO_THIRD_PARTY_INCLUDE}/${header})
      file(COPY /usr/include/${header} DESTINATION ${VEXO_THIRD_PARTY_INCLUDE})
    endif()
  endforeach()
endif()

# vexo_module(<name> [DEPS <targets>...] [WIN32_LIBS <libs>...] [NATIVE_LIBS <libs>...])
# Globs the directory's sources: *_win32.cpp and win32/ only in the Windows
# build, *_posix.cpp only in the native one. A subdirectory with its own
# CMakeLists.txt is a module of its own and is left out.
function(vexo_module name)
  cmake_parse_arguments(M "" "" "DEPS;WIN32_LIBS;NATIVE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt)
  list(REMOVE_ITEM lists ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt)
  foreach(file IN LISTS lists)
    get_filename_component(dir ${file} DIRECTORY)
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${dir}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  if(VEXO_WINDOWS)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "(_win32\\.cpp|/win32/.*)$")
  endif()
  # A module with nothing to compile on this side is headers only.
  set(scope PUBLIC)
  if(sources)
    add_library(vexo_${name} STATIC ${sources})
  else()
    add_library(vexo_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(vexo_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  if(VEXO_WINDOWS)
    target_include_directories(vexo_${name} SYSTEM ${scope} ${VEXO_THIRD_PARTY_INCLUDE})
    target_link_libraries(vexo_${name} ${scope} ${M_DEPS} ${M_WIN32_LIBS})
  else()
    target_link_libraries(vexo_${name} ${scope} ${M_DEPS} ${M_NATIVE_LIBS})
  endif()
endfunction()

# vexo_test(<module> [DEPS <targets>...]): one GoogleTest binary per tests/<module>.
function(vexo_test module)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${module}_tests ${sources} ${PROJECT_SOURCE_DIR}/tests/sanitizer_suppressions.cpp)
  target_link_libraries(${module}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${module}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
