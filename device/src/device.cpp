#include "mfpsim/device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "endpoint_requests.h"
#include "fault_set.h"
#include "frame_handlers.h"
#include "scanner_session.h"
#include "socket_util.h"
#include "text_util.h"
#include "win/usbscan.h"

namespace mfpsim {

namespace {

constexpr std::size_t kMaxControlLine = 1 << 20;
constexpr auto kReadRecheck = std::chrono::milliseconds(100);

enum class Role { Device, Foreign, Control };

}  // namespace

class Device::Impl {
public:
    Impl(Device& self, Options o) : self_(self), options(std::move(o)), log(options.logEntries) {
        state.identity = options.identity;
        state.printJobLimit = options.printJobLimit;
    }

    struct Listener {
        int fd = -1;
        Role role = Role::Device;
        Endpoint endpoint;
        ForeignDevice foreign;
        std::filesystem::path path;
    };

    struct Connection {
        int fd = -1;
        Role role = Role::Device;
        Endpoint endpoint;
        ForeignDevice foreign;
        std::uint64_t id = 0;
        std::thread thread;
        std::atomic<bool> done{false};
        bool closeLogged = false;  // under closeMutex_
    };

    bool Start(const std::filesystem::path& r, std::string* error);
    void Stop();
    void Vanish();
    bool Appear(std::string* error);
    bool Control(std::string_view line, std::string& out);
    // Brings the log up to what the hosts have done: accepts the
    // connections still waiting in the listeners (their opens) and logs the
    // close of every connection whose host has closed it. A host's connect
    // and close take effect at once on the device's sockets, while the
    // threads that serve them see them a moment later; after this call the
    // log shows every open and close a host finished before it.
    void CatchUpLog();

    Device& self_;
    Options options;
    std::filesystem::path root;

    // The device lock: state, handlers and faults.
    std::mutex mutex;
    std::condition_variable changed;
    DeviceState state;
    // The standard table, shared, until Configure gives the device a copy
    // of its own (ownHandlers, then both point to it).
    std::shared_ptr<const Handlers> handlers = StandardHandlers();
    std::shared_ptr<Handlers> ownHandlers;
    FaultSet faults;
    CommandLog log;

    std::atomic<bool> present{false};
    std::atomic<bool> stopping{false};

    std::mutex quitMutex;
    std::condition_variable quitCv;
    bool quit = false;

private:
    std::vector<Endpoint> DeviceEndpoints() const;
    bool CheckEndpoints(std::string* error) const;
    // With netMutex_ held.
    bool OpenDeviceListeners(std::string* error);
    bool OpenListener(Role role, const Endpoint& endpoint, const ForeignDevice& foreign,
                      const std::filesystem::path& path, int type, std::string* error);
    void CloseListenersLocked(bool deviceOnly);

    void Wake();
    void AcceptLoop();
    // With netMutex_ held: accepts every connection waiting in a listener.
    void AcceptPendingLocked();
    void AcceptOne(const Listener& l, int fd);
    // With netMutex_ held: logs the close of every connection whose host
    // has gone.
    void LogEndedPeersLocked();
    // Joins and closes the connections that have ended.
    void ReapLocked();
    void Serve(Connection& c);
    void ServeDevice(Connection& c);
    void ServeForeign(Connection& c);
    void ServeControl(Connection& c);
    Outcome Dispatch(Connection& c, ScannerSession& session, std::span<const std::uint8_t> packet,
                     std::unique_lock<std::mutex>& lock, char& request);
    void SleepUnlessStopping(std::uint32_t ms);
    void LogConnection(const Connection& c, LogKind kind);
    // Logs c's close unless it is logged already; the check and the entry
    // go together, so that whoever finds it logged finds it in the log.
    void LogCloseOnce(Connection& c);

