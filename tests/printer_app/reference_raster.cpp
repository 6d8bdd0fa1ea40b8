// Makes the CUPS raster that the rastertohbr filter is given in the
// printer application's tests: the same pages the application printed, as
// 8-bit toner amounts (0 none, 255 full) in CUPS raster version 1.
//
//   reference_raster pwg INPUT.pwg OUTPUT.ras [SETTINGS]
//       every page of a PWG raster file (sgray_8: 255 is white paper, so
//       the samples are inverted; black_8 is taken as it is)
//   reference_raster jpeg INPUT.jpg OUTPUT.ras DPI WIDTH HEIGHT POINTS_W POINTS_H [SETTINGS]
//       a grey JPEG of exactly WIDTH x HEIGHT pixels as one page at DPI
//
// SETTINGS are the page header fields that the filter reads from CUPS:
//   media-position=N  media-type=N  duplex=0|1|2
//   page-size=WxH  (points: the size CUPS gives the filter for the PPD's
//                   paper, where the input's own header holds another)
// and, for a JPEG, copies=N: the page written N times, as the application
// prints every copy of an image itself.
// Exit status 0 on success, 1 on any failure (with a message).
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Largest page side accepted, in pixels (a generous bound for test files).
constexpr unsigned kMaxSide = 20000;
constexpr unsigned kMaxCopies = 9;

struct PageSettings {
    unsigned mediaPosition = 0;
    unsigned mediaType = 0;
    unsigned duplex = 0;
    unsigned copies = 1;
    unsigned pageSize[2] = {0, 0};  // 0: keep the input's
};

bool readSettings(int argc, char** argv, int first, PageSettings* settings) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals == std::string::npos) return false;
        const std::string name = arg.substr(0, equals);
        const unsigned value = static_cast<unsigned>(std::strtoul(arg.c_str() + equals + 1, nullptr, 10));
        if (name == "media-position") {
            settings->mediaPosition = value;
        } else if (name == "media-type") {
            settings->mediaType = value;
        } else if (name == "duplex") {
            settings->duplex = value;
        } else if (name == "page-size") {
            const char* text = arg.c_str() + equals + 1;
            char* end = nullptr;
            settings->pageSize[0] = static_cast<unsigned>(std::strtoul(text, &end, 10));
            if (*end != 'x') return false;
            settings->pageSize[1] = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 10));
        } else if (name == "copies" && value > 0 && value <= kMaxCopies) {
            settings->copies = value;
        } else {
            return false;
        }
    }
    return true;
}

void applySettings(const PageSettings& settings, cups_page_header2_t* header) {
    header->MediaPosition = settings.mediaPosition;
    header->cupsMediaType = settings.mediaType;
    header->Duplex = settings.duplex != 0 ? CUPS_TRUE : CUPS_FALSE;
    header->Tumble = settings.duplex == 2 ? CUPS_TRUE : CUPS_FALSE;
    if (settings.pageSize[0] != 0 && settings.pageSize[1] != 0) {
        header->PageSize[0] = settings.pageSize[0];
        header->PageSize[1] = settings.pageSize[1];
    }
}

void tonerHeader(cups_page_header2_t* header) {
    header->cupsColorSpace = CUPS_CSPACE_K;
    header->cupsColorOrder = CUPS_ORDER_CHUNKED;
    header->cupsBitsPerColor = 8;
    header->cupsBitsPerPixel = 8;
    header->cupsNumColors = 1;
    header->cupsBytesPerLine = header->cupsWidth;
}

int fail(const char* message) {
    std::fprintf(stderr, "reference_raster: %s\n", message);
    return 1;
}

