/*
 * Turns a PPD file, opened through libcups, into a set of fact strings and compares two such sets.
 * readPpdSummary opens the file and then walks the groups (recursing into subgroups, so each
 * option carries its full group path), the custom options, the device-wide fields and the
 * remaining attributes. Each helper inserts lines into the same std::set. Because the facts live
 * in a sorted set, identical lines collapse and the order of lines in the file does not matter,
 * which lets comparePpdSummaries use two set_difference passes.
 */
#include "ppd_summary.h"

#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Enough for any number libcups keeps (floats and ints) written with %g.
constexpr std::size_t kNumberTextSize = 64;

// %g keeps at most six significant digits and drops trailing zeros, so 595.0 becomes "595" and
// 70.0 becomes "70", matching how the tests write sizes and orders.
std::string number(double value) {
    char text[kNumberTextSize];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Pointer fields of libcups structures may be null; "(none)" stands in for them so that a null
// never reaches std::string, and it reads differently from an empty string, which leaves nothing
// after the colon.
std::string orNone(const char* text) { return text != nullptr ? text : "(none)"; }

// Any value outside the three enumerators falls out of the switch to "unknown", so an unexpected
// value still gives a comparable fact.
const char* uiName(ppd_ui_t ui) {
    switch (ui) {
        case PPD_UI_BOOLEAN:
            return "Boolean";
        case PPD_UI_PICKONE:
            return "PickOne";
        case PPD_UI_PICKMANY:
            return "PickMany";
    }
    return "unknown";
}

// The names are the PPD's own OrderDependency section words, so a fact reads like its source line,
// e.g. "order: AnySetup 70".
const char* sectionName(ppd_section_t section) {
    switch (section) {
        case PPD_ORDER_ANY:
            return "AnySetup";
        case PPD_ORDER_DOCUMENT:
            return "DocumentSetup";
        case PPD_ORDER_EXIT:
            return "ExitServer";
        case PPD_ORDER_JCL:
            return "JCLSetup";
        case PPD_ORDER_PAGE:
            return "PageSetup";
        case PPD_ORDER_PROLOG:
            return "Prolog";
    }
    return "unknown";
}

// e.g. range("string", 1, 16) gives "string 1 16", the text the tests expect for "1 string 1 16"
// on a ParamCustom line.
std::string range(const char* type, double minimum, double maximum) {
    return std::string(type) + " " + number(minimum) + " " + number(maximum);
}

// The type and limits of a custom parameter, as the PPD states them.
std::string parameterRange(const ppd_cparam_t& p) {
    // Each type keeps its limits in its own union member, so the member read must match p.type.
    // Integer limits are widened to double and printed with %g, and types not listed give
    // "unknown" with no limits.
    switch (p.type) {
        case PPD_CUSTOM_CURVE:
            return range("curve", p.minimum.custom_curve, p.maximum.custom_curve);
        case PPD_CUSTOM_INT:
            return range("int", p.minimum.custom_int, p.maximum.custom_int);
        case PPD_CUSTOM_INVCURVE:
            return range("invcurve", p.minimum.custom_invcurve, p.maximum.custom_invcurve);
        case PPD_CUSTOM_PASSCODE:
            return range("passcode", p.minimum.custom_passcode, p.maximum.custom_passcode);
        case PPD_CUSTOM_PASSWORD:
            return range("password", p.minimum.custom_password, p.maximum.custom_password);
        case PPD_CUSTOM_POINTS:
            return range("points", p.minimum.custom_points, p.maximum.custom_points);
        case PPD_CUSTOM_REAL:
            return range("real", p.minimum.custom_real, p.maximum.custom_real);
        case PPD_CUSTOM_STRING:
            return range("string", p.minimum.custom_string, p.maximum.custom_string);
        default:
            return "unknown";
    }
}

// Every fact starts with the option keyword, so facts of different options never collide in the
// set. Choices also record their index: reordering choices changes the "position" facts even when
// their texts and codes stay the same.
void addOption(const ppd_option_t& option, const std::string& group,
               std::set<std::string>& facts) {
    const std::string prefix = std::string("option ") + option.keyword;
    facts.insert(prefix + " text: " + option.text);
    facts.insert(prefix + " group: " + group);
    facts.insert(prefix + " type: " + uiName(option.ui));
    facts.insert(prefix + " order: " + sectionName(option.section) + " " + number(option.order));
    facts.insert(prefix + " default: " + option.defchoice);
    for (int i = 0; i < option.num_choices; ++i) {
        const ppd_choice_t& choice = option.choices[i];
        const std::string choicePrefix = prefix + " choice " + choice.choice;
        facts.insert(choicePrefix + " position: " + std::to_string(i));
        facts.insert(choicePrefix + " text: " + choice.text);
        facts.insert(choicePrefix + " code: " + orNone(choice.code));
    }
}

// The path is "name/text" with " > " before each subgroup, e.g. subgroup B of group A gives
// "A/TextA > B/TextB". Passing the whole path down keeps options of different subgroups apart.
void addGroup(const ppd_group_t& group, const std::string& parents, std::set<std::string>& facts) {
    const std::string name = parents + group.name + "/" + group.text;
    for (int i = 0; i < group.num_options; ++i) addOption(group.options[i], name, facts);
    for (int i = 0; i < group.num_subgroups; ++i) addGroup(group.subgroups[i], name + " > ", facts);
}

// coptions is walked with cupsArrayFirst and cupsArrayNext, which move the array's own current
// position, so no other walk of the same array may run inside this loop; the inner loop walks a
// different array, custom->params.
void addCustomOptions(ppd_file_t& ppd, std::set<std::string>& facts) {
    for (auto* custom = static_cast<ppd_coption_t*>(cupsArrayFirst(ppd.coptions));
         custom != nullptr; custom = static_cast<ppd_coption_t*>(cupsArrayNext(ppd.coptions))) {
        const std::string prefix = std::string("custom ") + custom->keyword;
        // A custom entry whose option pointer is null is recorded with "(none)" instead of being
        // skipped.
        facts.insert(prefix + " of option: " +
                     (custom->option != nullptr ? custom->option->keyword : "(none)"));
        for (auto* parameter = static_cast<ppd_cparam_t*>(cupsArrayFirst(custom->params));
             parameter != nullptr;
             parameter = static_cast<ppd_cparam_t*>(cupsArrayNext(custom->params))) {
            const std::string parameterPrefix = prefix + " parameter " + parameter->name;
            facts.insert(parameterPrefix + " text: " + parameter->text);
            facts.insert(parameterPrefix + " order: " + std::to_string(parameter->order));
            facts.insert(parameterPrefix + " range: " + parameterRange(*parameter));
        }
    }
}

// Integers, flags and enums go through std::to_string, so ColorDevice False appears as "device
// colour: 0" and the colour space as its enum number.
void addDevice(const ppd_file_t& ppd, std::set<std::string>& facts) {
    facts.insert("device language level: " + std::to_string(ppd.language_level));
    facts.insert("device colour: " + std::to_string(ppd.color_device));
    facts.insert("device colour space: " + std::to_string(ppd.colorspace));
    facts.insert("device landscape: " + std::to_string(ppd.landscape));
    facts.insert("device throughput: " + std::to_string(ppd.throughput));
    facts.insert("device manual copies: " + std::to_string(ppd.manual_copies));
    facts.insert("device model number: " + std::to_string(ppd.model_number));
    facts.insert("device variable sizes: " + std::to_string(ppd.variable_sizes));
    facts.insert("device manufacturer: " + orNone(ppd.manufacturer));
    facts.insert("device model name: " + orNone(ppd.modelname));
    facts.insert("device nickname: " + orNone(ppd.nickname));
    facts.insert("device short nickname: " + orNone(ppd.shortnickname));
    facts.insert("device product: " + orNone(ppd.product));
    for (int i = 0; i < ppd.num_filters; ++i) {
        facts.insert(std::string("device filter: ") + ppd.filters[i]);
    }
    for (int i = 0; i < ppd.num_fonts; ++i) facts.insert(std::string("font: ") + ppd.fonts[i]);
    // Sizes hold width, length and the imageable box in points; A4 with ImageableArea 12 12 583
    // 830 gives "size A4: 595 x 842, imageable 12 12 583 830".
    for (int i = 0; i < ppd.num_sizes; ++i) {
        const ppd_size_t& size = ppd.sizes[i];
        facts.insert(std::string("size ") + size.name + ": " + number(size.width) + " x " +
                     number(size.length) + ", imageable " + number(size.left) + " " +
                     number(size.bottom) + " " + number(size.right) + " " + number(size.top));
    }
    for (int i = 0; i < ppd.num_consts; ++i) {
        const ppd_const_t& constraint = ppd.consts[i];
        facts.insert(std::string("constraint: *") + constraint.option1 + " " + constraint.choice1 +
                     " *" + constraint.option2 + " " + constraint.choice2);
    }
}

// Every other main keyword (Default*, Font, PCFileName, cupsVersion, ...),
// with its text and value.
void addAttributes(const ppd_file_t& ppd, std::set<std::string>& facts) {
    // The spec and the text are added only when they are not empty, so *PCFileName becomes
    // "keyword *PCFileName: SMALL.PPD" with no stray blank or slash.
    for (int i = 0; i < ppd.num_attrs; ++i) {
        const ppd_attr_t& attribute = *ppd.attrs[i];
        std::string fact = std::string("keyword *") + attribute.name;
        if (attribute.spec[0] != '\0') fact += std::string(" ") + attribute.spec;
        if (attribute.text[0] != '\0') fact += std::string("/") + attribute.text;
        fact += ": " + orNone(attribute.value);
        facts.insert(fact);
    }
}

// libcups marks its PPD interface deprecated; reading a PPD the way the
// scheduler does needs these two calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
ppd_file_t* openPpd(const char* path) { return ppdOpenFile(path); }
void closePpd(ppd_file_t* ppd) { ppdClose(ppd); }
// Describes the status and line that libcups kept from the failed open; readPpdSummary calls it
// straight after ppdOpenFile returns null, before any other PPD call.
std::string openError() {
    int line = 0;
    const ppd_status_t status = ppdLastError(&line);
    return std::string(ppdErrorString(status)) + " on line " + std::to_string(line);
}
#pragma GCC diagnostic pop

}  // namespace

