// A scanner endpoint of the test's own: a SOCK_SEQPACKET socket
// $PLATFORM_ROOT/dev/usbscan<N> that speaks the endpoint packets and as much
// of the scanner command protocol as the driver's start-up and flash calls
// need (device descriptor, TEST UNIT READY, INQUIRY, the information and
// format blocks, the phone-book read and the phone-book upload), and that
// can be told to cut a flash read short, fail it, or refuse a data piece.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "scripted_endpoint.h"

namespace phonebooktest {

class ScriptedScanner {
public:
    using Bytes = std::vector<std::uint8_t>;

    // What the endpoint does wrong from now on.
    struct Faults {
        long readDelivers = -1;        // phone-book read: bytes delivered (-1: all)
        bool readFails = false;        // phone-book read: the data read fails
        int refusedPiece = -1;         // upload data piece (0 first) whose write fails
        int shortPiece = -1;           // upload data piece of which only half is taken
        std::uint8_t sumStatus = 0;    // status byte of the sum's WRITE
    };

    // Serves `book` (the 0x8000-byte phone-book image) at usbscan<number>.
    ScriptedScanner(Bytes book, int number = 0);
    ~ScriptedScanner();
    ScriptedScanner(const ScriptedScanner&) = delete;
    ScriptedScanner& operator=(const ScriptedScanner&) = delete;

    void SetFaults(const Faults& faults);
    // The device's book: changed only by an upload whose sum matched.
    Bytes Book();
    // Sums the host sent (WRITEs of 4 bytes of the phone-book kind).
    int SumsReceived();

private:
    enum class Phase { Idle, DataIn, DataOut, Status };
    struct Connection {
        Phase phase = Phase::Idle;
        Bytes in;                 // data of the current READ still to deliver
        bool cutShort = false;    // the data ends before the length asked for
        bool failData = false;    // the next data read fails
        std::uint32_t expected = 0;  // WRITE length
        std::uint16_t writeKind = 0;
        std::uint8_t writeType = 0;
        Bytes out;                // WRITE data collected
        std::uint8_t status = 0;
    };

    Bytes Answer(Connection& c, const Bytes& request);
    Bytes Command(Connection& c, const Bytes& block);
    Bytes DataPiece(Connection& c, const Bytes& piece);
    void FinishWrite(Connection& c);

    std::mutex mutex_;
    Connection connection_;  // the state of the open connection
    Faults faults_;
    Bytes book_;
    Bytes upload_;     // data pieces since the last sum
    int pieces_ = 0;   // data pieces of this upload so far
    int sums_ = 0;
    mfptest::ScriptedEndpoint endpoint_;  // last: its thread stops before the rest goes
};

}  // namespace phonebooktest
