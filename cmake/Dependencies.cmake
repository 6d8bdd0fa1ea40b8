# Libraries of the system that the programs and tests link against.
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
find_library(CUPS_LIBRARY cups REQUIRED)
find_library(CUPSIMAGE_LIBRARY cupsimage REQUIRED)
add_library(Cups::cups UNKNOWN IMPORTED)
set_target_properties(Cups::cups PROPERTIES
  IMPORTED_LOCATION "${CUPS_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${CUPS_INCLUDE_DIR}")
add_library(Cups::cupsimage UNKNOWN IMPORTED)
set_target_properties(Cups::cupsimage PROPERTIES
  IMPORTED_LOCATION "${CUPSIMAGE_LIBRARY}"
  INTERFACE_LINK_LIBRARIES Cups::cups)

pkg_check_modules(OPENSSL_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)

# jbigkit: an independent T.82 implementation, used only by tests, the stream
# decoder and the benchmark, never by the filters.
find_path(JBIG_INCLUDE_DIR jbig.h REQUIRED)
find_library(JBIG_LIBRARY jbig REQUIRED)
add_library(Jbig::jbig UNKNOWN IMPORTED)
set_target_properties(Jbig::jbig PROPERTIES
  IMPORTED_LOCATION "${JBIG_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${JBIG_INCLUDE_DIR}")

# A folder of the CUPS installation as cups-config tells it, or the usual one
# where cups-config is missing or says nothing.
function(velmora_cups_folder option usual result)
  execute_process(COMMAND cups-config ${option}
    OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR folder STREQUAL "")
    set(folder "${usual}")
  endif()
  set(${result} "${folder}" PARENT_SCOPE)
endfunction()

# Where CUPS looks for filters and backends.
velmora_cups_folder(--serverbin /usr/lib/cups CUPS_SERVERBIN)
set(VELMORA_FILTER_DIR "${CUPS_SERVERBIN}/filter" CACHE PATH "Folder CUPS runs filters from")
# Where the scheduler's driver list finds PPD files (folder model). Folders
# such as /usr/share/ppd are listed under names that differ between
# distributions; the model folder gives "velmora/NAME" on all.
velmora_cups_folder(--datadir /usr/share/cups CUPS_DATADIR)
set(VELMORA_MODEL_DIR "${CUPS_DATADIR}/model/velmora" CACHE PATH "Folder CUPS lists PPD files from, for this driver's PPDs")
