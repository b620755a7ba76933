#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace menu_items
{
// A list of texts, whatever mix of literals and juce::Strings it is made of.
inline juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray list;
    for (const auto& item : items)
        list.add (item);
    return list;
}

// One line per item, as a user reads the menu: its text, "(disabled)" when it
// cannot be chosen, "---" for a separator, "> " for a submenu.
inline juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.add ("---");
            continue;
        }

        auto line = (item.subMenu != nullptr ? "> " : "") + item.text;
        if (! item.isEnabled)
            line << " (disabled)";
        if (item.isTicked)
            line << " (ticked)";
        lines.add (line);
    }

    return lines;
}

// The item reached through the given texts, or nullptr.
inline const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    const juce::PopupMenu* current = &menu;

    for (int level = 0; level < path.size(); ++level)
    {
        const juce::PopupMenu::Item* found = nullptr;

        for (juce::PopupMenu::MenuItemIterator it (*current); it.next();)
        {
            if (! it.getItem().isSeparator && it.getItem().text == path[level])
            {
                found = &it.getItem();
                break;
            }
        }

        if (found == nullptr)
            return nullptr;

        if (level == path.size() - 1)
            return found;

        if (found->subMenu == nullptr)
            return nullptr;

        current = found->subMenu.get();
    }

    return nullptr;
}

// Chooses the item the way the menu does: its own action runs.
inline bool choose (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    const auto* item = find (menu, path);

    if (item == nullptr || ! item->isEnabled || ! item->action)
        return false;

    item->action();
    return true;
}
} // namespace menu_items
