// The output pass: one record for everything the stages of the pass share,
// and the one shape every stage has. The driver runs the stages in order over
// the spool file; each stage begins with the line that ended the one before it.
#ifndef ORBFILTER_OUTPUT_PASS_H
#define ORBFILTER_OUTPUT_PASS_H

#include "job_settings.h"
#include "line_io.h"

#include <cups/cups.h>

#include <cstddef>
#include <string>

struct OutputPass {
    // Streams: the spooled document and the device.
    cups_file_t* spool = nullptr;
    cups_file_t* output = nullptr;

    // The job: its settings (owned by the driver), filter arguments, option
    // list and the requesting user's configuration file, read once.
    JobSettings* settings = nullptr;
    const char* const* argv = nullptr;
    int optionCount = 0;
    cups_option_t* options = nullptr;
    UserConfig userConfig;

    // The line last read and not yet written.
    Line current;

    // The brightness/contrast block placed into page-device fragments; empty
    // with every setting intake produces.
    std::string gammaBlock;

    // Flags that pass from one stage to the next; set once, never cleared.
    bool creatorSeen = false;         // the header had a "%%Creator: " line
    bool hookInstalled = false;       // a watermark page-end hook was written
    bool espShowpageDefined = false;  // ESPshowpage exists in the job's userdict

    // A page or trailer comment line that the setup stage read but did not
    // write: the tail puts it at the head of the page stream.
    bool pendingPageLineHeld = false;
    Line pendingPageLine;
};

// Every stage of the pass has this shape. kEndLine: the stage's end line is
// in pass.current (written or not as the stage says); kEndOfInput: the spool
// file ended inside the stage; kWriteFailed: the device's stream failed.
using OutputStage = StageOutcome (*)(OutputPass& pass);

// True when covers, page inserts or interleaving ask for the page stream.
bool sheetsDue(const JobSettings& settings);

// The PostScript that prints one blank side: "ESPshowpage" when the job's
// userdict holds it (CUPS's prolog defines it, and the watermark hook too),
// else "showpage".
const char* blankSide(const OutputPass& pass);

#endif
