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

# Where CUPS looks for filters and backends (cups-config --serverbin).
execute_process(COMMAND cups-config --serverbin
  OUTPUT_VARIABLE CUPS_SERVERBIN OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE cups_config_result)
if(NOT cups_config_result EQUAL 0 OR CUPS_SERVERBIN STREQUAL "")
  set(CUPS_SERVERBIN "/usr/lib/cups")
endif()
set(VELMORA_FILTER_DIR "${CUPS_SERVERBIN}/filter" CACHE PATH "Folder CUPS runs filters from")
# Where the scheduler's driver list finds PPD files (cups-config --datadir,
# folder model). Folders such as /usr/share/ppd are listed under names that
# differ between distributions; the model folder gives "velmora/NAME" on all.
execute_process(COMMAND cups-config --datadir
  OUTPUT_VARIABLE CUPS_DATADIR OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE cups_config_result)
if(NOT cups_config_result EQUAL 0 OR CUPS_DATADIR STREQUAL "")
  set(CUPS_DATADIR "/usr/share/cups")
endif()
set(VELMORA_MODEL_DIR "${CUPS_DATADIR}/model/velmora" CACHE PATH "Folder CUPS lists PPD files from, for this driver's PPDs")
