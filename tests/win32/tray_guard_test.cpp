// The real tray program when a kernel object of another kind already holds its guard's
// name: the guard cannot be created, and the tray says so with the system's text.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "common/win32/handles.hpp"
#include "common/win32/text.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/tray_process.hpp"

namespace quill {
namespace {

// An object of another kind, created under a name.
struct Squatter {
  std::string name;
  std::function<HANDLE(const wchar_t*)> create;
};

// Names a case in failure messages.
void PrintTo(const Squatter& c, std::ostream* os) { *os << c.name; }

class TrayGuardName : public testing::TestWithParam<Squatter> {};

TEST_P(TrayGuardName, HeldByAnotherKindOfObjectIsAGuardFailure) {
  const std::string id = testing_support::random_identity();
  const std::wstring name = L"Local\\Quillmere.Tray." + std::wstring(id.begin(), id.end());
  win32::unique_handle squatter{GetParam().create(name.c_str())};
  ASSERT_TRUE(squatter) << "cannot create the " << GetParam().name;

  auto tray = testing_support::start_tray(id, {"--smoke"});
  EXPECT_EQ(tray->wait(), 1);
  // No "ready": no loop and no icon.
  EXPECT_EQ(tray->output(), "");
  // A mutex cannot be created under the name of an object of another kind.
  const std::string text = win32::system_message(ERROR_INVALID_HANDLE);
  EXPECT_NE(text, "Unknown error");
  EXPECT_EQ(tray->errors(), "Quillmere tray single-instance guard failed: " + text + " (os error 6)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrayGuardName,
    testing::Values(Squatter{"event", [](const wchar_t* n) { return ::CreateEventW(nullptr, TRUE, FALSE, n); }},
                    Squatter{"semaphore", [](const wchar_t* n) { return ::CreateSemaphoreW(nullptr, 0, 1, n); }}),
    test::case_name);

}  // namespace
}  // namespace quill
