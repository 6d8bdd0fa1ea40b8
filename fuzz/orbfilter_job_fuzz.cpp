// Fuzz target: one whole orbfilter job, in-process, through runJob.
//
// Input: five parts separated by the byte 0x1E (a part missing at the end is
// empty): the option string, the job title, the requesting user's name
// (empty: "root", a local account, so that the user's file is read), the
// user's configuration file for the queue, and the document. Options, title
// and user end at their first NUL, as arguments do.
//
// Whatever the parts, the job ends with status 0 or 1 and leaves no
// temporary file behind. A job that succeeds begins with the PJL job header,
// whose job name cannot end its quoted value or its line; and when no sheet
// is asked for anywhere and the document is plainly structured, every
// document byte after its "%%EndSetup" line reaches the output unchanged,
// and last.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter_driver.h"
#include "fuzz_target.h"
#include "job_settings.h"
#include "pjl_wrapper.h"

namespace {

// Inputs beyond this are cut: a job of this size already passes every stage
// several chunks deep, and each run stays fast.
constexpr size_t kMaxInputSize = 256 * 1024;
constexpr char kPartSeparator = '\x1e';
constexpr const char* kQueue = "fuzzq";
constexpr const char* kLocalUser = "root";
// Lines of the document this long or longer may be cut by the line reader;
// the tail check leaves such documents alone.
constexpr size_t kTailCheckMaxLine = 1024;

// The process's own folder (in memory where the system has a memory file
// system): tmp/ is TMPDIR, where the job's temporary files must not stay;
// config/ is the root of the users' configuration files; job/ holds the
// document and the device stream.
struct Folders {
    std::string root;
    std::string tmp;
    std::string config;
    std::string job;
};
Folders folders;

void removeFolders() {
    const std::string files[] = {folders.config + "/" + kLocalUser + "/" + kQueue + ".cfg",
                                 folders.job + "/in.ps", folders.job + "/out.prn"};
    for (const std::string& file : files)
        unlink(file.c_str());
    rmdir((folders.config + "/" + kLocalUser).c_str());
    const std::string subfolders[] = {folders.config, folders.tmp, folders.job, folders.root};
    for (const std::string& folder : subfolders)
        rmdir(folder.c_str());
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "orbfilter job: %s\n", what);
        std::abort();
    }
}

const Folders& jobFolders() {
    if (folders.root.empty()) {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/orbfilter-job-fuzz-XXXXXX"
                                                            : "/tmp/orbfilter-job-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr, "no private folder");
        folders.root = pattern;
        folders.tmp = folders.root + "/tmp";
        folders.config = folders.root + "/config";
        folders.job = folders.root + "/job";
        mkdir(folders.tmp.c_str(), 0700);
        mkdir(folders.config.c_str(), 0700);
        mkdir((folders.config + "/" + kLocalUser).c_str(), 0700);
        mkdir(folders.job.c_str(), 0700);
        std::atexit(removeFolders);
        setenv("TMPDIR", folders.tmp.c_str(), 1);
        // No scheduler: the PPD fetch fails at once instead of waiting for one.
        setenv("CUPS_SERVER", (folders.root + "/no-scheduler").c_str(), 1);
        setUserConfigRoot(folders.config.c_str());
    }
    return folders;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t entriesIn(const std::string& folder) {
    size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    check(dir != nullptr, "a private folder went away");
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    }
    closedir(dir);
    return count;
}

// The five parts; an argument ends at its first NUL.
struct JobParts {
    std::string options;
    std::string title;
    std::string user;
    std::string config;
    std::string document;
};

