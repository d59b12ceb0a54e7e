#pragma once
// Native menu item ids that fit in 16 bits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quill {

// Hands out item ids from 1 up to a last id (65535: several native paths carry an item id
// in 16 bits), in turn; after the last it wraps round to 1 and skips every id still held.
// An id is held from acquire to release, that is for as long as its item lives, and an
// item lives while a menu holds it, the one being shown included. So a choice made on an
// item can never resolve to another item, and a released id comes back only after a full
// round. 0 is never given: a menu reports 0 for "nothing chosen".
class MenuIdPool {
 public:
  static constexpr std::uint32_t LAST_ID = 65535;

  explicit MenuIdPool(std::uint32_t last_id = LAST_ID);

  // The next id not held, after the one given last; nothing when every id is held.
  std::optional<std::uint32_t> acquire();

  // Gives an id back; it is given again once the round reaches it.
  void release(std::uint32_t id);

  // How many ids are held now.
  std::size_t held() const { return held_count_; }

 private:
  std::vector<bool> held_;
  std::uint32_t last_given_ = 0;
  std::size_t held_count_ = 0;
};

}  // namespace quill