int fromPwg(const char* inPath, const char* outPath, const PageSettings& settings) {
    const int in = open(inPath, O_RDONLY);
    if (in < 0) return fail("cannot open the PWG raster file");
    cups_raster_t* reader = cupsRasterOpen(in, CUPS_RASTER_READ);
    std::FILE* outFile = std::fopen(outPath, "wb");
    cups_raster_t* writer = outFile ? cupsRasterOpen(fileno(outFile), CUPS_RASTER_WRITE) : nullptr;
    int status = 0;
    int pages = 0;
    cups_page_header2_t header;
    while (status == 0 && reader != nullptr && writer != nullptr &&
           cupsRasterReadHeader2(reader, &header)) {
        if (header.cupsBitsPerPixel != 8 || header.cupsWidth == 0 || header.cupsWidth > kMaxSide ||
            header.cupsHeight > kMaxSide) {
            status = fail("only 8-bit grey pages of sensible size are handled");
            break;
        }
        const bool luminance = header.cupsColorSpace != CUPS_CSPACE_K;
        cups_page_header2_t outHeader = header;
        tonerHeader(&outHeader);
        applySettings(settings, &outHeader);
        if (!cupsRasterWriteHeader2(writer, &outHeader)) status = fail("cannot write a header");
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        for (unsigned y = 0; status == 0 && y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(reader, line.data(), header.cupsBytesPerLine) == 0) {
                status = fail("the PWG raster ends inside a page");
                break;
            }
            if (luminance) {
                for (unsigned x = 0; x < header.cupsWidth; ++x) line[x] = 255 - line[x];
            }
            if (cupsRasterWritePixels(writer, line.data(), header.cupsWidth) == 0) {
                status = fail("cannot write pixels");
            }
        }
        ++pages;
    }
    if (reader == nullptr || writer == nullptr) status = fail("cannot open the rasters");
    if (status == 0 && pages == 0) status = fail("the PWG raster has no page");
    if (reader != nullptr) cupsRasterClose(reader);
    if (writer != nullptr) cupsRasterClose(writer);
    if (outFile != nullptr) std::fclose(outFile);
    close(in);
    return status;
}

int fromJpeg(const char* inPath, const char* outPath, unsigned dpi, unsigned width,
             unsigned height, unsigned pointsWide, unsigned pointsHigh,
             const PageSettings& settings) {
    std::FILE* in = std::fopen(inPath, "rb");
    if (in == nullptr) return fail("cannot open the JPEG file");
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, in);
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&decoder);
    int status = 0;
    if (decoder.output_width != width || decoder.output_height != height ||
        decoder.output_components != 1) {
        status = fail("the JPEG is not a grey image of the page's size");
    }
    std::FILE* outFile = status == 0 ? std::fopen(outPath, "wb") : nullptr;
    cups_raster_t* writer = outFile ? cupsRasterOpen(fileno(outFile), CUPS_RASTER_WRITE) : nullptr;
    if (status == 0 && writer == nullptr) status = fail("cannot open the output");
    // The decoded page, as toner amounts.
    std::vector<unsigned char> page;
    if (status == 0) page.resize(static_cast<size_t>(width) * height);
    while (status == 0 && decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = page.data() + static_cast<size_t>(decoder.output_scanline) * width;
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    for (unsigned char& sample : page) sample = static_cast<unsigned char>(255 - sample);
    for (unsigned copy = 0; status == 0 && copy < settings.copies; ++copy) {
        cups_page_header2_t header;
        std::memset(&header, 0, sizeof header);
        header.HWResolution[0] = header.HWResolution[1] = dpi;
        header.PageSize[0] = pointsWide;
        header.PageSize[1] = pointsHigh;
        header.cupsWidth = width;
        header.cupsHeight = height;
        tonerHeader(&header);
        applySettings(settings, &header);
        if (!cupsRasterWriteHeader2(writer, &header)) status = fail("cannot write the header");
        for (unsigned y = 0; status == 0 && y < height; ++y) {
            if (cupsRasterWritePixels(writer, page.data() + static_cast<size_t>(y) * width, width) == 0) {
                status = fail("cannot write");
            }
        }
    }
    if (status == 0) jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    if (writer != nullptr) cupsRasterClose(writer);
    if (outFile != nullptr) std::fclose(outFile);
    std::fclose(in);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    PageSettings settings;
    if (argc >= 4 && std::strcmp(argv[1], "pwg") == 0) {
        if (!readSettings(argc, argv, 4, &settings)) return fail("bad settings");
        return fromPwg(argv[2], argv[3], settings);
    }
    if (argc >= 9 && std::strcmp(argv[1], "jpeg") == 0) {
        if (!readSettings(argc, argv, 9, &settings)) return fail("bad settings");
        const auto number = [](const char* text) {
            return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
        };
        const unsigned width = number(argv[5]);
        const unsigned height = number(argv[6]);
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
            return fail("bad page size");
        }
        return fromJpeg(argv[2], argv[3], number(argv[4]), width, height, number(argv[7]),
                        number(argv[8]), settings);
    }
    std::fputs("usage: reference_raster pwg IN OUT [SETTINGS] | jpeg IN OUT DPI W H PW PH [SETTINGS]\n",
                stderr);
    return 1;
}
