#pragma once
// What the end-to-end measurements of the tray program send and how they print, shared by
// the measuring programs of each platform (win32/, linux/): the state lines for each kind of
// change, their answers, medians and percentiles, and the rows of the markdown table.

#include <string>
#include <vector>

namespace quill::measure {

// Median, 95th percentile and range of samples, in the samples' unit.
struct Summary {
  double median = 0, p95 = 0, low = 0, high = 0;
};

// The summary of samples (all zero when there are none).
Summary summarize(std::vector<double> samples);

// What changes from one state to the next.
enum class Change { Nothing, Tooltip, Menu, Icon, All };
inline constexpr Change CHANGES[] = {Change::Nothing, Change::Tooltip, Change::Menu, Change::Icon, Change::All};

// The change in words, for the table.
const char* describe(Change change);

// State line number i (with its line feed), changing what `change` says from line i - 1. The
// status word always changes, so that each answer names its own line.
std::string state_line(int i, Change change);

// The "state-applied" line that answers state line i (without its line feed).
std::string applied_line(int i);

// Prints one row of the three-column table and flushes it.
void row(const std::string& measure, const std::string& value, const std::string& notes);

// printf-style formatting of up to three numbers.
std::string format(const char* pattern, double a, double b = 0, double c = 0);

}  // namespace quill::measure
