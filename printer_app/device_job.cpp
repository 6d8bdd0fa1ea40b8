#include "device_job.h"

#include <cstring>

namespace hbrapp {

namespace {

// Reports only the output's sticky failure flag, so a failure from any earlier write shows up at
// the page end or the job end.
DeviceStatus statusOf(const CommandOutput& out) {
    return out.failed ? DeviceStatus::WriteFailed : DeviceStatus::Ok;
}

// Called once, from the first startDevicePage, after that page's resolution may have replaced the
// configured one, so the graphics setup carries the resolution the raster was rendered at.
void writeJobCommands(DeviceJob* job) {
    const DeviceJobSettings& s = job->settings;
    CommandOutput& out = *job->out;
    writeJobHeader(out, s.user.c_str());
    writeDocumentTitle(out, s.title.c_str());
    writeCopies(out, s.copies, s.collate);
    writePrintSetup(out, s.mediaPosition, s.duplexMode, s.feeding, s.engineSpeed);
    writeGraphicsSetup(out, s.resolution);
}

// The end of the page before this one, written now that it is known not to
// be the last.
void writePendingPageEnd(DeviceJob* job, bool endOfCopy) {
    // The flag is cleared before writing, so a second call writes nothing and no page end is ever
    // written twice.
    if (!job->pageEndPending) return;
    job->pageEndPending = false;
    writePageEnd(*job->out, endOfCopy);
}

// Luminance is inverted into toner: a white sample of 255 gives 0 toner, a black 0 gives 255;
// toner samples are copied unchanged.
void toToner(SampleKind kind, const uint8_t* samples, uint32_t width, uint8_t* toner) {
    if (kind == SampleKind::Toner) {
        std::memcpy(toner, samples, width);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) toner[x] = static_cast<uint8_t>(255 - samples[x]);
}

}  // namespace

void startDeviceJob(DeviceJob* job, CommandOutput* out, const DeviceJobSettings& settings) {
    // Releases the band buffers of any job this struct held before, so reusing a DeviceJob leaves
    // no buffers behind.
    abandonDeviceJob(job);
    job->out = out;
    job->settings = settings;
    job->tone = hbr::buildToneTable(settings.toneContrast, settings.toneBrightness);
    job->headerWritten = false;
    job->pageOpen = false;
    job->pageEndPending = false;
    job->nextLine = 0;
    job->pagesSent = 0;
}

DeviceStatus startDevicePage(DeviceJob* job, const DevicePage& page) {
    // A null output means startDeviceJob was never called; an open page must be ended first.
    if (job->out == nullptr || job->pageOpen) return DeviceStatus::OutOfOrder;
    if (!job->headerWritten) {
        // The header flag is set before the commands are written, so a later page never writes
        // them again.
        if (page.resolution != 0) job->settings.resolution = page.resolution;
        job->headerWritten = true;
        writeJobCommands(job);
    }
    // Example: after a first page at 300 dpi, a page at 600 gets ResolutionChanged and a page at 0
    // is accepted at 300.
    if (page.resolution != 0 && page.resolution != job->settings.resolution) {
        return DeviceStatus::ResolutionChanged;
    }
    // The previous page is known not to be the last, so its end is written with endOfCopy false.
    writePendingPageEnd(job, false);
    if (job->out->failed) return DeviceStatus::WriteFailed;

    const hbr::PageStatus setup =
        hbr::setupPage(page.header, page.mediaName, false, *job->out, &job->geometry, &job->buffers);
    switch (setup) {
        case hbr::PageStatus::Ok:
            break;
        case hbr::PageStatus::Refused:
            return DeviceStatus::Refused;
        case hbr::PageStatus::NoMemory:
            return DeviceStatus::NoMemory;
        // On a write failure, the buffers setupPage obtained are released here, because no page is
        // left open to release them.
        case hbr::PageStatus::WriteFailed:
            hbr::releaseBandBuffers(&job->buffers);
            return DeviceStatus::WriteFailed;
    }
    // The page is kept so that writeDeviceLine can read its cupsWidth and sample kind.
    job->page = page;
    job->pageOpen = true;
    job->nextLine = 0;
    return DeviceStatus::Ok;
}

DeviceStatus writeDeviceLine(DeviceJob* job, uint32_t y, const uint8_t* samples, uint32_t width) {
    if (!job->pageOpen || y != job->nextLine || y >= job->geometry.height || samples == nullptr) {
        return DeviceStatus::OutOfOrder;
    }
    if (job->out->failed) return DeviceStatus::WriteFailed;
    // The band stage reads the whole padded line; only the page's own
    // columns are replaced, so the padding keeps its zeros.
    const uint32_t columns = width < job->page.header.cupsWidth ? width : job->page.header.cupsWidth;
    toToner(job->page.samples, samples, columns, job->buffers.currentLine.get());
    // The line counts as handed on before the band stage runs, so a line whose band failed cannot
    // be sent again.
    ++job->nextLine;
    const hbr::PageStatus band =
        hbr::bandStage(y, job->geometry, job->tone, &job->buffers, *job->out);
    return band == hbr::PageStatus::Ok ? DeviceStatus::Ok : DeviceStatus::WriteFailed;
}

DeviceStatus endDevicePage(DeviceJob* job) {
    if (!job->pageOpen) return DeviceStatus::OutOfOrder;
    // Only the buffers are released here; the page's end command waits in pageEndPending.
    hbr::releaseBandBuffers(&job->buffers);
    job->pageOpen = false;
    job->pageEndPending = true;
    ++job->pagesSent;
    return statusOf(*job->out);
}

DeviceStatus endDeviceJob(DeviceJob* job) {
    if (job->out == nullptr) return DeviceStatus::OutOfOrder;
    // The status of this implicit page end is not used; statusOf below reports any failure it met.
    if (job->pageOpen) endDevicePage(job);
    // No page was ever started, so nothing at all is written, not even the closing commands.
    if (!job->headerWritten) return DeviceStatus::Ok;
    CommandOutput& out = *job->out;
    // Without the filter's copy-boundary options the last page ends the
    // copy, and the copy's closing command follows it.
    writePendingPageEnd(job, true);
    writeCopyEnd(out);
    writeJobEnd(out);
    // The flush runs only when nothing has failed and a flush callback exists; a failed flush
    // marks the output failed.
    if (!out.failed && out.flush != nullptr && !out.flush(out.context)) out.failed = true;
    return statusOf(out);
}

// Leaves the output and headerWritten untouched; the pending page end is dropped so that no later
// call writes it.
void abandonDeviceJob(DeviceJob* job) {
    hbr::releaseBandBuffers(&job->buffers);
    job->pageOpen = false;
    job->pageEndPending = false;
}

}  // namespace hbrapp
