#pragma once
// Test names for the cases of GoogleTest's parameterised tables.

#include <gtest/gtest.h>

#include <string>

namespace quill::test {

// Names each case of a table by its own `name` field; GoogleTest wants the names unique
// within one instantiation and made of letters, digits and underscores.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

inline constexpr CaseName case_name{};

}  // namespace quill::test
