// ppddefault queue [Option=Value ...]
// Changes the default choices of an installed queue's PPD file.
#include <iostream>

#include "ppd_default_tool.h"
#include "ppd_path.h"
#include "temp_cleanup.h"

int main(int argc, char* argv[]) {
  installTempCleanupHandlers();
  return runPpdDefault(argc, argv, serverRootFromEnvironment(), std::cout);
}
