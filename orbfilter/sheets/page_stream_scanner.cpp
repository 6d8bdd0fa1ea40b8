#include "sheets/page_stream_scanner.h"

#include "line_io.h"

// The pages pass unchanged for now.
bool processPages(const char* firstChunk, std::size_t firstChunkLength, const char* gammaBlock,
                  JobSettings& settings, cups_file_t* input, cups_file_t* output) {
    (void)gammaBlock;
    (void)settings;
    return writeBytes(output, firstChunk, firstChunkLength) && copyRest(input, output);
}
