// Renders a PostScript job with Ghostscript and describes every printed
// side: its text (txtwrite) and the medium it was printed on (the page size
// the device had when the side was output).
#ifndef TESTS_SHEETS_SIDE_RENDERING_H
#define TESTS_SHEETS_SIDE_RENDERING_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

struct RenderedSide {
    std::string text;  // what txtwrite found on the side, blanks trimmed
    int width = 0;     // page size in points when the side was output
    int height = 0;
    bool blank() const { return text.empty(); }
};

struct Rendering {
    bool ok = false;  // Ghostscript ran the job to its end without a PostScript error
    std::string log;  // Ghostscript's messages
    std::vector<RenderedSide> sides;
};

inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Every side the device outputs reports its page size on standard output
// through the page device's end-of-page procedure.
inline Rendering renderSides(const std::string& psPath, const std::string& work) {
    Rendering rendering;
    const std::string log = work + "/gs.log";
    const std::string command =
        "rm -f '" + work +
        "'/side-*.txt; gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite "
        "-sOutputFile='" +
        work +
        "/side-%d.txt' -c '<</EndPage {exch pop 2 ne dup {(SIDE ) print "
        "currentpagedevice /PageSize get {cvi =only ( ) print} forall (\\n) print flush} if} "
        "bind>> setpagedevice' -f '" +
        psPath + "' > '" + log + "' 2>&1";
    int status = std::system(command.c_str());
    rendering.log = readTextFile(log);
    rendering.ok = status == 0 && rendering.log.find("Error") == std::string::npos;
    std::istringstream lines(rendering.log);
    std::string word;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        RenderedSide side;
        if (fields >> word && word == "SIDE" && fields >> side.width >> side.height) {
            side.text = trimmed(readTextFile(work + "/side-" +
                                             std::to_string(rendering.sides.size() + 1) + ".txt"));
            rendering.sides.push_back(side);
        }
    }
    return rendering;
}

#endif
