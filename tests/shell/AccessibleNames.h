#pragma once
// What assistive technology finds unnamed in a window: the window itself and
// every control a user can reach with the keyboard must have a name.

#include <QAccessible>
#include <QWidget>

#include <string>
#include <vector>

namespace accessible_detail {
inline void Walk(QAccessibleInterface* item, const std::string& path, int depth,
                 std::vector<std::string>& unnamed) {
    if (!item || !item->isValid() || depth > 40) return;
    const QAccessible::State state = item->state();
    if (state.invisible) return;
    const QAccessible::Role role = item->role();
    const bool window = role == QAccessible::Window || role == QAccessible::Dialog;
    const std::string here = path + "/" +
                             (item->object() ? item->object()->metaObject()->className() : "item") + "#" +
                             std::to_string(int(role));
    if ((window || state.focusable) && item->text(QAccessible::Name).trimmed().isEmpty())
        unnamed.push_back(here);
    for (int i = 0; i < item->childCount(); ++i)
        Walk(item->child(i), here, depth + 1, unnamed);
}
} // namespace accessible_detail

// The windows and focusable controls under window that have no accessible
// name, each as its path of class names and roles.
inline std::vector<std::string> UnnamedControls(QWidget* window) {
    std::vector<std::string> unnamed;
    accessible_detail::Walk(QAccessible::queryAccessibleInterface(window), "", 0, unnamed);
    return unnamed;
}
