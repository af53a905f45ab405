/*
 * Keeps the maps from opcode, data type, control code, endpoint kind or command name to the
 * function that answers, and implements the objects through which such a function does its work.
 * Registrations go through Put, which decides whether a second handler for a key replaces the
 * first or is an error; the Find methods return a pointer into the table, or null. Handler files
 * only announce their installers at first. StandardHandlers later runs those on top of the frame's
 * handlers and keeps the result until another installer is announced.
 */
#include "mfpsim/handlers.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "frame_handlers.h"

namespace mfpsim {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name. A value outside the enum gives "?".
std::string_view EndpointKindName(EndpointKind kind) {
    switch (kind) {
        case EndpointKind::UsbScan: return "usbscan";
        case EndpointKind::Hid: return "hid";
        case EndpointKind::UsbPrint: return "usbprint";
        case EndpointKind::Lpt: return "lpt";
    }
    return "?";
}

// Joins the two without a separator: kind UsbScan with number 0 gives "usbscan0".
std::string Endpoint::Name() const { return std::string(EndpointKindName(kind)) + std::to_string(number); }

namespace {

void AddNote(CommandLog& log, const Endpoint& endpoint, std::uint64_t connection, std::string_view text) {
    LogEntry e;
    e.endpoint = endpoint.Name();
    e.connection = connection;
    e.kind = LogKind::Note;
    e.text = std::string(text);
    log.Add(std::move(e));
}

}  // namespace

// dataOut is only a view, so the caller's buffer has to outlive the exchange. ScannerSession::Run
// holds it in a local variable for that reason.
Exchange::Exchange(const CommandBlock& block, std::span<const std::uint8_t> dataOut, DeviceState& state,
                   CommandLog& log, const Endpoint& endpoint, std::uint64_t connection)
    : block_(block), dataOut_(dataOut), state_(state), log_(log), endpoint_(endpoint), connection_(connection) {}

void Exchange::Send(std::span<const std::uint8_t> bytes) { dataIn_.insert(dataIn_.end(), bytes.begin(), bytes.end()); }

void Exchange::Send(std::initializer_list<std::uint8_t> bytes) { dataIn_.insert(dataIn_.end(), bytes); }

// Several calls to Send add up. Only the first can take over the vector without copying, because
// later ones must keep what is already there.
void Exchange::Send(std::vector<std::uint8_t>&& bytes) {
    if (dataIn_.empty())
        dataIn_ = std::move(bytes);
    else
        dataIn_.insert(dataIn_.end(), bytes.begin(), bytes.end());
}

// Drops what the handler has sent so far, so a command that fails halfway delivers none of it. The
// sense goes to the device state because it has to outlive this exchange: a later REQUEST SENSE
// asks for it.
void Exchange::CheckCondition(Sense sense) {
    dataIn_.clear();
    state_.pendingSense = sense;
    status_ = kStatusCheckCondition;
}

void Exchange::SetStatus(std::uint8_t status) { status_ = status; }

void Exchange::Note(std::string_view text) { AddNote(log_, endpoint_, connection_, text); }

EndpointRequest::EndpointRequest(const Endpoint& endpoint, DeviceState& state, CommandLog& log,
                                 std::uint64_t connection)
    : endpoint_(endpoint), state_(state), log_(log), connection_(connection) {}

void EndpointRequest::Note(std::string_view text) { AddNote(log_, endpoint_, connection_, text); }

// In strict mode a key that is already taken throws, and otherwise the new value replaces the old
// one. try_emplace gets value as an lvalue and so copies it, which leaves it whole for the move in
// the last line.
template <class Map, class Key, class Value>
void Handlers::Put(Map& map, const Key& key, Value value, std::string_view what) {
    auto [it, inserted] = map.try_emplace(key, value);
    if (inserted) return;
    if (strict_) throw std::logic_error("mfpsim: two handlers for " + std::string(what));
    it->second = std::move(value);
}

namespace {

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v));
    return buf;
}

}  // namespace

void Handlers::OnCommand(std::uint8_t opcode, DataPhase phase, CommandFn run) {
    // The empty third member means no length function, so the session takes the length from the
    // command block.
    OnCommand(opcode, CommandHandler{phase, std::move(run), {}});
}

void Handlers::OnCommand(std::uint8_t opcode, CommandHandler handler) {
    // FindCommand looks for these two opcodes in reads_ and writes_, so a handler stored for them
    // in commands_ would not be found.
    if (opcode == op::kRead || opcode == op::kWrite)
        throw std::logic_error("mfpsim: READ and WRITE handlers are registered by data type");
    Put(commands_, opcode, std::move(handler), "opcode " + Hex(opcode));
}

void Handlers::OnRead(std::uint8_t dataType, CommandFn run) {
    Put(reads_, dataType, CommandHandler{DataPhase::In, std::move(run), {}}, "READ data type " + Hex(dataType));
}

