// Message boxes and file dialogs through their services: scripted in tests,
// answered automatically when nobody is at the screen.
#include <gtest/gtest.h>

#include <thread>

#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "forms_test_app.h"
#include "temp_root.h"

namespace {

using namespace plat::forms;

// Exercises message boxes and file dialogs through the calls a program makes, with a script object
// answering in place of a user. A test creates the script object, queues answers, makes its calls,
// then reads the recorded calls back from the same object. The script takes effect for its own
// scope, so the test that creates none gets the built-in offscreen answers. The application has to
// exist before any of this, which SetUp sees to.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { formstest::App(); }
    mfptest::TempRoot root;
};

TEST_F(Dialogs, ScriptedBoxesRecordEachCallAndAnswerInOrder) {
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    HWND owner = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
    EXPECT_EQ(MessageBoxExA(owner, "first", "Velto", MB_YESNO | MB_ICONQUESTION, 0), IDNO);
    // The one queued answer is already used, so this call falls back to IDOK. Null text must be
    // recorded as an empty string, and the flags arrive unchanged: 0x10 | 0x1000 is the 0x1010
    // checked below.
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_ICONHAND | MB_SYSTEMMODAL), IDOK);  // none queued
    // From another thread, as the button thread shows its warning.
    int fromThread = 0;
    // Joining at once makes fromThread readable without a lock and fixes this call as the third
    // one recorded.
    std::thread([&] { fromThread = MessageBoxExA(nullptr, "busy", "Velto", MB_ICONEXCLAMATION | MB_SYSTEMMODAL, 0); })
        .join();
    EXPECT_EQ(fromThread, IDOK);
    auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].owner, owner);
    EXPECT_EQ(calls[0].text, "first");
    EXPECT_EQ(calls[0].caption, "Velto");
    EXPECT_EQ(calls[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(calls[1].text, "");
    EXPECT_EQ(calls[1].flags, 0x1010u);
    EXPECT_EQ(calls[2].flags, 0x1030u);
}

TEST_F(Dialogs, ScriptedServicesPutThePreviousOnesBack) {
    test::ScriptedMessageBoxes outer;
    {
        // While inner lives it takes the calls; its destructor at the closing brace hands them
        // back to outer, which therefore sees one call, not two.
        test::ScriptedMessageBoxes inner;
        MessageBoxA(nullptr, "inner", "t", MB_OK);
        EXPECT_EQ(inner.Calls().size(), 1u);
    }
    MessageBoxA(nullptr, "outer", "t", MB_OK);
    ASSERT_EQ(outer.Calls().size(), 1u);
    EXPECT_EQ(outer.Calls()[0].text, "outer");
}

// Offscreen nobody can answer: the built-in services answer at once.
TEST_F(Dialogs, OffscreenBoxesTakeTheFirstButtonOfEachKindAndFileDialogsAreCancelled) {
    struct Case {
        UINT type;
        int want;
    };
    // The icon bits are mixed in on purpose: the answer has to depend on the button bits alone, so
    // MB_YESNO | MB_ICONHAND still gives IDYES.
    for (Case c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDOK}, Case{MB_YESNO, IDYES}, Case{MB_YESNOCANCEL, IDYES},
                   Case{MB_RETRYCANCEL, IDRETRY}, Case{MB_ABORTRETRYIGNORE, IDABORT}})
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type | MB_ICONHAND), c.want) << c.type;
    FileDialogCall call;
    call.kind = FileDialogCall::Kind::Save;
    EXPECT_FALSE(ShowFileDialog(call).has_value());
}

TEST_F(Dialogs, ScriptedFileDialogsRecordTheRequestAndAnswer) {
    test::ScriptedFileDialogs files;
    // One answer serves two calls: the first uses it up, the second is cancelled, and both are
    // recorded.
    files.Answer(std::string("c:\\scans\\page.tif"));
    FileDialogCall call;
    call.kind = FileDialogCall::Kind::Save;
    call.title = "Save";
    call.folder = "c:\\scans";
    call.filter = "TIFF|*.tif|All|*.*";
    call.defaultExt = "tif";
    EXPECT_EQ(ShowFileDialog(call), std::optional<std::string>("c:\\scans\\page.tif"));
    EXPECT_FALSE(ShowFileDialog(call).has_value());  // nothing queued: cancelled
    auto calls = files.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, FileDialogCall::Kind::Save);
    EXPECT_EQ(calls[0].folder, "c:\\scans");
    EXPECT_EQ(calls[0].filter, "TIFF|*.tif|All|*.*");
}

}  // namespace
