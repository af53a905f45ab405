// A set of controls held in memory: what the page logic writes can be read
// back, and a test plays the user by changing a control and calling the
// page's handler.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "page_common.h"

namespace uitest {

// Controls come into being in the map c the first time something is written to their id; reading
// an id not yet written gives a blank control. The id set answers Has() and nothing else, so state
// is kept for ids outside it too. No call here notifies a page: a test changes a control and then
// calls the page's handler itself.
class FakeControls : public plat::forms::Controls {
public:
    struct Control {
        bool checked = false;
        bool enabled = true;
        bool focused = false;
        std::u16string text;
        // The text before the last SetText, one step deep, for Undo.
        std::u16string previous;
        // -1 means no limit. A limit set later does not shorten text already there.
        int limit = -1;
        int low = 0, high = 0, pos = 0;
        std::vector<std::pair<std::u16string, std::intptr_t>> items;
        int selected = -1;
        std::vector<plat::forms::DrawOp> ops;
    };
    explicit FakeControls(std::set<int> ids) : ids_(std::move(ids)) {}
    std::map<int, Control> c;

    bool Has(int id) const override { return ids_.count(id) != 0; }
    void Enable(int id, bool on) override { At(id).enabled = on; }
    bool Enabled(int id) const override { return Get(id).enabled; }
    void Focus(int id) override {
        for (auto& [k, v] : c) v.focused = false;
        At(id).focused = true;
    }
    bool Checked(int id) const override { return Get(id).checked; }
    void SetChecked(int id, bool on) override { At(id).checked = on; }
    std::u16string Text(int id) const override {
        const Control& k = Get(id);
        // A combo box whose own text is empty shows its selected item. Text typed over a selection
        // wins, as in a combo box with an edit.
        if (!k.items.empty() && k.selected >= 0 && k.text.empty()) return k.items[k.selected].first;
        return k.text;
    }
    void SetText(int id, const std::u16string& text) override {
        Control& k = At(id);
        k.previous = k.text;
        k.text = k.limit >= 0 ? text.substr(0, k.limit) : text;
    }
    void SetLimit(int id, int chars) override { At(id).limit = chars; }
    // Swapping makes a second Undo bring the undone text back. With "0" typed over "1", the first
    // Undo gives "1" and the second "0".
    void Undo(int id) override { std::swap(At(id).text, At(id).previous); }
    void SetRange(int id, int low, int high) override {
        At(id).low = low;
        At(id).high = high;
    }
    int Position(int id) const override { return Get(id).pos; }
    void SetPosition(int id, int pos) override { At(id).pos = pos; }
    int Add(int id, const std::u16string& text, std::intptr_t data) override {
        At(id).items.emplace_back(text, data);
        return static_cast<int>(At(id).items.size()) - 1;
    }
    void Remove(int id, int index) override {
        auto& items = At(id).items;
        if (index < 0 || index >= static_cast<int>(items.size())) return;
        items.erase(items.begin() + index);
        // The selection is dropped when its index is past the new end; the text stays.
        if (At(id).selected >= static_cast<int>(items.size())) At(id).selected = -1;
    }
    void Clear(int id) override {
        At(id).items.clear();
        At(id).selected = -1;
    }
    int Count(int id) const override { return static_cast<int>(Get(id).items.size()); }
    int Selected(int id) const override { return Get(id).selected; }
    void Select(int id, int index) override {
        Control& k = At(id);
        // An index out of range clears the selection but leaves the text, so a test can have a
        // typed name with nothing selected.
        k.selected = index >= 0 && index < static_cast<int>(k.items.size()) ? index : -1;
        if (k.selected >= 0) k.text = k.items[k.selected].first;
    }
    std::intptr_t Data(int id, int index) const override {
        const Control& k = Get(id);
        // -1 for a missing item is also no valid slot, which the paper page's range tests catch.
        return index >= 0 && index < static_cast<int>(k.items.size()) ? k.items[index].second : -1;
    }
    std::u16string ItemText(int id, int index) const override { return Get(id).items.at(index).first; }
    void SetDrawing(int id, std::vector<plat::forms::DrawOp> ops) override { At(id).ops = std::move(ops); }
    plat::forms::DrawRect Size(int) const override { return {0, 0, 120, 130}; }

    // The user types into an edit or the edit of a combo box.
    void Type(int id, const std::u16string& text) { SetText(id, text); }

private:
    Control& At(int id) { return c[id]; }
    const Control& Get(int id) const {
        // One shared blank control lets the const getters answer for an unknown id without
        // inserting it into the map.
        static const Control none;
        auto it = c.find(id);
        return it == c.end() ? none : it->second;
    }
    std::set<int> ids_;
};

struct Shown {
    std::string text;
    std::string caption;
    UINT flags;
};

// Stands in for the page's surroundings: it records messages and counts changes. The two dialogs
// are functions a test supplies, which can alter the shared list while the page waits, as a modal
// dialog would.
class FakeEnv : public ui::PageEnv {
public:
    std::vector<Shown> messages;
    std::deque<int> answers;
    int changed = 0;
    std::function<void()> dialog;
    std::function<int()> watermarkDialog;
    int Message(const std::string& text, const std::string& caption, UINT flags) override {
        messages.push_back({text, caption, flags});
        // With no answer queued the result is 1, which is neither the 6 (yes) nor the 7 (no) that
        // the tests queue.
        if (answers.empty()) return 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void Changed() override { ++changed; }
    void RunCustomPaperDialog() override {
        if (dialog) dialog();
    }
    int RunWatermarkDialog() override { return watermarkDialog ? watermarkDialog() : 0; }
    HMODULE Self() const override { return nullptr; }
    HMODULE Companion() const override { return nullptr; }
    std::string LastText() const { return messages.empty() ? std::string() : messages.back().text; }
};

}  // namespace uitest
