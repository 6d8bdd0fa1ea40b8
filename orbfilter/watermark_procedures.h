// The watermark's PostScript: the parameter dictionary written in front of
// the document's prolog, the procedures that draw the mark, and the global
// page-end hook that calls them on every page.
#ifndef ORBFILTER_WATERMARK_PROCEDURES_H
#define ORBFILTER_WATERMARK_PROCEDURES_H

#include <string>

// The nine parameter definitions, one per line. The text goes into the
// WMTEXT string literal escaped, so it is drawn exactly as written. The size
// starts at 0 (no mark): the document's setup section sets it from the
// queue's watermark style.
std::string watermarkDictionaryText(const char* customText);

// The drawing procedures DrawOverlay (painted in WMCOLOR) and DrawWatermark
// (screened with the WMINTENSITY pattern). Both take no operands; whatever
// goes wrong inside them, the page's graphics state and the operand and
// dictionary stacks are left as they were.
extern const char kWatermarkProcedures[];

// The global page-end hook: the page device's EndPage draws the mark at
// every page output, however the document reaches it; ESPshowpage in userdict
// prints a page with the device's own page output (sysshowpage, systemdict's
// showpage), which a document may have emptied in userdict.
extern const char kGlobalShowpageHook[];

#endif
