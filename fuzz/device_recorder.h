// The simulated device answering request packets in this process, through
// the dispatch its connections use, each answer also written down in the
// form of device_answers.h: how targets that drive the host side record
// their seeds. One device state behind every endpoint, a session per
// endpoint; the scanner's lamp is warm and the feeder holds sheets. HID
// reads are answered from a list of key reports given (the device itself
// would wait for a key press), the device vanishing after the last.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_answers.h"
#include "endpoint_requests.h"
#include "fault_set.h"
#include "feeder_state.h"
#include "frame_handlers.h"
#include "lamp_state.h"
#include "mfpsim/handlers.h"
#include "mfpsim/log.h"
#include "mfpsim/state.h"
#include "scanner_session.h"

namespace fuzz {

class DeviceRecorder {
public:
    DeviceRecorder() {
        mfpsim::InstallFrameHandlers(handlers_);
        mfpsim::InstallRegisteredHandlers(handlers_);
        auto& lamp = state_.Part<mfpsim::scanner::LampState>();
        lamp.warmUp = std::chrono::milliseconds(0);
        lamp.Apply(mfpsim::scanner::kLampOn);
        state_.Part<mfpsim::scanner::FeederState>().sheets = 2;
    }

    mfpsim::DeviceState& State() { return state_; }
    // The reports HID reads get, in order.
    std::deque<std::vector<std::uint8_t>> keyReports;
    // Every answer so far, in the input's form.
    std::vector<std::uint8_t> recorded;

    std::optional<std::vector<std::uint8_t>> Answer(std::string_view name, const std::vector<std::uint8_t>& request) {
        Session& s = SessionOf(name);
        if (s.endpoint.kind == mfpsim::EndpointKind::Hid && !request.empty() && request[0] == 'R') {
            if (keyReports.empty()) return RecordAnswer(recorded, request, true, 0, {}, 0);
            std::vector<std::uint8_t> report = keyReports.front();
            keyReports.pop_front();
            return RecordAnswer(recorded, request, false, 0, report, 0);
        }
        const mfpsim::SessionContext ctx{state_, handlers_, faults_, log_, s.endpoint, 1};
        char kind = '\0';
        std::optional<mfpsim::Outcome> outcome = mfpsim::DispatchPacket(ctx, s.session, request, kind);
        if (outcome && (outcome->vanish || outcome->drop)) return RecordAnswer(recorded, request, true, 0, {}, 0);
        const mfpsim::Reply reply = outcome ? outcome->reply : mfpsim::Reply::Data({});
        return RecordAnswer(recorded, request, false, reply.status, reply.data, reply.accepted);
    }

private:
    struct Session {
        mfpsim::Endpoint endpoint;
        mfpsim::ScannerSession session;
    };
    Session& SessionOf(std::string_view name) {
        auto it = sessions_.find(std::string(name));
        if (it != sessions_.end()) return it->second;
        Session& s = sessions_[std::string(name)];
        const std::pair<std::string_view, mfpsim::EndpointKind> kinds[] = {
            {"usbscan", mfpsim::EndpointKind::UsbScan},
            {"usbprint", mfpsim::EndpointKind::UsbPrint},
            {"hid", mfpsim::EndpointKind::Hid},
            {"lpt", mfpsim::EndpointKind::Lpt}};
        for (const auto& [prefix, kind] : kinds)
            if (name.starts_with(prefix)) {
                s.endpoint.kind = kind;
                s.endpoint.number = std::atoi(std::string(name.substr(prefix.size())).c_str());
                break;
            }
        return s;
    }

    mfpsim::Handlers handlers_;
    mfpsim::DeviceState state_;
    mfpsim::FaultSet faults_;
    mfpsim::CommandLog log_{64};
    std::map<std::string, Session> sessions_;
};

}  // namespace fuzz
