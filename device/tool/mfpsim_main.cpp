// mfpsim: the simulated device, as a program.
//   mfpsim serve [options]     serve the device in $PLATFORM_ROOT until told to quit
//   mfpsim ctl <command...>    send one control command to the running device
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mfpsim/device.h"
#include "win/root.h"

namespace {

constexpr const char* kUsage =
    "usage: mfpsim serve [--vid N] [--pid N] [--release N] [--usbscan N|none]... [--hid N|none]...\n"
    "                    [--usbprint N|none]... [--lpt N|none]... [--foreign N:VID:PID]... [--print-limit BYTES]\n"
    "                    [--log-entries N] [--no-ctl]\n"
    "       mfpsim ctl <command> [args...]   (mfpsim ctl help lists the commands)\n";

// The whole string must be a number from 0 to max, else the result is nullopt. Only 0x or 0X with
// something after it selects base 16, so "0x10" is 16 while "010" is 10, not octal. The sign check
// is needed because strtoul accepts a minus and wraps the value round.
std::optional<unsigned long> Number(const std::string& s, unsigned long max) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    int base = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 16 : 10;
    unsigned long v = std::strtoul(s.c_str(), &end, base);
    if (*end != '\0' || v > max || s[0] == '-') return std::nullopt;
    return v;
}

// Stops at the first bad word with the reason in error. Options read before it stay changed in o,
// so a caller must not use o after false.
bool ParseServe(const std::vector<std::string>& args, mfpsim::Options& o, std::string& error) {
    bool seen[4] = {false, false, false, false};
    // The first use of a list option drops what the list held before, and later uses append: --hid
    // 3 --hid 5 gives {3, 5}, and --hid none alone gives an empty list. A none after a number
    // removes nothing.
    auto list = [&](int which, std::vector<int>& target, const std::string& value) {
        if (!seen[which]) target.clear();
        seen[which] = true;
        if (value == "none") return true;
        auto n = Number(value, 126);
        if (!n) return false;
        target.push_back(static_cast<int>(*n));
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-ctl") {
            o.controlSocket = false;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "missing value after " + a;
            return false;
        }
        // The next word is the value whatever it looks like: in --hid --no-ctl the second word is
        // refused as a bad number, not read as an option.
        const std::string& v = args[++i];
        bool ok = true;
        if (a == "--vid" || a == "--pid" || a == "--release") {
            auto n = Number(v, 0xFFFF);
            ok = n.has_value();
            if (ok) {
                auto w = static_cast<std::uint16_t>(*n);
                (a == "--vid" ? o.identity.vendorId : a == "--pid" ? o.identity.productId : o.identity.release) = w;
            }
        } else if (a == "--usbscan") {
            ok = list(0, o.usbscan, v);
        } else if (a == "--hid") {
            ok = list(1, o.hid, v);
        } else if (a == "--usbprint") {
            ok = list(2, o.usbprint, v);
        } else if (a == "--lpt") {
            ok = list(3, o.lpt, v);
        } else if (a == "--print-limit") {
            auto n = Number(v, std::numeric_limits<unsigned long>::max());
            ok = n.has_value() && *n > 0;
            if (ok) o.printJobLimit = static_cast<std::size_t>(*n);
        } else if (a == "--log-entries") {
            auto n = Number(v, std::numeric_limits<unsigned long>::max());
            ok = n.has_value() && *n > 0;
            if (ok) o.logEntries = static_cast<std::size_t>(*n);
        } else if (a == "--foreign") {
            // For "3:0x10:7" the colons are at 1 and 6, which cuts out "3", "0x10" and "7".
            // Without a first colon the second search starts at npos and finds nothing either. A
            // third colon stays in the last part, where Number refuses it.
            auto c1 = v.find(':'), c2 = v.find(':', c1 == std::string::npos ? c1 : c1 + 1);
            ok = c1 != std::string::npos && c2 != std::string::npos;
            if (ok) {
                auto n = Number(v.substr(0, c1), 126);
                auto vid = Number(v.substr(c1 + 1, c2 - c1 - 1), 0xFFFF);
                auto pid = Number(v.substr(c2 + 1), 0xFFFF);
                ok = n && vid && pid;
                if (ok)
                    o.foreign.push_back({static_cast<int>(*n), static_cast<std::uint16_t>(*vid),
                                         static_cast<std::uint16_t>(*pid)});
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
        if (!ok) {
            error = "bad value for " + a + ": " + v;
            return false;
        }
    }
    return true;
}

int Serve(const std::vector<std::string>& args) {
    mfpsim::Options options;
    std::string error;
    if (!ParseServe(args, options, error)) {
        std::cerr << "mfpsim: " << error << "\n" << kUsage;
        return 2;
    }
    // Signals are taken by one thread that asks the device to quit.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Blocked before the device starts, because a new thread inherits its creator's mask. A thread
    // with these signals open could take one with the default action, which ends the process
    // without Stop.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    mfpsim::Device device(options);
    if (!device.Start(plat::Root(), &error)) {
        std::cerr << "mfpsim: " << error << "\n";
        return 1;
    }
    std::thread([&device, set] {
        int sig = 0;
        sigwait(&set, &sig);
        device.RequestQuit();
    }).detach();
    std::cout << "ready" << std::endl;
    while (!device.WaitForQuit(std::chrono::hours(1))) {
    }
    device.Stop();
    return 0;
}

int Ctl(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::string line;
    // Words are joined by single spaces, so the bounds of an argument that itself holds a space
    // are lost: "a" and "b c" go out as "a b c".
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    line += "\n";
    std::string path = (plat::Root() / "run" / "mfpsim.ctl").string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An equal length is refused too, since the copy below needs one more byte for the NUL.
    if (path.size() >= sizeof addr.sun_path) {
        std::cerr << "mfpsim: control socket path too long: " << path << "\n";
        return 3;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::cerr << "mfpsim: no device answers at " << path << "\n";
        if (fd >= 0) ::close(fd);
        return 3;
    }
    ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t sent = 0; sent < line.size();) {
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            std::cerr << "mfpsim: the device closed the control connection\n";
            return 3;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[4096];
    // The reply carries no length; it ends when the device closes its side. A receive error also
    // ends the loop and keeps what has come so far.
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The first line is the verdict, the rest the text to show: "ok", a newline and "done" print
    // "done" to standard output and return 0. Any other first line, or an empty reply, returns 1.
    auto nl = reply.find('\n');
    std::string head = reply.substr(0, nl);
    std::string body = nl == std::string::npos ? "" : reply.substr(nl + 1);
    (head == "ok" ? std::cout : std::cerr) << body;
    return head == "ok" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::string cmd = args[0];
    args.erase(args.begin());
    if (cmd == "serve") return Serve(args);
    if (cmd == "ctl") return Ctl(args);
    std::cerr << kUsage;
    return 2;
}
