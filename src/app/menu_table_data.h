// The menu bar's data, generated at build time from contract/actions.json, the one list of user
// actions that the page reads too. Only menu_table.cpp uses it; everything else asks menu_table.h.
#pragma once

#include <span>

#include "app/menu_table.h"

namespace vellix::app::menu_data {

MenuDefinition application_menu();
std::span<const KeyRemap> linux_key_remaps();
std::span<const SharedKey> linux_shared_keys();
std::span<const ItemRef> linux_left_out();
std::span<const MenuMove> linux_moves();

}  // namespace vellix::app::menu_data
