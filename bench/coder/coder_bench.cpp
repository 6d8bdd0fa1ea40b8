// encodeBand beside jbigkit's encoder (three-line template, no prediction, one
// stripe) on the bands of a 4960-pixel-wide page at 600 dpi: white, text and
// dense halftone. Rows are padded to 5120 pixels (160 words) as the filter
// sends them, and both coders get the same padded band.
#include "arith_coder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <jbig.h>
}

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kContentWidth = 4960;
constexpr unsigned kWords = 160;
constexpr unsigned kWidth = kWords * 32;
constexpr unsigned kRowBytes = kWidth / 8;
constexpr unsigned kRows = 256;

using Bytes = std::vector<std::uint8_t>;

// Sets one pixel, most significant bit first: x = 9 on row y sets mask 0x40 in byte y * 640 + 1.
// There is no bounds check, so callers must keep x below kWidth and y below kRows.
void setPixel(Bytes& band, unsigned x, unsigned y) {
    band[y * kRowBytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
}

// An all-white band of 640 bytes by 256 rows, 163,840 bytes, which the other generators then ink.
Bytes whiteBand() {
    return Bytes(kRowBytes * kRows, 0);
}

// Lines of glyph-sized marks: stems, bars and bowls 5 pixels thick in cells
// of 10-point type at 600 dpi, with page margins left white.
Bytes textBand() {
    Bytes band = whiteBand();
    // The fixed seed makes the band the same on every run, so encodeBand, jbigkit and coded_bytes
    // all see identical data.
    std::mt19937 rng(1);
    constexpr unsigned kMargin = 300;
    constexpr unsigned kLinePitch = 100;
    constexpr unsigned kXHeight = 48;
    constexpr unsigned kStroke = 5;
    // Baselines fall at 70, 170 and 270. The third line sits mostly below the band: rows from 256
    // on are skipped at the check below, and only the tops of its glyphs (from row 200 or 222) are
    // drawn.
    for (unsigned baseline = 70; baseline < kRows + kLinePitch; baseline += kLinePitch) {
        unsigned x = kMargin;
        // The 40-pixel slack keeps a cell of at most 43 pixels inside the right margin: x can be
        // at most 4619, so x + cell is at most 4662, and the padding past kContentWidth stays
        // white.
        while (x + 40 < kContentWidth - kMargin) {
            const unsigned cell = 28 + static_cast<unsigned>(rng() % 16);
            // About one cell in seven is a 25-pixel word space with no marks.
            if (rng() % 7 == 0) {  // word space
                x += 25;
                continue;
            }
            const bool tall = rng() % 3 == 0;
            // Tall glyphs rise 70 rows and short ones 48. The smallest baseline is 70, so the
            // unsigned subtraction cannot wrap.
            const unsigned top = baseline - (tall ? kXHeight + 22 : kXHeight);
            const unsigned marks = 2 + static_cast<unsigned>(rng() % 3);
            for (unsigned m = 0; m < marks; ++m) {
                const unsigned kind = static_cast<unsigned>(rng() % 3);
                for (unsigned y = top; y < baseline; ++y) {
                    if (y >= kRows) {
                        continue;
                    }
                    for (unsigned dx = 0; dx < cell; ++dx) {
                        bool ink = false;
                        if (kind == 0) {  // stem
                            // A stem starts at (m * 7) % cell. With cell 30 and m = 2 it covers dx
                            // 14 to 18. A stem that would pass the cell's edge is cut there, since
                            // dx stops at cell.
                            ink = dx >= (m * 7) % cell && dx < (m * 7) % cell + kStroke;
                        } else if (kind == 1) {  // bar
                            // The bar row moves with the mark index. With a 48-row glyph and m =
                            // 1, it starts 17 rows below top.
                            const unsigned at = top + (m * 17) % (baseline - top);
                            ink = y >= at && y < at + kStroke;
                        } else {  // bowl
                            const double cx = cell / 2.0, cy = (top + baseline) / 2.0;
                            // r is the distance from the cell centre scaled so the ellipse that
                            // fills the cell has r = 1. Pixels with r between 0.8 and 1.0 form the
                            // ring.
                            const double r = std::hypot((dx - cx) / (cell / 2.0), (y - cy) / ((baseline - top) / 2.0));
                            ink = r > 0.8 && r < 1.0;
                        }
                        if (ink) {
                            setPixel(band, x + dx, y);
                        }
                    }
                }
            }
            // Glyphs are separated by a 6-pixel gap.
            x += cell + 6;
        }
    }
    return band;
}

// A photograph-like grey field over the whole width, halftoned with a 16 x 16
// ordered dither matrix.
Bytes halftoneBand() {
    Bytes band = whiteBand();
    unsigned matrix[16][16];
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x) {
            unsigned value = 0;
            // The bits of y and x ^ y are interleaved into an 8-bit threshold from 0 to 255. For
            // example, x = 1, y = 0 gives 1, and x = 0, y = 1 gives 3.
            unsigned xc = x ^ y, yc = y;
            for (unsigned bit = 0; bit < 4; ++bit) {  // Bayer index by bit interleaving
                value = (value << 2) | (((yc >> (3 - bit)) & 1u) << 1) | ((xc >> (3 - bit)) & 1u);
            }
            matrix[y][x] = value;
        }
    }
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kContentWidth; ++x) {
            // grey ranges from 28 to 228, so every 16 x 16 cell holds some black and some white
            // and no region codes as flat. A grey of 28 sets the 28 cells whose thresholds are 0
            // to 27.
            const double grey = 128 + 100 * std::sin(x / 150.0) * std::cos(y / 70.0);
            if (grey > matrix[y % 16][x % 16] + 0.5) {
                setPixel(band, x, y);
            }
        }
    }
    return band;
}

