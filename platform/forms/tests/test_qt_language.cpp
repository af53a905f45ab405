// Qt's own texts speak the language of the root's system code page: the
// standard buttons of message boxes and of property sheets read Chinese on
// the default page 950, while the texts the system gives stay as given.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>

#include <vector>

#include "forms/dialogs.h"
#include "forms/prop_sheet.h"
#include "forms/testing/qt_language.h"
#include "forms/testing/dialogs.h"
#include "forms_test_app.h"
#include "temp_root.h"
#include "win/codepage.h"

namespace {

using plat::forms::QtLanguageOf;

TEST(QtLanguage, EachCodePageNamesTheLanguageOfItsSystem) {
    struct Case {
        UINT codePage;
        const char* language;
    };
    const Case cases[] = {
        {950, "zh_TW"}, {936, "zh_CN"}, {932, "ja"}, {949, "ko"}, {874, "th"}, {1253, "el"}, {1254, "tr"},
        {1255, "he"},   {1256, "ar"},   {1258, "vi"}, {1252, "en"}, {28591, "en"},
        {1250, ""},     {1251, ""},     {1257, ""},   {CP_UTF8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QtLanguageOf(c.codePage), QString::fromLatin1(c.language)) << c.codePage;
}

class QtTexts : public ::testing::Test {
protected:
    // A root without settings: the system code page is 950 when the
    // application starts and loads Qt's translation.
    mfptest::TempRoot root;
    void SetUp() override {
        ASSERT_EQ(plat::SystemCodePage(), 950u);
        formstest::App();
    }
};

TEST_F(QtTexts, MessageBoxButtonsReadTraditionalChinese) {
    struct Button {
        QMessageBox::StandardButton which;
        const char16_t* text;
    };
    struct Case {
        UINT type;
        std::vector<Button> buttons;
    };
    const Case cases[] = {
        {MB_OK, {{QMessageBox::Ok, u"確定"}}},
        {MB_OKCANCEL, {{QMessageBox::Ok, u"確定"}, {QMessageBox::Cancel, u"取消"}}},
        {MB_YESNO, {{QMessageBox::Yes, u"是(&Y)"}, {QMessageBox::No, u"否(&N)"}}},
        {MB_YESNOCANCEL, {{QMessageBox::Yes, u"是(&Y)"}, {QMessageBox::No, u"否(&N)"}, {QMessageBox::Cancel, u"取消"}}},
        {MB_RETRYCANCEL, {{QMessageBox::Retry, u"重試"}, {QMessageBox::Cancel, u"取消"}}},
        {MB_ABORTRETRYIGNORE,
         {{QMessageBox::Abort, u"終止"}, {QMessageBox::Retry, u"重試"}, {QMessageBox::Ignore, u"忽略"}}},
    };
    for (const Case& c : cases) {
        plat::forms::MessageBoxCall call;
        call.text = "Paper Jam";
        call.caption = "Status";
        call.flags = c.type | MB_ICONEXCLAMATION;
        auto box = plat::forms::test::BuiltInMessageBox(call);
        ASSERT_EQ(box->buttons().size(), static_cast<qsizetype>(c.buttons.size())) << c.type;
        for (const Button& b : c.buttons) {
            ASSERT_NE(box->button(b.which), nullptr) << c.type;
            EXPECT_EQ(box->button(b.which)->text(), QString::fromUtf16(b.text)) << c.type;
        }
        // The system's own texts are shown as given.
        EXPECT_EQ(box->text(), QStringLiteral("Paper Jam"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Status"));
    }
}

TEST_F(QtTexts, PropertySheetButtonsReadTraditionalChineseInTheSystemsOrder) {
    plat::forms::PropertySheet sheet(QStringLiteral("Settings"));
    std::vector<QString> texts;
    for (QPushButton* b : sheet.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) texts.push_back(b->text());
    const std::vector<QString> want = {QStringLiteral("確定"), QStringLiteral("取消"), QStringLiteral("套用")};
    EXPECT_EQ(texts, want);
}

}  // namespace
