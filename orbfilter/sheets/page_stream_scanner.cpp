#include "sheets/page_stream_scanner.h"

#include "line_io.h"

// The pages pass unchanged for now.
bool processPages(OutputPass& pass, const char* firstChunk, std::size_t firstChunkLength) {
    return writeBytes(pass.output, firstChunk, firstChunkLength) &&
           copyRest(pass.spool, pass.output);
}