const Bytes& bandOf(int kind) {
    // Function-local statics are built on the first call, which comes from checkSameCoding, so
    // generating the bands is never inside a timed loop.
    static const Bytes white = whiteBand();
    static const Bytes text = textBand();
    static const Bytes halftone = halftoneBand();
    // Any kind other than 0 or 1 gives the halftone band.
    return kind == 0 ? white : kind == 1 ? text : halftone;
}

// Indexed by the benchmark argument, which is 0, 1 or 2.
const char* const kKindNames[] = {"white", "text", "halftone"};

// output must hold the whole coding, and callers size it to the raw band. Any status other than
// kEncodeCoded yields an empty result, which then compares as different coded data.
Bytes ourCoding(const Bytes& band, Bytes& output) {
    BandRequest request{kWords, kRows, band.data(), output.data()};
    std::uint32_t length = 0;
    if (encodeBand(&request, &length) != kEncodeCoded) {
        return {};
    }
    return Bytes(output.begin(), output.begin() + length);
}

// jbigkit's output callback: it appends each chunk to the Bytes passed as the last argument of
// jbg_enc_init.
void collect(unsigned char* data, std::size_t length, void* file) {
    auto* bytes = static_cast<Bytes*>(file);
    bytes->insert(bytes->end(), data, data + length);
}

// jbigkit's coding of a band into `out`, whose storage is reused from call to
// call as encodeBand's output buffer is.
void jbigkitCoding(const Bytes& band, Bytes& out) {
    // clear keeps the capacity, so the reserve made by the caller avoids reallocation on later
    // calls.
    out.clear();
    unsigned char* planes[1] = {const_cast<unsigned char*>(band.data())};
    jbg_enc_state state;
    // The padded width kWidth, not kContentWidth, so jbigkit codes exactly the rows encodeBand
    // gets.
    jbg_enc_init(&state, kWidth, kRows, 1, planes, collect, &out);
    jbg_enc_layers(&state, 0);
    // Options 0 leave out the two-line template and typical prediction, l0 = kRows puts the whole
    // band in one stripe, and mx = 0 keeps the adaptive pixel fixed, matching the coding
    // encodeBand makes.
    jbg_enc_options(&state, 0, 0, kRows, 0, 0);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
}

// Each iteration codes 5120 * 256 = 1.31072 megapixels. kIsIterationInvariantRate multiplies this
// by the iterations and divides by the elapsed time.
void setCounters(benchmark::State& state, std::size_t codedBytes) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kRows / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["coded_bytes"] = static_cast<double>(codedBytes);
}

void BM_EncodeBand(benchmark::State& state) {
    const Bytes& band = bandOf(static_cast<int>(state.range(0)));
    Bytes output(band.size());
    std::size_t coded = 0;
    // DoNotOptimize on the status keeps the call, and ClobberMemory makes the writes to output
    // count as observable, so neither is optimised away.
    for (auto _ : state) {
        BandRequest request{kWords, kRows, band.data(), output.data()};
        std::uint32_t length = 0;
        benchmark::DoNotOptimize(encodeBand(&request, &length));
        coded = length;
        benchmark::ClobberMemory();
    }
    setCounters(state, coded);
    state.SetLabel(kKindNames[state.range(0)]);
}

void BM_Jbigkit(benchmark::State& state) {
    const Bytes& band = bandOf(static_cast<int>(state.range(0)));
    Bytes out;
    out.reserve(band.size());
    for (auto _ : state) {
        jbigkitCoding(band, out);
        benchmark::DoNotOptimize(out.data());
    }
    // This is the last iteration's coding, including jbigkit's 20-byte header.
    const std::size_t coded = out.size();
    setCounters(state, coded);
    state.SetLabel(kKindNames[state.range(0)]);
}

