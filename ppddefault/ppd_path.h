// Where a queue's PPD file lives, and which queue names may be used to get there.
#ifndef PPDDEFAULT_PPD_PATH_H
#define PPDDEFAULT_PPD_PATH_H

#include <cstddef>
#include <string>

// The scheduler's configuration folder when CUPS_SERVERROOT is not set.
constexpr const char* kDefaultServerRoot = "/etc/cups";

// Longest queue name the scheduler accepts, in bytes.
constexpr std::size_t kMaxQueueNameLength = 127;

// CUPS_SERVERROOT when it is set and not empty, else kDefaultServerRoot. The
// scheduler keeps the queues' PPD files in the "ppd" folder below it.
std::string serverRootFromEnvironment();

// True for a name the scheduler accepts for a queue: 1 to 127 bytes, none of
// them a control character, space, DEL, "/", "\", "?", "'", "\"" or "#". Such
// a name cannot climb out of the PPD folder.
bool isValidQueueName(const std::string& queue);

// serverRoot + "/ppd/" + queue + ".ppd". The queue name must have passed
// isValidQueueName.
std::string makePpdPath(const std::string& serverRoot, const std::string& queue);

#endif
