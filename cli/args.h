// Command-line parsing: options of a command, its operands, and numbers.
#ifndef AACRDR_CLI_ARGS_H
#define AACRDR_CLI_ARGS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cli {

struct OptionDef {
    const char *longName;   // "--crc"
    const char *shortName;  // "-o", or null
    bool takesValue;
};

struct ParsedArgs {
    std::map<std::string, std::string> values;  // by long name; flags hold ""
    std::vector<std::string> operands;
    bool help = false;

    bool Has(const std::string &longName) const { return values.count(longName) != 0; }
};

// Parses argv[first..argc) against `options`. Accepts "--name VALUE", "--name=VALUE", "-o VALUE",
// "--help"/"-h", and "--" before operands that begin with '-'. A lone "-" is an operand. On a
// usage error returns false with a message in *error.
bool ParseArgs(int argc, char **argv, int first, const std::vector<OptionDef> &options,
               ParsedArgs *out, std::string *error);

// Decimal digits only, no sign, within 32 bits.
bool ParseUint32(const std::string &text, uint32_t *value);
// The same within 64 bits.
bool ParseUint64(const std::string &text, uint64_t *value);

}  // namespace cli

#endif  // AACRDR_CLI_ARGS_H
