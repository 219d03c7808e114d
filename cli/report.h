// The tool's exit statuses and its messages on standard error.
#ifndef AACRDR_CLI_REPORT_H
#define AACRDR_CLI_REPORT_H

#include <cstdint>
#include <string>

namespace cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFail = 1;
constexpr int kExitUsage = 2;

const char *ResultName(int32_t rc);
const char *FormatName(int32_t format);

// Prints "aacrdr: PATH: WHAT (RESULT_NAME)" on standard error.
void ReportFailure(const std::string &path, const std::string &what, int32_t rc);
// Prints "aacrdr: PATH: WHAT" on standard error.
void ReportError(const std::string &path, const std::string &what);
void Warn(const std::string &path, const std::string &what);

}  // namespace cli

#endif  // AACRDR_CLI_REPORT_H
