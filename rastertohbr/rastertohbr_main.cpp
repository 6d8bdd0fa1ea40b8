// rastertohbr: CUPS filter for the host-based models. Turns CUPS raster
// (8-bit toner amounts, or 1-bit and 8-bit grey, converted exactly) into the
// device's banded host raster command stream on standard output.
//
//   rastertohbr job-id user title copies options [file]
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_stream.h"
#include "raster_driver.h"

namespace {

constexpr char kHelpText[] =
    "usage: rastertohbr job-id user title copies options [file]\n"
    "CUPS filter of the Velmora host-based printers: reads CUPS raster (8-bit,\n"
    "one channel) from file or standard input and writes the device's host\n"
    "raster command stream to standard output. CUPS runs it for queues made with\n"
    "velmora/velmora-hbr.ppd. Options read: Resolution, CaBrightness, CaContrast,\n"
    "Feeding, EngineSpeed, PageSize or media, orientation-requested.\n";

volatile std::sig_atomic_t jobCancelled = 0;

// A cancelled job finishes its current page and closes the device stream
// instead of leaving the device inside a job.
void onTerminate(int) { jobCancelled = 1; }

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  // A reader that goes away must give an error message and status, not a
  // silent death: writes then fail with EPIPE and are reported.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char* argv[]) {
  setbuf(stderr, nullptr);
  // CUPS always passes six or seven arguments, so a lone "--help" is a person
  // asking.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelpText, stdout);
    return std::fflush(stdout) == 0 ? hbr::kExitOk : hbr::kExitFailed;
  }
  if (argc != 6 && argc != 7) {
    std::fputs("ERROR: rastertohbr job-id user title copies options [file]\n", stderr);
    return hbr::kExitFailed;
  }
  installSignalHandlers();

  int fd = 0;
  if (argc == 7) {
    fd = open(argv[6], O_RDONLY);
    if (fd < 0) {
      std::perror("ERROR: Unable to open raster file - ");
      sleep(1);
      return hbr::kExitFailed;
    }
  }

  hbr::RasterInput input;
  input.fd = fd;
  cups_raster_t* raster = cupsRasterOpenIO(hbr::readRasterInput, &input, CUPS_RASTER_READ);
  CommandOutput out = fileCommandOutput(stdout);
  hbr::RasterJobIo io;
  io.raster = raster;
  io.input = &input;
  io.out = &out;
  io.outputFile = stdout;
  io.status = stderr;
  io.cancelled = &jobCancelled;
  // CUPS names the queue's PPD in the environment of every filter.
  io.ppdPath = std::getenv("PPD");
  const int exitStatus = hbr::runRasterJob(argv[2], argv[3], argv[4], argv[5], io);

  cupsRasterClose(raster);
  if (fd != 0) close(fd);
  if (std::fclose(stdout) != 0 && exitStatus == hbr::kExitOk) {
    std::fputs("ERROR: Unable to send print data to the printer.\n", stderr);
    return hbr::kExitFailed;
  }
  return exitStatus;
}