    std::mutex netMutex_;
    std::mutex closeMutex_;  // after netMutex_ when both are taken
    std::vector<Listener> listeners_;
    std::vector<int> retired_;  // closed by the accept thread, the only one polling them
    std::list<std::unique_ptr<Connection>> connections_;
    int wake_[2] = {-1, -1};
    std::thread acceptThread_;
    bool running_ = false;
    std::atomic<std::uint64_t> nextConnection_{1};
};

// ---------------------------------------------------------------------------
// Endpoints and listeners

std::vector<Endpoint> Device::Impl::DeviceEndpoints() const {
    std::vector<Endpoint> list;
    for (int n : options.usbscan) list.push_back({EndpointKind::UsbScan, n});
    for (int n : options.hid) list.push_back({EndpointKind::Hid, n});
    for (int n : options.usbprint) list.push_back({EndpointKind::UsbPrint, n});
    for (int n : options.lpt) list.push_back({EndpointKind::Lpt, n});
    return list;
}

bool Device::Impl::CheckEndpoints(std::string* error) const {
    std::set<std::string> names;
    auto add = [&](const Endpoint& e) {
        if (e.number < 0 || (e.kind == EndpointKind::UsbScan && e.number > 126)) {
            if (error) *error = "endpoint number out of range: " + e.Name();
            return false;
        }
        if (!names.insert(e.Name()).second) {
            if (error) *error = "endpoint named twice: " + e.Name();
            return false;
        }
        return true;
    };
    for (const auto& e : DeviceEndpoints())
        if (!add(e)) return false;
    for (const auto& f : options.foreign)
        if (!add({EndpointKind::UsbScan, f.usbscan})) return false;
    return true;
}

bool Device::Impl::OpenListener(Role role, const Endpoint& endpoint, const ForeignDevice& foreign,
                                const std::filesystem::path& path, int type, std::string* error) {
    int fd = net::Listen(path, type, error);
    if (fd < 0) return false;
    // Both the accept thread and a reader of the log accept; neither may
    // block when the other took the connection first.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    listeners_.push_back({fd, role, endpoint, foreign, path});
    return true;
}

bool Device::Impl::OpenDeviceListeners(std::string* error) {
    for (const auto& e : DeviceEndpoints())
        if (!OpenListener(Role::Device, e, {}, root / "dev" / e.Name(), SOCK_SEQPACKET, error)) return false;
    return true;
}

void Device::Impl::CloseListenersLocked(bool deviceOnly) {
    std::vector<Listener> kept;
    for (auto& l : listeners_) {
        if (deviceOnly && l.role != Role::Device) {
            kept.push_back(l);
            continue;
        }
        std::error_code ec;
        std::filesystem::remove(l.path, ec);
        retired_.push_back(l.fd);
    }
    listeners_ = std::move(kept);
}

bool Device::Impl::Start(const std::filesystem::path& r, std::string* error) {
    if (running_) {
        if (error) *error = "the device already runs";
        return false;
    }
    if (!CheckEndpoints(error)) return false;
    root = r;
    std::error_code ec;
    std::filesystem::create_directories(root / "dev", ec);
    std::filesystem::create_directories(root / "run", ec);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = "cannot make the wake pipe";
        return false;
    }
    std::lock_guard lock(netMutex_);
    bool ok = OpenDeviceListeners(error);
    for (const auto& f : options.foreign) {
        if (!ok) break;
        Endpoint e{EndpointKind::UsbScan, f.usbscan};
        ok = OpenListener(Role::Foreign, e, f, root / "dev" / e.Name(), SOCK_SEQPACKET, error);
    }
    if (ok && options.controlSocket)
        ok = OpenListener(Role::Control, {}, {}, root / "run" / "mfpsim.ctl", SOCK_STREAM, error);
    if (!ok) {
        CloseListenersLocked(false);
        for (int fd : retired_) ::close(fd);
        retired_.clear();
        ::close(wake_[0]);
        ::close(wake_[1]);
        wake_[0] = wake_[1] = -1;
        return false;
    }
    stopping = false;
    present = true;
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void Device::Impl::Stop() {
    {
        std::lock_guard lock(netMutex_);
        if (!running_) return;
        running_ = false;
    }
    stopping = true;
    {
        std::lock_guard lock(mutex);  // a reader about to wait sees stopping
    }
    changed.notify_all();
    Wake();
    acceptThread_.join();
    std::list<std::unique_ptr<Connection>> ending;
    {
        std::lock_guard lock(netMutex_);
        // A control connection keeps its sending side: the answer to the
        // command that asked to quit is on its way out.
        for (auto& c : connections_) ::shutdown(c->fd, c->role == Role::Control ? SHUT_RD : SHUT_RDWR);
        ending.swap(connections_);
    }
    // Joined without the lock: a connection may be on its way into Vanish.
    for (auto& c : ending) {
        c->thread.join();
        ::close(c->fd);
    }
    std::lock_guard lock(netMutex_);
    CloseListenersLocked(false);
    for (int fd : retired_) ::close(fd);
    retired_.clear();
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    present = false;
}

void Device::Impl::Vanish() {
    {
        // Taken so that the device goes between two requests.
        std::lock_guard device(mutex);
        std::lock_guard lock(netMutex_);
        if (!running_ || !present) return;
        present = false;
        CloseListenersLocked(true);
        for (auto& c : connections_)
            if (c->role == Role::Device) ::shutdown(c->fd, SHUT_RDWR);
    }
    changed.notify_all();
    Wake();
    self_.Note("device vanished");
}

bool Device::Impl::Appear(std::string* error) {
    {
        std::lock_guard lock(netMutex_);
        if (!running_) {
            if (error) *error = "the device does not run";
            return false;
        }
        if (present) return true;
        if (!OpenDeviceListeners(error)) {
            CloseListenersLocked(true);
            return false;
        }
        present = true;
    }
    Wake();
    self_.Note("device appeared");
    return true;
}

void Device::Impl::Wake() {
    if (wake_[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
    }
}

// ---------------------------------------------------------------------------
// Accepting and serving connections

void Device::Impl::AcceptLoop() {
    for (;;) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
        {
            std::lock_guard lock(netMutex_);
            for (int fd : retired_) ::close(fd);
            retired_.clear();
            ReapLocked();
            for (const auto& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
        }
        if (stopping) return;
        int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
        if (stopping) return;
        std::lock_guard lock(netMutex_);
        AcceptPendingLocked();
    }
}

void Device::Impl::AcceptPendingLocked() {
    if (stopping) return;
    for (const auto& l : listeners_) {
        for (;;) {
            int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && errno == EINTR) continue;
            if (fd < 0) break;  // none waiting (or the peer gave up)
            AcceptOne(l, fd);
        }
    }
}

void Device::Impl::AcceptOne(const Listener& l, int fd) {
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->role = l.role;
    c->endpoint = l.endpoint;
    c->foreign = l.foreign;
    c->id = nextConnection_++;
    if (c->role != Role::Control) {
        // A handle closed before this one opened shows as closed first.
        LogEndedPeersLocked();
        LogConnection(*c, LogKind::Open);
    }
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    raw->thread = std::thread([this, raw] { Serve(*raw); });
}

void Device::Impl::ReapLocked() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            ::close((*it)->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void Device::Impl::LogConnection(const Connection& c, LogKind kind) {
    LogEntry e;
    e.endpoint = c.endpoint.Name();
    e.connection = c.id;
    e.kind = kind;
    log.Add(std::move(e));
}

void Device::Impl::LogCloseOnce(Connection& c) {
    std::lock_guard lock(closeMutex_);
    if (c.closeLogged) return;
    LogConnection(c, LogKind::Close);
    c.closeLogged = true;
}

void Device::Impl::LogEndedPeersLocked() {
    // Descriptors are closed only under netMutex_, so each one is still ours.
    for (auto& c : connections_)
        if (c->role != Role::Control && net::PeerGone(c->fd)) LogCloseOnce(*c);
}

void Device::Impl::CatchUpLog() {
    std::lock_guard lock(netMutex_);
    if (!running_) return;
    AcceptPendingLocked();
    LogEndedPeersLocked();
}

void Device::Impl::Serve(Connection& c) {
    switch (c.role) {
        case Role::Device: ServeDevice(c); break;
        case Role::Foreign: ServeForeign(c); break;
        case Role::Control: ServeControl(c); break;
    }
    if (c.role != Role::Control) LogCloseOnce(c);
    // The descriptor is closed by whoever joins this thread, so that nobody
    // shuts down a reused descriptor.
    ::shutdown(c.fd, SHUT_RDWR);
    c.done = true;
    Wake();
}

namespace {

std::vector<std::uint8_t> Encode(char request, const Reply& reply) {
    if (request == 'W') {
        std::vector<std::uint8_t> out{reply.status};
        net::PutU32(out, reply.status == 0 ? reply.accepted : 0);
        return out;
    }
    // The status byte, then the data of a good answer.
    const std::size_t size = reply.status == 0 ? reply.data.size() : 0;
    std::vector<std::uint8_t> out(1 + size);
    out[0] = reply.status;
    std::copy_n(reply.data.begin(), size, out.begin() + 1);
    return out;
}

}  // namespace

Outcome Device::Impl::Dispatch(Connection& c, ScannerSession& session, std::span<const std::uint8_t> packet,
                               std::unique_lock<std::mutex>& lock, char& request) {
    for (;;) {
        // Made again after each wait: Configure may have changed the table.
        const SessionContext ctx{state, *handlers, faults, log, c.endpoint, c.id};
        if (auto outcome = DispatchPacket(ctx, session, packet, request)) return *outcome;
        if (stopping || !present || net::PeerGone(c.fd)) return Outcome::Dropped();
        changed.wait_for(lock, kReadRecheck);
    }
}

void Device::Impl::ServeDevice(Connection& c) {
    ScannerSession session;
    while (auto packet = net::RecvPacket(c.fd)) {
        Outcome outcome;
        char request = '\0';
        bool replied = false, gone = false;
        {
            std::unique_lock lock(mutex);
            if (stopping || !present) break;
            outcome = Dispatch(c, session, *packet, lock, request);
            // A write's answer leaves before the lock does: a vanish in
            // between would shut the socket on bytes the device has kept,
            // and the host would offer them again. Only when the peer has
            // room now, so that a peer that reads no answers stalls nobody
            // else.
            if (request == 'W' && !outcome.vanish && !outcome.drop && outcome.delayMs == 0) {
                const net::SendNow sent = net::SendPacketNow(c.fd, Encode(request, outcome.reply));
                gone = sent == net::SendNow::Failed;
                replied = sent == net::SendNow::Sent;
            }
        }
        changed.notify_all();
        if (outcome.vanish) Vanish();
        if (outcome.vanish || outcome.drop || gone) break;
        if (replied) continue;
        if (outcome.delayMs) SleepUnlessStopping(outcome.delayMs);
        if (!net::SendPacket(c.fd, Encode(request, outcome.reply))) break;
    }
}

void Device::Impl::ServeForeign(Connection& c) {
    Identity id;
    id.vendorId = c.foreign.vendorId;
    id.productId = c.foreign.productId;
    while (auto packet = net::RecvPacket(c.fd)) {
        char request = packet->empty() ? '\0' : static_cast<char>((*packet)[0]);
        Reply reply = Reply::Failed();
        LogEntry e;
        e.endpoint = c.endpoint.Name();
        e.connection = c.id;
        if (request == 'C' && packet->size() >= 9) {
            std::uint32_t code = net::GetU32(*packet, 1);
            e.kind = LogKind::Control;
            e.value = code;
            if (code == IOCTL_GET_DEVICE_DESCRIPTOR && net::GetU32(*packet, 5) >= sizeof(DEVICE_DESCRIPTOR))
                reply = Reply::Data(DeviceDescriptorBytes(id));
            e.reply = reply.data;
        } else {
            e.kind = request == 'R' ? LogKind::Read : LogKind::Write;
            e.text = "foreign device: refused";
        }
        e.ok = reply.status == 0;
        log.Add(std::move(e));
        if (!net::SendPacket(c.fd, Encode(request, reply))) break;
    }
}

void Device::Impl::ServeControl(Connection& c) {
    std::string line;
    char buf[4096];
    while (line.find('\n') == std::string::npos && line.size() < kMaxControlLine) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    auto nl = line.find('\n');
    if (nl == std::string::npos && stopping) return;  // cut short by Stop: not the whole command
    if (nl != std::string::npos) line.resize(nl);
    std::string out;
    bool ok = Control(line, out);
    if (!out.empty() && out.back() != '\n') out += "\n";
    net::SendAll(c.fd, (ok ? "ok\n" : "error\n") + out);
}

void Device::Impl::SleepUnlessStopping(std::uint32_t ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
            std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
}

bool Device::Impl::Control(std::string_view line, std::string& out) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty() || words[0] == "help") {
        std::lock_guard lock(mutex);
        out = "commands:\n";
        for (const auto& [name, cmd] : handlers->CtlCommands()) out += "  " + cmd.help + "\n";
        return !words.empty();
    }
    CtlFn run;
    {
        std::lock_guard lock(mutex);
        if (const CtlCommand* cmd = handlers->FindCtl(words[0])) run = cmd->run;
    }
    if (!run) {
        out = "unknown command: " + words[0] + " (try help)";
        return false;
    }
    std::vector<std::string> args(words.begin() + 1, words.end());
    bool ok = run(self_, args, out);
    changed.notify_all();
    return ok;
}

