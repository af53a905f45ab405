// The panel's mail hand-off.
#include <chrono>
#include <thread>

#include "forms/application.h"
#include "logo_form.h"
#include "mail_handoff.h"

namespace velto {

void TLogoForm::SendScansByMail(const std::string& list) {
    MailBusy = 1;
    try {
        std::atomic<bool> done{false};
        // The hand-off blocks until the composer is done; it runs aside so
        // that the panel's buttons and the device key keep being answered
        // (with text 10246 while MailBusy is 1).
        std::thread handOff([&] {
            try {
                SendDocumentsThroughMapi(list);
            } catch (...) {
            }
            done = true;
        });
        while (!done) {
            plat::forms::ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        handOff.join();
        FirstShowPending = 0;
    } catch (...) {
        // Dropped, as every failure of the hand-off.
    }
    MailBusy = 0;
}

}  // namespace velto
