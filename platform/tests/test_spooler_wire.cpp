// The list answers of the spooler service as its clients decode them, and
// the display list a client's StartDoc carries as the service decodes it: a
// count the packet cannot hold, or a record cut short, is refused rather
// than sizing an allocation or passing for a list.
#include <gtest/gtest.h>

#include "spooler_client/spooler_records_wire.h"

namespace {

namespace wire = plat::spool::wire;

TEST(SpoolerWireList, RefusesCountsAndRecordsThePacketDoesNotHold) {
    wire::Writer two;
    two.U32(2);
    for (const char* name : {"Card", "Label"}) {
        plat::spool::FormEntry f;
        f.name = name;
        f.cx = 90000;
        wire::Put(two, f);
    }
    const std::string whole = two.Data();
    struct Case {
        const char* what;
        std::string packet;
        bool decodes;
    };
    std::string lying = whole;
    lying[0] = lying[1] = lying[2] = lying[3] = '\xFF';
    for (const Case& c : {Case{"whole", whole, true}, Case{"a count of 2^32-1", lying, false},
                          Case{"the last record cut short", whole.substr(0, whole.size() - 1), false},
                          Case{"no count", std::string(), false}}) {
        wire::Reader r(c.packet);
        const auto list = wire::GetList(r, wire::GetForm);
        EXPECT_EQ(list.has_value(), c.decodes) << c.what;
        if (list) {
            ASSERT_EQ(list->size(), 2u);
            EXPECT_EQ((*list)[1].name, "Label");
        }
    }
}

TEST(SpoolerWireList, RefusesADisplayListThePacketDoesNotHold) {
    wire::Writer two;
    wire::Put(two, plat::process::DisplayEnvironment{{"DISPLAY", ":77"}, {"XDG_RUNTIME_DIR", "/run/user/77"}});
    const std::string whole = two.Data();
    std::string lying = whole;
    lying[0] = lying[1] = lying[2] = lying[3] = '\xFF';
    struct Case {
        const char* what;
        std::string packet;
        bool decodes;
    };
    for (const Case& c : {Case{"whole", whole, true}, Case{"a count of 2^32-1", lying, false},
                          Case{"the last value cut short", whole.substr(0, whole.size() - 1), false},
                          Case{"a request without the list", std::string(), false}}) {
        wire::Reader r(c.packet);
        const auto display = wire::GetDisplay(r);
        EXPECT_EQ(display.has_value(), c.decodes) << c.what;
        if (display) {
            ASSERT_EQ(display->size(), 2u);
            EXPECT_EQ((*display)[1], (std::pair<std::string, std::string>{"XDG_RUNTIME_DIR", "/run/user/77"}));
        }
    }
}

}  // namespace
