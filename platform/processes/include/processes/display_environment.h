// Internal: the display a started program appears on.
//
// A program is started with this process's environment, except where a
// thread works on behalf of another process: the spooler service's thread
// that prints a job runs the job's monitors, and a program they start (the
// status window of a printer) belongs on the display of the job's owner,
// not on whatever display the service itself was started with. The owner's
// display variables travel with its job, and that thread holds them in a
// DisplayScope while it works for the job.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/export.h"

PLAT_API_BEGIN

namespace plat::process {

// The variables that name a user's display, session bus and runtime folder.
inline constexpr std::array<std::string_view, 4> kDisplayVariables{"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                                                   "DBUS_SESSION_BUS_ADDRESS"};

// A process's display: the display variables it has set, with their values;
// the ones it lacks are not listed.
using DisplayEnvironment = std::vector<std::pair<std::string, std::string>>;

// True for a name of kDisplayVariables.
bool IsDisplayVariable(std::string_view name);

// This process's own display variables.
DisplayEnvironment OwnDisplayEnvironment();

// Unsets this process's display variables: a service that works for other
// processes has no display of its own to hand on. Call it before threads start.
void DropOwnDisplay();

// While a scope lives, the programs its thread starts (WinExec, ShellExecuteA,
// the mail composer) get `display` in place of this process's display
// variables: one that `display` lacks is unset in the child. Entries that
// are not display variables, or that hold a NUL, are left out. Scopes nest;
// the innermost holds.
class DisplayScope {
public:
    explicit DisplayScope(DisplayEnvironment display);
    ~DisplayScope();
    DisplayScope(const DisplayScope&) = delete;
    DisplayScope& operator=(const DisplayScope&) = delete;

private:
    DisplayEnvironment display_;
    const DisplayEnvironment* outer_;
};

// The environment ("NAME=value" entries) of a child this thread starts now:
// this process's, with the display variables of the thread's scope when it
// is in one.
std::vector<std::string> ChildEnvironment();

}  // namespace plat::process

PLAT_API_END
