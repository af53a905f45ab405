// What the platform's programs read from each other's sockets under run/:
// a window owner's answer to a query and the names of the window sockets
// (window_protocol.cpp), and the spooler service's list answers (printers,
// forms, drivers, jobs) as its clients decode them. A list that decodes
// re-encodes to exactly the bytes it was read from.
//
// Input: a selector byte, then the packet.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "spooler_client/spooler_records_wire.h"
#include "processes/window_protocol.h"

namespace {

namespace wire = plat::spool::wire;

template <typename Record>
void ListAnswer(std::string_view packet, Record (*get)(wire::Reader&)) {
    wire::Reader r(packet);
    auto list = wire::GetList(r, get);
    if (!list) return;
    wire::Writer w;
    w.U32(static_cast<std::uint32_t>(list->size()));
    for (const auto& record : *list) wire::Put(w, record);
    const std::string_view used = packet.substr(0, packet.size() - r.Rest().size());
    if (w.Data() != used) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t selector = in.U8();
    const std::string packet = in.Rest();
    switch (selector % 6) {
    case 0:
        if (auto q = plat::window_wire::ParseQueryAnswer(packet)) {
            if (q->className.size() > plat::window_wire::kMaxName || q->title.size() > plat::window_wire::kMaxName)
                __builtin_trap();
        }
        break;
    case 1:
        if (auto id = plat::window_wire::ParseSocketName(packet)) {
            // The handle of a window whose name parses leads back to it.
            auto back = plat::window_wire::FromHandle(plat::window_wire::ToHandle(*id));
            if (!back || back->pid != id->pid || back->serial != id->serial) __builtin_trap();
        }
        break;
    case 2: ListAnswer(packet, wire::GetPrinter); break;
    case 3: ListAnswer(packet, wire::GetForm); break;
    case 4: ListAnswer(packet, wire::GetDriver); break;
    case 5: ListAnswer(packet, wire::GetJob); break;
    }
    return 0;
}
