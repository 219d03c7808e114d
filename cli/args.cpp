/*
 * Splits a command line into options and operands against a table of known options, and turns
 * decimal text into unsigned integers. ParseArgs walks the arguments once, looks each option up
 * with FindOption and files its value under the long name, whichever spelling was used. The number
 * parsers are separate: callers run them on the stored strings afterwards, and a failed parse
 * leaves the target unchanged.
 */
#include "args.h"

#include <cstring>

namespace cli {

namespace {

const OptionDef *FindOption(const std::vector<OptionDef> &options, const std::string &name) {
    for (const OptionDef &option : options) {
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

bool ParseArgs(int argc, char **argv, int first, const std::vector<OptionDef> &options,
               ParsedArgs *out, std::string *error) {
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument and a lone "-" are too short to be options, so both become operands.
        // Options and operands may be mixed until "--" is seen.
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            out->operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out->help = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        const std::size_t eq = arg.find('=');
        // Only the "--" form is split at '=': "--from=5" gives "--from" and "5", while "-o=x" is
        // looked up whole.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionDef *option = FindOption(options, name);
        if (option == nullptr) {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                *error = "option '" + name + "' takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= argc) {
                *error = "option '" + name + "' needs a value";
                return false;
            }
            // The next argument is taken as it stands, even when it begins with '-'.
            value = argv[++i];
        }
        // Values are keyed by long name, so a short and a long spelling of one option also count
        // as given twice.
        if (out->Has(option->longName)) {
            *error = "option '" + std::string(option->longName) + "' given twice";
            return false;
        }
        out->values[option->longName] = value;
    }
    return true;
}

bool ParseUint32(const std::string &text, uint32_t *value) {
    // Ten digits reach at most 9999999999, which fits the 64-bit sum, so one range check after the
    // loop is enough.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > UINT32_MAX) {
        return false;
    }
    *value = uint32_t(v);
    return true;
}

}  // namespace cli

namespace cli {

bool ParseUint64(const std::string &text, uint64_t *value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t v = 0;
    for (const char c : text) {
        // Tests before multiplying, since v * 10 + digit could wrap: with v at
        // 1844674407370955161, a digit of 5 passes and 6 is refused.
        if (c < '0' || c > '9' || v > (UINT64_MAX - uint64_t(c - '0')) / 10) {
            return false;
        }
        v = v * 10 + uint64_t(c - '0');
    }
    *value = v;
    return true;
}

}  // namespace cli