void Handlers::OnWrite(std::uint8_t dataType, CommandFn run) {
    Put(writes_, dataType, CommandHandler{DataPhase::Out, std::move(run), {}}, "WRITE data type " + Hex(dataType));
}

void Handlers::OnControl(EndpointKind kind, std::uint32_t code, ControlFn run) {
    // The key is the pair, so two endpoint kinds can answer the same code differently.
    Put(controls_, std::pair{kind, code}, std::move(run),
        std::string(EndpointKindName(kind)) + " control code " + Hex(code));
}

void Handlers::OnEndpointRead(EndpointKind kind, ReadFn run) {
    Put(endpointReads_, kind, std::move(run), std::string(EndpointKindName(kind)) + " reads");
}

void Handlers::OnEndpointWrite(EndpointKind kind, WriteFn run) {
    Put(endpointWrites_, kind, std::move(run), std::string(EndpointKindName(kind)) + " writes");
}

void Handlers::OnCtl(std::string name, std::string help, CtlFn run) {
    std::string what = "control command " + name;
    Put(ctl_, std::move(name), CtlCommand{std::move(help), std::move(run)}, what);
}

// READ and WRITE are looked up by data type in maps of their own, so one number can be an opcode
// and a data type without a clash. The pointer refers into the table and holds only as long as the
// table does.
const CommandHandler* Handlers::FindCommand(const CommandBlock& block) const {
    const std::map<std::uint8_t, CommandHandler>* map = &commands_;
    std::uint8_t key = block.Opcode();
    if (block.IsRead()) {
        map = &reads_;
        key = block.DataType();
    } else if (block.IsWrite()) {
        map = &writes_;
        key = block.DataType();
    }
    auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

const ControlFn* Handlers::FindControl(EndpointKind kind, std::uint32_t code) const {
    auto it = controls_.find(std::pair{kind, code});
    return it == controls_.end() ? nullptr : &it->second;
}

const ReadFn* Handlers::FindEndpointRead(EndpointKind kind) const {
    auto it = endpointReads_.find(kind);
    return it == endpointReads_.end() ? nullptr : &it->second;
}

const WriteFn* Handlers::FindEndpointWrite(EndpointKind kind) const {
    auto it = endpointWrites_.find(kind);
    return it == endpointWrites_.end() ? nullptr : &it->second;
}

const CtlCommand* Handlers::FindCtl(std::string_view name) const {
    auto it = ctl_.find(name);
    return it == ctl_.end() ? nullptr : &it->second;
}

namespace {

// The mutex guards both the list and the cached table.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<std::string, Installer>> installers;
    // The standard table made from these installers; a registration after
    // it was made (a library loaded later) drops it.
    std::shared_ptr<const Handlers> table;
};

Registry& Installers() {
    // Made on the first call, so it exists whichever file is initialised first, and never deleted,
    // so it also stays usable while the process exits.
    static Registry* registry = new Registry;  // used from static initialisers of other files
    return *registry;
}

}  // namespace

// Only notes the installer. Running it has to wait, since other files may not be initialised yet.
InstallerRegistration::InstallerRegistration(const char* name, Installer install) {
    auto& r = Installers();
    std::lock_guard lock(r.mutex);
    r.installers.emplace_back(name, install);
    r.table.reset();
}

void InstallRegisteredHandlers(Handlers& handlers) {
    // The list is copied under the lock and run without it. std::mutex is not recursive, so an
    // installer that registered another one would otherwise block on itself.
    std::vector<std::pair<std::string, Installer>> list;
    {
        auto& r = Installers();
        std::lock_guard lock(r.mutex);
        list = r.installers;
    }
    // Sorting makes the install order independent of the order in which files were initialised. It
    // also brings equal names side by side, which the comparison of neighbours below needs.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i].first == list[i - 1].first)
            throw std::logic_error("mfpsim: two handler files named " + list[i].first);
    handlers.SetStrict(true);
    try {
        for (const auto& [name, install] : list) install(handlers);
    } catch (...) {
        // Strict mode has to be switched off on this path too, or the table would go on refusing
        // replacements after the exception.
        handlers.SetStrict(false);
        throw;
    }
    handlers.SetStrict(false);
}

std::shared_ptr<const Handlers> StandardHandlers() {
    auto& r = Installers();
    std::size_t installers = 0;
    {
        std::lock_guard lock(r.mutex);
        if (r.table) return r.table;
        // The count is enough to notice a registration during the build, because the list only
        // grows: 3 here and 4 afterwards means that the table lacks one.
        installers = r.installers.size();
    }
    // Built without the lock, because InstallRegisteredHandlers takes the same mutex. Two threads
    // may each build a table here; both get a usable one, and the one stored last is kept.
    auto table = std::make_shared<Handlers>();
    InstallFrameHandlers(*table);
    InstallRegisteredHandlers(*table);
    std::lock_guard lock(r.mutex);
    // Kept only when no installer came meanwhile (then the next call makes
    // it again with all of them).
    if (r.installers.size() == installers) r.table = table;
    return table;
}

}  // namespace mfpsim
