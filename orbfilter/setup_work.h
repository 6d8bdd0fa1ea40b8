// What the setup stage has to do for a job: the handlers still armed, the
// feature blocks to remove, and the cover choice of a one-page job.
#ifndef ORBFILTER_SETUP_WORK_H
#define ORBFILTER_SETUP_WORK_H

#include "job_settings.h"


// A "Rot" value of 7 asks for collation and hold as an access code does.
constexpr int kRotationCollateHold = 7;

// One bit per handler of the setup stage. A handler acts once, on the first
// block it recognises, and then clears its bit. The colour bit has no
// handler: while it is set the stage reads on past an early "%%EndSetup".
enum SetupWorkBit : unsigned {
    kWorkCollateHold = 1,
    kWorkManagementNumber = 2,
    kWorkCovers = 4,
    kWorkMediaType = 8,
    kWorkDuplex = 16,
    kWorkInterleaveMedia = 32,
    kWorkInsertMedia = 64,
    kWorkInputSlot = 128,
    kWorkWatermarkText = 256,
    kWorkColour = 512,
};

struct SetupWork {
    unsigned pending = 0;
    // Blocks of extra sheets the job does not use; each is removed once.
    bool removeCoverBlock = false;
    bool removeInsertBlock = false;
    bool removeInterleaveBlock = false;

    bool has(unsigned bit) const { return (pending & bit) != 0; }
    void clear(unsigned bit) { pending &= ~bit; }
    bool done() const {
        return pending == 0 && !removeCoverBlock && !removeInsertBlock && !removeInterleaveBlock;
    }
};

// A one-page job has one page for its covers: when it asks for both covers
// the front cover keeps it; when it asks for two pages on one cover, that
// cover keeps one.
void applyOnePageCoverRule(JobSettings& settings);

// The job asks for a colour or brightness/contrast adjustment: for the colour
// set any value that is not 0 once cut toward zero (the hues exactly not 0),
// for the monochrome set a brightness or contrast that is not 0.
bool colourAdjustmentRequested(const JobSettings& settings);

// The handlers and removals the setup stage starts with for these settings.
SetupWork planSetupWork(const JobSettings& settings);

#endif
