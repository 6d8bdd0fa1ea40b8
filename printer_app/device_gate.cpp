#include "device_gate.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace hbrapp {

namespace {

constexpr int kMicrosecondsPerMillisecond = 1000;

using Clock = std::chrono::steady_clock;

// Per printer: the job writing (null when none) and the jobs waiting to.
// Printers are few and live for the server's run, so entries stay.
struct Gate {
    pappl_job_t* writer = nullptr;
    std::set<pappl_job_t*> waiting;
};

std::mutex gLock;
std::condition_variable gChanged;
std::map<pappl_printer_t*, Gate> gGates;

struct OtherJobs {
    pappl_job_t* self;
    const std::set<pappl_job_t*>* waiting;
    bool printing;
};

void notePrintingOutside(pappl_job_t* job, void* context) {
    OtherJobs* other = static_cast<OtherJobs*>(context);
    if (job != other->self && other->waiting->count(job) == 0 &&
        papplJobGetState(job) == IPP_JSTATE_PROCESSING) {
        other->printing = true;
    }
}

// True when another job of the printer is printing outside the gate: the
// last writer between its end here and PAPPL's closing of its device, or a
// job started beside this one that has not come to the gate yet.
bool otherJobPrintingOutside(pappl_printer_t* printer, pappl_job_t* self, const Gate& gate) {
    OtherJobs other{self, &gate.waiting, false};
    papplPrinterIterateActiveJobs(printer, notePrintingOutside, &other, 1, 0);
    return other.printing;
}

void pause() { usleep(kGatePollMilliseconds * kMicrosecondsPerMillisecond); }

void leave(pappl_printer_t* printer) {
    std::lock_guard<std::mutex> lock(gLock);
    gGates[printer].writer = nullptr;
    gChanged.notify_all();
}

pappl_device_t* openOwnDevice(pappl_job_t* job, pappl_printer_t* printer) {
    const char* uri = papplPrinterGetDeviceURI(printer);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kDeviceOpenSeconds);
    while (uri != nullptr && !papplJobIsCanceled(job) && Clock::now() < deadline) {
        // The other job's device may not be closed yet (a USB printer takes
        // one connection at a time): try again until it is.
        if (pappl_device_t* device = papplDeviceOpen(uri, papplJobGetName(job), papplLogDevice,
                                                     papplPrinterGetSystem(printer))) {
            return device;
        }
        pause();
    }
    return nullptr;
}

}  // namespace

JobDevice enterDeviceGate(pappl_job_t* job, pappl_device_t* given) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kGateWaitSeconds);
    bool shared = false;
    {
        std::unique_lock<std::mutex> lock(gLock);
        Gate& gate = gGates[printer];
        gate.waiting.insert(job);
        while (gate.writer != nullptr || otherJobPrintingOutside(printer, job, gate)) {
            shared = true;
            if (papplJobIsCanceled(job) || Clock::now() >= deadline) {
                gate.waiting.erase(job);
                return JobDevice{};
            }
            gChanged.wait_for(lock, std::chrono::milliseconds(kGatePollMilliseconds));
        }
        gate.waiting.erase(job);
        gate.writer = job;
    }
    if (!shared) return JobDevice{given, false};

    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "Started beside another job; printing on a device of its own.");
    JobDevice own{openOwnDevice(job, printer), true};
    if (own.device == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the printer's device.");
        leave(printer);
    }
    return own;
}

void leaveDeviceGate(pappl_job_t* job, JobDevice* device) {
    if (device->own && device->device != nullptr) papplDeviceClose(device->device);
    device->device = nullptr;
    leave(papplJobGetPrinter(job));
}

}  // namespace hbrapp
