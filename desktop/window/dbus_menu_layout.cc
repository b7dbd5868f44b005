#include "desktop/window/dbus_menu_layout.h"

#include <algorithm>
#include <utility>

namespace velto {
namespace {

bool wanted(const std::vector<std::string>& names, std::string_view name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

DbusMenuLayout::DbusMenuLayout(std::vector<TrayItem> items) : items_(std::move(items)) {}

bool DbusMenuLayout::known(std::int32_t id) const {
  return id >= 0 && static_cast<std::size_t>(id) <= items_.size();
}

MenuNode DbusMenuLayout::node(std::int32_t id, const std::vector<std::string>& names) const {
  std::vector<MenuProperty> all;
  if (id == 0) {
    all.push_back({"children-display", std::string("submenu")});
  } else {
    all.push_back({"label", dbus_menu_label(items_[id - 1].text)});
    all.push_back({"enabled", true});
    all.push_back({"visible", true});
  }
  MenuNode result{id, {}, {}};
  for (auto& property : all) {
    if (wanted(names, property.name)) result.properties.push_back(std::move(property));
  }
  return result;
}

std::optional<MenuNode> DbusMenuLayout::layout(std::int32_t parent, std::int32_t depth,
                                               const std::vector<std::string>& names) const {
  if (!known(parent)) return std::nullopt;
  MenuNode result = node(parent, names);
  if (parent == 0 && depth != 0) {
    for (std::size_t i = 1; i <= items_.size(); ++i) result.children.push_back(node(static_cast<std::int32_t>(i), names));
  }
  return result;
}

std::vector<MenuNode> DbusMenuLayout::properties(const std::vector<std::int32_t>& ids,
                                                 const std::vector<std::string>& names) const {
  std::vector<MenuNode> result;
  for (std::int32_t id : ids) {
    if (known(id)) result.push_back(node(id, names));
  }
  return result;
}

std::optional<std::string> DbusMenuLayout::chosen(std::int32_t id, std::string_view event) const {
  if (id == 0 || !known(id) || event != "clicked") return std::nullopt;
  return items_[id - 1].id;
}

std::string dbus_menu_label(std::string_view text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

}  // namespace velto
