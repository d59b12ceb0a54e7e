#include "tray/menu_ids.hpp"

namespace quill {

MenuIdPool::MenuIdPool(std::uint32_t last_id) : held_(static_cast<std::size_t>(last_id) + 1, false) {}

std::optional<std::uint32_t> MenuIdPool::acquire() {
  const std::uint32_t last_id = static_cast<std::uint32_t>(held_.size() - 1);
  if (held_count_ >= last_id) return std::nullopt;
  std::uint32_t id = last_given_;
  do {
    id = id >= last_id ? 1 : id + 1;
  } while (held_[id]);
  held_[id] = true;
  ++held_count_;
  last_given_ = id;
  return id;
}

void MenuIdPool::release(std::uint32_t id) {
  if (id == 0 || id >= held_.size() || !held_[id]) return;
  held_[id] = false;
  --held_count_;
}

}  // namespace quill