// Both coders in turn on the same band, each timed on its own, so that a
// change in the machine's load affects both alike; the ratio is jbigkit's
// time over encodeBand's.
void BM_SideBySide(benchmark::State& state) {
    const Bytes& band = bandOf(static_cast<int>(state.range(0)));
    Bytes output(band.size());
    Bytes theirs;
    theirs.reserve(band.size());
    // The two coders' times are summed separately across iterations, so each rate and the ratio
    // below use only that coder's own time.
    double oursSeconds = 0;
    double theirsSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BandRequest request{kWords, kRows, band.data(), output.data()};
        std::uint32_t length = 0;
        benchmark::DoNotOptimize(encodeBand(&request, &length));
        benchmark::ClobberMemory();
        const auto middle = std::chrono::steady_clock::now();
        jbigkitCoding(band, theirs);
        benchmark::DoNotOptimize(theirs.data());
        const auto end = std::chrono::steady_clock::now();
        const double ours = std::chrono::duration<double>(middle - start).count();
        const double jbig = std::chrono::duration<double>(end - middle).count();
        oursSeconds += ours;
        theirsSeconds += jbig;
        // With UseManualTime, this sum of both coders' times is the reported iteration time, so
        // the loop's own overhead is left out.
        state.SetIterationTime(ours + jbig);
    }
    // Megapixels coded by each coder over all iterations; for example, 1000 iterations give
    // 1310.72.
    const double megapixels = static_cast<double>(kWidth) * kRows / 1e6 * static_cast<double>(state.iterations());
    state.counters["encodeBand_MP/s"] = megapixels / oursSeconds;
    state.counters["jbigkit_MP/s"] = megapixels / theirsSeconds;
    // A ratio above 1 means encodeBand took less time than jbigkit.
    state.counters["ratio"] = theirsSeconds / oursSeconds;
    state.SetLabel(kKindNames[state.range(0)]);
}

// Repeated, and summarised by median, since the machine may be busy with
// other work.
constexpr int kRepetitions = 5;
// Arguments 0, 1 and 2 select the white, text and halftone bands.
BENCHMARK(BM_EncodeBand)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_Jbigkit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SideBySide)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);

// The console report, then a summary of the side-by-side runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Only successful side-by-side runs feed the summary; every run still reaches the
            // console below.
            if (run.error_occurred || run.run_name.function_name != "BM_SideBySide") {
                continue;
            }
            // The median of the repetitions, or the single run without them.
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                // A counter that is absent reads as 0.0.
                const auto counter = [&run](const char* name) {
                    const auto found = run.counters.find(name);
                    return found == run.counters.end() ? 0.0 : found->second.value;
                };
                // Keyed by the argument text "0" to "2", which printSummary looks up with
                // std::to_string. A later run with the same argument replaces the entry.
                summary_[run.run_name.args] = {counter("encodeBand_MP/s"), counter("jbigkit_MP/s"), counter("ratio")};
            }
        }
        // Passing the runs on after capturing them leaves the console report unchanged.
        ConsoleReporter::ReportRuns(runs);
    }

    // Kinds with no captured median, for example when filtered out or failed, are skipped.
    void printSummary() const {
        std::printf("\nencodeBand beside jbigkit, %u x %u bands coded in turn (medians):\n", kWidth, kRows);
        for (int kind = 0; kind < 3; ++kind) {
            const auto found = summary_.find(std::to_string(kind));
            if (found == summary_.end()) {
                continue;
            }
            const Summary& s = found->second;
            std::printf("  %-9s encodeBand %8.1f MP/s   jbigkit %7.1f MP/s   ratio %6.2fx\n", kKindNames[kind],
                        s.ours, s.theirs, s.ratio);
        }
    }

private:
    struct Summary {
        double ours;
        double theirs;
        double ratio;
    };
    std::map<std::string, Summary> summary_;
};

// Both coders must produce the same coded data (jbigkit adds its 20-byte
// header and may leave out zero bytes at the end of the data).
void checkSameCoding() {
    // This runs before any benchmark and only prints, so a mismatch does not stop the timings.
    for (int kind = 0; kind < 3; ++kind) {
        Bytes output(bandOf(kind).size());
        const Bytes ours = ourCoding(bandOf(kind), output);
        Bytes theirs;
        jbigkitCoding(bandOf(kind), theirs);
        // Skips jbigkit's 20-byte header; the min keeps an output shorter than that from reading
        // past its end.
        Bytes theirData(theirs.begin() + std::min<std::size_t>(20, theirs.size()), theirs.end());
        Bytes ourData = ours;
        const auto stripEnd = [](Bytes& data) {
            if (data.size() >= 2) {
                // Both codings lose their last two bytes and then any trailing zeros. For example,
                // ...AB 00 00 FF 02 becomes ...AB, so zero bytes that jbigkit leaves out do not
                // count as a difference.
                data.resize(data.size() - 2);  // marker
            }
            while (!data.empty() && data.back() == 0) {
                data.pop_back();
            }
        };
        stripEnd(ourData);
        stripEnd(theirData);
        std::printf("%-9s band: encodeBand %zu bytes, jbigkit %zu bytes (with header): %s\n", kKindNames[kind],
                    ours.size(), theirs.size(), ourData == theirData ? "same coded data" : "CODED DATA DIFFERS");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Flags the benchmark library did not consume end the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Runs the check and builds the bands before timing starts, and prints before the console
    // report.
    checkSameCoding();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Called after all runs, once the reporter has collected every median.
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
