// What the scan dialog's two jobs (scan-to and copy) show and touch alike:
// message boxes over the progress window, the panel's border icons and
// state, and the progress window itself (created owned by the dialog, on
// top, StatusText hidden; its label; closed, destroyed; Cancelled read and
// cleared). View is the job's view interface, whose members of these names
// this base fills.
#pragma once

#include <string>

#include "common_unit.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "main_form.h"
#include "status_form.h"

namespace velto {

template <typename View>
class MainFormJobViewBase : public View {
public:
    MainFormJobViewBase(TMainForm& dialog, TLogoForm& logo) : dialog_(dialog), logo_(logo) {}

    void ShowText(int textId, int style) override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
        ShowErrorMessage(logo_, &dialog_, 0, textId, 0, style);
    }
    std::string Text(int textId) override { return logo_.LoadRcString(textId); }
    void PanelBorderIcons(bool on) override {
        if (!on) iconsBefore_ = logo_.BorderIcons();
        logo_.SetBorderIcons(on ? iconsBefore_ : false);
    }
    void EnablePanel(bool on) override { logo_.setEnabled(on); }
    void RepaintPanel() override { logo_.repaint(); }
    void CreateProgress() override {
        auto* s = new TStatusForm(logo_, &dialog_);
        SetStatusForm(s);
        s->SetCaption(plat::forms::ApplicationTitle());
        s->StatusText->hide();
        s->SetStayOnTop(true);
        s->show();
    }
    bool ProgressExists() override { return StatusForm() != nullptr; }
    void SetStatusLabel(const std::string& text) override {
        if (TStatusForm* s = StatusForm()) {
            s->StatusLabel->setText(plat::forms::Text(text));
            s->repaint();
        }
    }
    void CloseProgress() override {
        if (TStatusForm* s = StatusForm()) s->Close();
    }
    void DestroyProgress() override {
        if (TStatusForm* s = StatusForm()) {
            SetStatusForm(nullptr);
            delete s;
        }
    }
    bool TakeCancelled() override {
        TStatusForm* s = StatusForm();
        if (s == nullptr || s->Cancelled == 0) return false;
        s->Cancelled = 0;
        return true;
    }

protected:
    TMainForm& dialog_;
    TLogoForm& logo_;

private:
    bool iconsBefore_ = true;
};

}  // namespace velto
