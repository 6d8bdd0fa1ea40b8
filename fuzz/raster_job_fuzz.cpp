// Fuzz target: the rastertohbr job on an arbitrary raster stream.
//
// Input: the job's option string up to the first line feed (at most
// kMaxOptionBytes), then the raster stream. The job must never crash, and
// whatever it writes must be a complete device stream that the stream
// decoder reads without fault: a job that fails still ends the device's job.
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/stream_decoder.h"
#include "fuzz_target.h"
#include "raster_driver.h"

namespace {

constexpr size_t kMaxOptionBytes = 256;
// CPU time one job may take before it is cancelled (as the scheduler would),
// so that a stream announcing a page kilometres long ends in time; the
// cancelled job must end the device stream properly all the same.
constexpr long kJobCpuMicroseconds = 300000;

volatile std::sig_atomic_t cancelled = 0;

void onCpuBudgetSpent(int) { cancelled = 1; }

int inputDescriptor() {
  static const int descriptor = memfd_create("raster-fuzz-input", 0);
  return descriptor;
}

std::FILE* statusSink() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void setCpuBudget(long microseconds) {
  itimerval budget{};
  budget.it_value.tv_sec = microseconds / 1000000;
  budget.it_value.tv_usec = microseconds % 1000000;
  setitimer(ITIMER_VIRTUAL, &budget, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool handlerSet = [] {
    struct sigaction action {};
    action.sa_handler = onCpuBudgetSpent;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGVTALRM, &action, nullptr);
    return true;
  }();
  (void)handlerSet;

  const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  size_t optionBytes = lineEnd != nullptr ? static_cast<size_t>(lineEnd - data) : 0;
  if (optionBytes > kMaxOptionBytes) optionBytes = 0;
  const std::string options(reinterpret_cast<const char*>(data), optionBytes);
  const size_t rasterAt = lineEnd != nullptr && optionBytes != 0 ? optionBytes + 1 : 0;

  const int fd = inputDescriptor();
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  size_t written = 0;
  while (written < size - rasterAt) {
    const ssize_t count = pwrite(fd, data + rasterAt + written, size - rasterAt - written,
                                 static_cast<off_t>(written));
    if (count <= 0) std::abort();
    written += static_cast<size_t>(count);
  }
  lseek(fd, 0, SEEK_SET);

  hbr::RasterInput input;
  input.fd = fd;
  cups_raster_t* raster = cupsRasterOpenIO(hbr::readRasterInput, &input, CUPS_RASTER_READ);
  std::vector<uint8_t> output;
  CommandOutput out = memoryCommandOutput(&output);
  hbr::RasterJobIo io;
  io.raster = raster;
  io.input = &input;
  io.out = &out;
  io.status = statusSink();
  io.cancelled = &cancelled;
  cancelled = 0;
  setCpuBudget(kJobCpuMicroseconds);
  hbr::runRasterJob("fuzz", "fuzz job", "1", options.c_str(), io);
  setCpuBudget(0);
  cupsRasterClose(raster);

  if (!output.empty()) {
    const hbrdecode::StreamResult decoded = hbrdecode::decodeStream(output.data(), output.size());
    if (!decoded.ok) {
      std::fprintf(stderr, "device stream broken at byte %zu: %s\n", decoded.errorOffset,
                   decoded.error.c_str());
      std::abort();
    }
  }
  return 0;
}
