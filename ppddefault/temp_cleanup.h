// Removal of the half-written temporary PPD when the program is stopped by a
// signal. The PPD itself is safe anyway (it is only ever replaced by a
// complete file in one rename); this keeps the PPD folder free of leftovers.
#ifndef PPDDEFAULT_TEMP_CLEANUP_H
#define PPDDEFAULT_TEMP_CLEANUP_H

#include <cstddef>
#include <string>

// Room for the path that a signal handler removes (the usual PATH_MAX).
constexpr std::size_t kMaxCleanupPathLength = 4095;

// Sets handlers for the terminating signals (hang-up, interrupt, quit,
// terminate, file size limit, broken pipe) that are not ignored; a handler
// removes the armed file and then ends the program by the same signal.
void installTempCleanupHandlers();

// Names the file that the handlers remove. False when the path is too long to
// hold; the file is then only removed on the ordinary exit paths.
bool armTempCleanup(const std::string& path);

// Stops the handlers from removing anything.
void disarmTempCleanup();

#endif
