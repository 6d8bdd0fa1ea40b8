# One program folder follows one convention, so that several people can add
# files to it without editing the build:
#   NAME_main.cpp      -> the executable NAME
#   NAME_test.cpp      -> a GoogleTest executable NAME_test, run by CTest (label "unit")
#   every other *.cpp  -> the folder's core library, linked into both
#
# velmora_program_folder(<core library name>
#                        [SUBDIRS dir...]          extra source folders (e.g. sheets)
#                        [LIBS lib...]             libraries of the core
#                        [TEST_LIBS lib...]        extra libraries of the tests only
# A program that needs more than the core links it with target_link_libraries
# after this call.
function(velmora_program_folder core)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;LIBS;TEST_LIBS" ${ARGN})
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(dir IN LISTS ARG_SUBDIRS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  endforeach()
  file(GLOB all_sources CONFIGURE_DEPENDS ${globs})
  set(core_sources "")
  set(main_sources "")
  set(test_sources "")
  foreach(source IN LISTS all_sources)
    get_filename_component(name "${source}" NAME_WE)
    if(name MATCHES "_main$")
      list(APPEND main_sources "${source}")
    elseif(name MATCHES "_test$")
      list(APPEND test_sources "${source}")
    else()
      list(APPEND core_sources "${source}")
    endif()
  endforeach()

  if(core_sources)
    add_library(${core} STATIC ${core_sources})
    target_include_directories(${core} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${core} PUBLIC ${ARG_LIBS})
  else()
    add_library(${core} INTERFACE)
    target_include_directories(${core} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${core} INTERFACE ${ARG_LIBS})
  endif()

  foreach(source IN LISTS main_sources)
    get_filename_component(name "${source}" NAME_WE)
    string(REGEX REPLACE "_main$" "" program "${name}")
    add_executable(${program} "${source}")
    target_link_libraries(${program} PRIVATE ${core})
  endforeach()

  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE ${core} ${ARG_TEST_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
      VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
