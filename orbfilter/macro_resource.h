// The device's macro resource "Macro_Basic": the dictionary ZPDLBASE of short
// operator names, the error-safe feature bracket BF/EF and the transfer
// function pair SETTRANSFER/SHOWPAGE that the brightness/contrast block and
// the "/ep" page end use. Written in front of the prolog of monochrome jobs.
#ifndef ORBFILTER_MACRO_RESOURCE_H
#define ORBFILTER_MACRO_RESOURCE_H

// The resource, from "%%BeginResource: Macro_Basic" to "%%EndResource" and
// its line feed. It defines ZPDLBASE in the current dictionary and leaves the
// dictionary stack as it found it.
extern const char kMacroResource[];

#endif
