/*
 * Decides which display variables a child process inherits. A DisplayScope publishes its filtered
 * list through a thread-local pointer, and ChildEnvironment, called on the same thread, puts that
 * list in place of the process's own variables. Other threads are unaffected.
 */
#include "processes/display_environment.h"

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace plat::process {

namespace {

// The display of the scope the thread is in; null outside every scope.
thread_local const DisplayEnvironment* t_display = nullptr;

bool Usable(const std::pair<std::string, std::string>& entry) {
    return IsDisplayVariable(entry.first) && entry.second.find('\0') == std::string::npos;
}

// An entry without "=" counts as a name in full.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

bool IsDisplayVariable(std::string_view name) {
    return std::find(kDisplayVariables.begin(), kDisplayVariables.end(), name) != kDisplayVariables.end();
}

DisplayEnvironment OwnDisplayEnvironment() {
    DisplayEnvironment display;
    for (std::string_view name : kDisplayVariables) {
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str()); value != nullptr) display.emplace_back(key, value);
    }
    return display;
}

void DropOwnDisplay() {
    for (std::string_view name : kDisplayVariables) ::unsetenv(std::string(name).c_str());
}

DisplayScope::DisplayScope(DisplayEnvironment display) : outer_(t_display) {
    for (auto& entry : display) {
        // The first of a name holds, as getenv would read it.
        const bool seen = std::any_of(display_.begin(), display_.end(),
                                      [&](const auto& kept) { return kept.first == entry.first; });
        // An entry holding a NUL is not kept, so it does not block a later usable one of the same
        // name.
        if (Usable(entry) && !seen) display_.push_back(std::move(entry));
    }
    t_display = &display_;
}

// Restores the enclosing scope, so scopes must end on the thread that made them, in reverse order.
DisplayScope::~DisplayScope() { t_display = outer_; }

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Dropped even when the scope has no value for it, so the child never falls back to this
        // process's display.
        if (t_display != nullptr && IsDisplayVariable(NameOf(entry))) continue;
        entries.emplace_back(entry);
    }
    if (t_display != nullptr)
        for (const auto& [name, value] : *t_display) entries.push_back(name + "=" + value);
    return entries;
}

}  // namespace plat::process
