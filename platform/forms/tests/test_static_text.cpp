// Static texts of template dialogs show their access keys as the system
// does: "&" marks the key and is not shown, "&&" shows one "&", and the key
// leads to the control after the static; SS_NOPREFIX shows "&" as it is.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QProxyStyle>

#include <iterator>
#include <memory>
#include <string>

#include "forms/dialog.h"
#include "forms_test_app.h"

namespace {

using plat::forms::DialogCore;
using K = plat::res::ControlKind;

const plat::res::ControlTemplate kControls[] = {
    {10, K::Static, u"( &Width )", 8, 8, 80, 10},
    {50, K::Edit, nullptr, 90, 8, 30, 12},
    {11, K::Static, u"A&&B", 8, 22, 80, 10},
    {51, K::Edit, nullptr, 90, 22, 30, 12},
    {12, K::Static, u"&&&X", 8, 36, 80, 10},
    {52, K::Edit, nullptr, 90, 36, 30, 12},
    {13, K::Static, u"Size&", 8, 50, 80, 10},
    {53, K::Edit, nullptr, 90, 50, 30, 12},
    {14, K::Static, u"紙張寬度( &Width ):", 8, 64, 80, 10},
    {54, K::OwnerDraw, nullptr, 90, 64, 20, 12},  // takes no focus: skipped
    {55, K::Check, u"OK", 112, 64, 40, 12},        // the system's own English text
    {15, K::Static, u"( &Width )", 8, 78, 80, 10, 0, 0, SS_NOPREFIX},
    {56, K::Edit, nullptr, 90, 78, 30, 12},
    {16, K::Static, u"&Last", 8, 92, 80, 10},  // nothing after it: round to the first
};
const plat::res::DialogTemplate kDialogs[] = {
    {300, u"Texts", u"MS Shell Dlg", 8, 160, 110, kControls, std::size(kControls)},
};
const plat::res::ResourceTable kTable = {nullptr, 0, nullptr, 0, kDialogs, std::size(kDialogs)};

}  // namespace

PLATFORM_MODULE_RESOURCES(kTable)

namespace {

// Draws access keys without their underline, so that a label with marks
// draws exactly what a plain label with the shown text draws.
class NoUnderline : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_UnderlineShortcut) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

class StaticText : public ::testing::Test {
protected:
    void SetUp() override {
        formstest::App();
        dialog = std::make_unique<DialogCore>(nullptr, 300, nullptr, 0, nullptr);
        ASSERT_TRUE(dialog->Valid());
    }
    QLabel* Label(int id) const { return qobject_cast<QLabel*>(dialog->Control(id)); }
    // The picture of a plain label showing `shown`, laid out like `label`.
    QImage Plain(QLabel* label, const QString& shown, QStyle* style = nullptr) const {
        QLabel plain(dialog.get());
        plain.setTextFormat(Qt::PlainText);
        plain.setText(shown);
        plain.setAlignment(label->alignment());
        plain.setFont(label->font());
        plain.setGeometry(label->geometry());
        if (style != nullptr) plain.setStyle(style);
        return plain.grab().toImage();
    }
    std::unique_ptr<DialogCore> dialog;
};

TEST_F(StaticText, MarksAreNotShownAndTheKeyCharacterIsUnderlined) {
    struct Case {
        int id;
        const char16_t* shown;
        bool underlined;  // the text has an access key
    };
    const Case cases[] = {
        {10, u"( Width )", true},       {11, u"A&B", false}, {12, u"&X", true},
        {13, u"Size", false},           {14, u"紙張寬度( Width ):", true},
        {15, u"( &Width )", false},  // SS_NOPREFIX
    };
    NoUnderline noUnderline;
    for (const Case& c : cases) {
        QLabel* label = Label(c.id);
        ASSERT_NE(label, nullptr) << c.id;
        const QString shown = QString::fromUtf16(c.shown);
        const QImage drawn = label->grab().toImage();
        EXPECT_EQ(drawn == Plain(label, shown), !c.underlined) << c.id;
        // Without underlines the label draws the shown text and nothing else.
        label->setStyle(&noUnderline);
        EXPECT_EQ(label->grab().toImage(), Plain(label, shown, &noUnderline)) << c.id;
        label->setStyle(nullptr);
    }
}

TEST_F(StaticText, TheTextKeepsItsMarksAndANewTextIsShownTheSameWay) {
    EXPECT_EQ(dialog->Text(10), u"( &Width )");
    EXPECT_EQ(dialog->Text(14), u"紙張寬度( &Width ):");
    EXPECT_EQ(dialog->Text(55), u"OK");
    dialog->SetText(11, u"&Size&&Cut");
    EXPECT_EQ(dialog->Text(11), u"&Size&&Cut");
    NoUnderline noUnderline;
    QLabel* label = Label(11);
    label->setStyle(&noUnderline);
    EXPECT_EQ(label->grab().toImage(), Plain(label, QStringLiteral("Size&Cut"), &noUnderline));
    label->setStyle(nullptr);
}

TEST_F(StaticText, TheKeyLeadsToTheNextControlThatTakesTheFocus) {
    struct Case {
        int label;
        int target;
    };
    for (Case c : {Case{10, 50}, Case{11, 51}, Case{13, 53}, Case{14, 55}, Case{16, 50}})
        EXPECT_EQ(Label(c.label)->buddy(), dialog->Control(c.target)) << c.label;
    EXPECT_EQ(Label(15)->buddy(), nullptr);  // SS_NOPREFIX: no access key
}

}  // namespace
