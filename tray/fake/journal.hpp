#pragma once
// One ordered record of what the fakes did, so tests can check order across facilities.

#include <memory>
#include <string>
#include <vector>

#include "tray/streams.hpp"

namespace quill::fake {

using Journal = std::vector<std::string>;

// Appends "<prefix><bytes>" to a journal for each write, so event lines or diagnostics can
// be ordered against what the facilities did.
class JournalOutput : public OutputStream {
 public:
  JournalOutput(std::shared_ptr<Journal> journal, std::string prefix)
      : journal_(std::move(journal)), prefix_(std::move(prefix)) {}
  void write(std::string_view bytes) override { journal_->push_back(prefix_ + std::string(bytes)); }
  void flush() override {}

 private:
  std::shared_ptr<Journal> journal_;
  std::string prefix_;
};

}  // namespace quill::fake
