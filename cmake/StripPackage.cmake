# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the files are installed in its
# staging folder: strips every ELF program the way Debian's packaging helpers
# do, debug symbols and the compiler's .comment and .note sections included.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY OR NOT CPACK_VELMORA_STRIP)
  message(FATAL_ERROR "StripPackage.cmake: no staging folder or strip program")
endif()
file(GLOB_RECURSE staged_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(staged IN LISTS staged_files)
  if(IS_SYMLINK "${staged}")
    continue()
  endif()
  file(READ "${staged}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_VELMORA_STRIP}" --remove-section=.comment --remove-section=.note
            --strip-unneeded "${staged}"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip ${staged}: ${error}")
  endif()
endforeach()