// On failure the summary stays not ok, with no facts and an error that names the path. The file is
// closed only after every helper has read from it, since the facts are built from strings owned by
// the ppd_file_t.
PpdSummary readPpdSummary(const std::string& path) {
    PpdSummary summary;
    ppd_file_t* ppd = openPpd(path.c_str());
    if (ppd == nullptr) {
        summary.error = path + ": " + openError();
        return summary;
    }
    for (int i = 0; i < ppd->num_groups; ++i) addGroup(ppd->groups[i], "", summary.facts);
    addCustomOptions(*ppd, summary.facts);
    addDevice(*ppd, summary.facts);
    addAttributes(*ppd, summary.facts);
    closePpd(ppd);
    summary.ok = true;
    return summary;
}

// set_difference needs both ranges sorted the same way, which std::set gives; two passes give both
// directions. The ok flags and errors are not compared, so a failed read (no facts) differs from
// any summary that has facts.
PpdDifference comparePpdSummaries(const PpdSummary& first, const PpdSummary& second) {
    PpdDifference difference;
    std::set_difference(first.facts.begin(), first.facts.end(), second.facts.begin(),
                        second.facts.end(),
                        std::inserter(difference.onlyInFirst, difference.onlyInFirst.end()));
    std::set_difference(second.facts.begin(), second.facts.end(), first.facts.begin(),
                        first.facts.end(),
                        std::inserter(difference.onlyInSecond, difference.onlyInSecond.end()));
    return difference;
}
