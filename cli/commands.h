// The tool's commands: their options, help texts and entry points.
#ifndef AACRDR_CLI_COMMANDS_H
#define AACRDR_CLI_COMMANDS_H

#include <vector>

#include "args.h"

namespace cli {

struct Command {
    const char *name;
    const char *summary;  // one line for the tool's help
    const char *help;     // the command's --help text
    std::vector<OptionDef> options;
    unsigned operands;  // how many operands it takes
    int (*run)(const ParsedArgs &args);
    bool moreOperands = false;  // it takes `operands` or more
};

// Every command, in the order the tool's help lists them.
const std::vector<Command> &Commands();

int RunInfo(const ParsedArgs &args);
int RunFrames(const ParsedArgs &args);
int RunRead(const ParsedArgs &args);
int RunHeader(const ParsedArgs &args);
int RunCover(const ParsedArgs &args);
int RunToAdts(const ParsedArgs &args);
int RunScan(const ParsedArgs &args);

}  // namespace cli

#endif  // AACRDR_CLI_COMMANDS_H
