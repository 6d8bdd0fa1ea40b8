# Debian's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on: format-string checks, _FORTIFY_SOURCE (checked copies
# of the string and memory calls), the stack protector, read-only relocations
# and immediate binding. CMake passes no CPPFLAGS of its own, so the
# preprocessor flags, _FORTIFY_SOURCE among them, are added to the compile
# options here. The build type keeps choosing optimisation and debug
# information. Sanitizer builds go without: their run-time checks replace
# these.
option(VELMORA_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)

if(VELMORA_HARDENING AND NOT VELMORA_SANITIZE)
  find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS_PROGRAM)
    message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
  else()
    set(velmora_hardening_flags "")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # The source folder as working folder makes its file-prefix map turn
      # source paths into "." in the debug information.
      execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "${DPKG_BUILDFLAGS_PROGRAM}" --get ${kind}
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      set(velmora_hardening_${kind} ${flags})
    endforeach()

    set(velmora_compile_flags ${velmora_hardening_CPPFLAGS} ${velmora_hardening_CXXFLAGS})
    # Optimisation and debug information stay the build type's choice.
    list(FILTER velmora_compile_flags EXCLUDE REGEX "^-(O.*|g.*)$")
    # _FORTIFY_SOURCE needs an optimising build; glibc warns without one.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      list(FILTER velmora_compile_flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
    endif()
    add_compile_options(${velmora_compile_flags})
    add_link_options(${velmora_hardening_LDFLAGS})
    string(JOIN " " velmora_hardening_text ${velmora_compile_flags} ${velmora_hardening_LDFLAGS})
    message(STATUS "Hardening flags: ${velmora_hardening_text}")
  endif()
endif()
