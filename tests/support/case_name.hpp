#pragma once
// Test names for the cases of GoogleTest's parameterised tables.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quill::test {

// A text as a test name: letters and digits kept, anything else '_', and "empty" for nothing.
inline std::string test_name(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name(text);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  return name;
}

// Names each case of a table by one of its text fields, `name` unless told otherwise:
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::ValuesIn(cases), test::case_name);
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::ValuesIn(cases), test::case_name_by<&Case::id>);
// GoogleTest refuses two cases of one table with the same name.
template <auto Field>
struct CaseNameBy {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return test_name(info.param.*Field);
  }
};

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return test_name(info.param.name);
  }
};

inline constexpr CaseName case_name{};
template <auto Field>
inline constexpr CaseNameBy<Field> case_name_by{};

}  // namespace quill::test