JobParts splitInput(const std::string& input) {
    std::string* parts[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    JobParts job;
    parts[0] = &job.options;
    parts[1] = &job.title;
    parts[2] = &job.user;
    parts[3] = &job.config;
    parts[4] = &job.document;
    size_t at = 0;
    for (size_t i = 0; i < 4 && at <= input.size(); ++i) {
        size_t end = input.find(kPartSeparator, at);
        if (end == std::string::npos) end = input.size();
        *parts[i] = input.substr(at, end - at);
        at = end + 1;
    }
    if (at < input.size()) job.document = input.substr(at);
    for (std::string* argument : {&job.options, &job.title, &job.user}) {
        argument->resize(std::strlen(argument->c_str()));
    }
    if (job.user.empty()) job.user = kLocalUser;
    return job;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The job name line comes first and holds the name as one quoted value.
void checkHeader(const std::string& output) {
    const std::string opening = std::string("\n") + kPjlUel + "@PJL JOB NAME=\"";
    check(output.compare(0, opening.size(), opening) == 0, "the output lacks the PJL job header");
    const size_t lineEnd = output.find('\n', opening.size());
    check(lineEnd != std::string::npos && lineEnd > opening.size() && output[lineEnd - 1] == '"',
          "the job name line does not end with its closing quote");
    for (size_t i = opening.size(); i + 1 < lineEnd; ++i) {
        check(output[i] != '"' && !isControlCharacter(output[i]),
              "the job name holds a quote or a control character");
    }
    const std::string comment = std::string("@PJL COMMENT ") + kVersionText + "\n";
    check(output.compare(lineEnd + 1, comment.size(), comment) == 0,
          "the comment line does not follow the job name");
}

size_t countOf(const std::string& text, const char* part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The comments that end the stages before the page stream, in their order.
constexpr const char* kStageEnds[] = {"%%EndComments", "%%BeginProlog", "%%EndProlog",
                                      "%%BeginSetup", "%%EndSetup"};

// True when the document is plainly structured: each stage's end comment
// once, at a line start, in order; no other section comment than feature
// blocks (an embedded document could hide a stage's end); no line the line
// reader may cut.
bool plainlyStructured(const std::string& document) {
    size_t previous = 0;
    for (const char* end : kStageEnds) {
        const size_t at = document.find(end);
        if (at == std::string::npos || countOf(document, end) != 1 || at < previous) return false;
        if (at > 0 && document[at - 1] != '\n') return false;
        previous = at;
    }
    if (countOf(document, "%%Begin") != 2 + countOf(document, "%%BeginFeature")) return false;
    if (countOf(document, "%%End") != 3 + countOf(document, "%%EndFeature")) return false;
    size_t lineStart = 0;
    for (size_t at = 0; at <= document.size(); ++at) {
        if (at == document.size() || document[at] == '\n') {
            if (at - lineStart >= kTailCheckMaxLine) return false;
            lineStart = at + 1;
        }
    }
    return true;
}

// With no sheet asked for (no "Zm" option in the options, the user's file or
// the document's feature blocks) the page stream is a plain copy; without a
// colour adjustment (no "Ca" option) the setup stage does not read on past
// the "%%EndSetup" line. Then, in a plainly structured document, every byte
// after that line reaches the output unchanged, and last.
void checkTail(const JobParts& job, const std::string& output) {
    for (const std::string* part : {&job.options, &job.config, &job.document}) {
        if (contains(*part, "Zm") || contains(*part, "Ca")) return;
    }
    const std::string& document = job.document;
    if (!plainlyStructured(document)) return;
    const size_t lineEnd = document.find('\n', document.find("%%EndSetup"));
    if (lineEnd == std::string::npos) return;
    const std::string tail = document.substr(lineEnd + 1);
    check(output.size() >= tail.size() &&
              output.compare(output.size() - tail.size(), tail.size(), tail) == 0,
          "the bytes after the setup section did not reach the output's end unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Folders& where = jobFolders();
    const std::string input(reinterpret_cast<const char*>(data), std::min(size, kMaxInputSize));
    const JobParts job = splitInput(input);

    const std::string configPath = where.config + "/" + kLocalUser + "/" + kQueue + ".cfg";
    const std::string inPath = where.job + "/in.ps";
    const std::string outPath = where.job + "/out.prn";
    writeFile(configPath, job.config);
    writeFile(inPath, job.document);

    cups_file_t* in = cupsFileOpen(inPath.c_str(), "r");
    cups_file_t* out = cupsFileOpen(outPath.c_str(), "w");
    check(in != nullptr && out != nullptr, "cannot open the job's files");
    const char* argv[] = {
        kQueue, "7", job.user.c_str(), job.title.c_str(), "1", job.options.c_str(), nullptr};
    const int status = runJob(argv, in, out);
    cupsFileClose(in);

    check(status == 0 || status == 1, "the job's status is neither 0 nor 1");
    check(entriesIn(where.tmp) == 0, "a temporary file stayed behind");
    if (status == 0) {
        const std::string output = readFile(outPath);
        checkHeader(output);
        checkTail(job, output);
    }
    return 0;
}