// ---------------------------------------------------------------------------
// Device

Device::Device(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

Device::~Device() { Stop(); }

bool Device::Start(const std::filesystem::path& root, std::string* error) { return impl_->Start(root, error); }

void Device::Stop() { impl_->Stop(); }

void Device::Configure(const std::function<void(Handlers&)>& change) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ownHandlers) {
        impl_->ownHandlers = std::make_shared<Handlers>(*impl_->handlers);
        impl_->handlers = impl_->ownHandlers;
    }
    change(*impl_->ownHandlers);
}

void Device::WithState(const std::function<void(DeviceState&)>& fn) {
    {
        std::lock_guard lock(impl_->mutex);
        fn(impl_->state);
    }
    impl_->changed.notify_all();
}

// Opens and closes the hosts have made are in the log before it is read,
// and before it is cleared (so that none shows up after the clear).
std::vector<LogEntry> Device::Log() const {
    impl_->CatchUpLog();
    return impl_->log.Entries();
}

std::vector<LogEntry> Device::LogAfter(std::uint64_t seq) const {
    impl_->CatchUpLog();
    return impl_->log.EntriesAfter(seq);
}

std::uint64_t Device::LogDropped() const { return impl_->log.Dropped(); }

void Device::ClearLog() {
    impl_->CatchUpLog();
    impl_->log.Clear();
}

