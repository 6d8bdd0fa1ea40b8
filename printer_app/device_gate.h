// One job at a time on a printer's device, against a job-start race of
// PAPPL 1.3.1: PAPPL creates a job's thread while the job still counts as
// pending, so requests that come in that moment (a new document, a cancel)
// can make it start a second job beside the first. Both jobs are then given
// the same device, and the first to end closes it under the other, which
// crashes the server at its next write.
//
// The gate lets one job of a printer write at a time. A job that finds
// another job of its printer writing, or printing outside the gate, was
// given that job's device: it waits until the other job is over and opens a
// device of its own from the printer's URI, which it closes itself at its
// end. A job that PAPPL fails before it reaches the gate (a cancelled one
// it starts late) still closes the device of the job writing: that part of
// the race is beyond a driver's reach.
#pragma once

#include <pappl/pappl.h>

namespace hbrapp {

// Bounds of the waits (seconds) and the polling step (milliseconds).
constexpr int kGateWaitSeconds = 600;
constexpr int kDeviceOpenSeconds = 30;
constexpr int kGatePollMilliseconds = 20;

// The device a job writes to, and whether the job opened it itself.
struct JobDevice {
    pappl_device_t* device = nullptr;
    bool own = false;
};

// Enters the printer's gate for `job`, which PAPPL gave `given`. Returns the
// device to write to; its `device` is null when the job was cancelled while
// it waited or no device could be opened (the job then fails, and must not
// call leaveDeviceGate).
JobDevice enterDeviceGate(pappl_job_t* job, pappl_device_t* given);

// Leaves the gate at the job's end, closing the job's own device.
void leaveDeviceGate(pappl_job_t* job, JobDevice* device);

}  // namespace hbrapp
