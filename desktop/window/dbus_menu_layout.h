// The tray menu as a D-Bus menu (com.canonical.dbusmenu) shows it: a root
// node, id 0, whose children are the items as ids 1 to n in menu order.
// The items never change, so the layout keeps one revision.
#ifndef VELTO_DESKTOP_WINDOW_DBUS_MENU_LAYOUT_H_
#define VELTO_DESKTOP_WINDOW_DBUS_MENU_LAYOUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/shell_port.h"

namespace velto {

struct MenuProperty {
  std::string name;
  std::variant<std::string, bool> value;
};

struct MenuNode {
  std::int32_t id = 0;
  std::vector<MenuProperty> properties;
  std::vector<MenuNode> children;
};

class DbusMenuLayout {
 public:
  static constexpr std::uint32_t kRevision = 1;

  explicit DbusMenuLayout(std::vector<TrayItem> items);

  // The subtree under `parent`, `depth` levels of children deep (-1: all),
  // with only the properties named in `names` (empty: all). Nothing for an
  // unknown id.
  std::optional<MenuNode> layout(std::int32_t parent, std::int32_t depth, const std::vector<std::string>& names) const;

  // The known ones of `ids` with their properties, without children.
  std::vector<MenuNode> properties(const std::vector<std::int32_t>& ids, const std::vector<std::string>& names) const;

  bool known(std::int32_t id) const;

  // The item an event on `id` chooses: only "clicked" on an item does.
  std::optional<std::string> chosen(std::int32_t id, std::string_view event) const;

 private:
  MenuNode node(std::int32_t id, const std::vector<std::string>& names) const;

  std::vector<TrayItem> items_;
};

// A label as the menu shows it: an underscore marks a mnemonic in the D-Bus
// menu, so a literal one is doubled.
std::string dbus_menu_label(std::string_view text);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_DBUS_MENU_LAYOUT_H_