void Device::Note(std::string_view text) {
    LogEntry e;
    e.endpoint = "device";
    e.kind = LogKind::Note;
    e.text = std::string(text);
    impl_->log.Add(std::move(e));
}

void Device::Inject(const Fault& fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.Add(fault);
}

void Device::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.Clear();
}

void Device::Vanish() { impl_->Vanish(); }

bool Device::Appear(std::string* error) { return impl_->Appear(error); }

bool Device::Present() const { return impl_->present; }

void Device::QueueHidReport(std::vector<std::uint8_t> report) {
    WithState([&](DeviceState& s) { s.hidReports.push_back(std::move(report)); });
}

bool Device::Control(std::string_view line, std::string& out) { return impl_->Control(line, out); }

void Device::RequestQuit() {
    {
        std::lock_guard lock(impl_->quitMutex);
        impl_->quit = true;
    }
    impl_->quitCv.notify_all();
}

bool Device::QuitRequested() const {
    std::lock_guard lock(impl_->quitMutex);
    return impl_->quit;
}

bool Device::WaitForQuit(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->quitMutex);
    return impl_->quitCv.wait_for(lock, timeout, [&] { return impl_->quit; });
}

const Options& Device::options() const { return impl_->options; }

const std::filesystem::path& Device::root() const { return impl_->root; }

}  // namespace mfpsim
