/*
 * Tells from the job settings whether the page stream is needed, and names the operator for a
 * blank side.
 */
#include "output_pass.h"

bool sheetsDue(const JobSettings& settings) {
    return settings.pageinsertCode >= 0 || settings.covermodeCode > 0 ||
           settings.transparencyinterleavingCode > 0;
}

const char* blankSide(const OutputPass& pass) {
    return pass.espShowpageDefined ? "ESPshowpage" : "showpage";
}
