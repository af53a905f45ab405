// The phone-book dialog, its entry editor and its add-to-group dialog on the
// form layer. The edits themselves are in editing.h, the transfers in
// transfer.h; these forms show the working copy and call them.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

#include "editing.h"
#include "forms/form.h"
#include "hidden_pages.h"
#include "phbk_services.h"
#include "transfer.h"

namespace phonebook {

class EditFormBase;
class AddSpeedDialFormBase;

class PhBkFormBase : public plat::forms::Form, private TransferView {
public:
    explicit PhBkFormBase(std::string className);
    ~PhBkFormBase() override;

    // Binds the panel's services and the two sub-dialogs; runs FormCreate.
    void Bind(PhoneBookServices services, EditFormBase& editForm, AddSpeedDialFormBase& addForm);

    PhoneBook Book;
    int CurrentIndex = 0;
    BYTE EditOneTouch = 0;
    int AddGroupIndex = 0;

    QPushButton* DownPHBKBtn;
    QPushButton* UploadBtn;
    QTabWidget* PageControl1;
    QWidget* PhoneTabSheet;
    QTabWidget* PhonePageControl;
    QTreeWidget* ListView1;
    QTreeWidget* ListView2;
    QTreeWidget* ListView3;
    QLabel* SelLbl;
    QComboBox* GroupDialCombx;
    QMenu* PhbkMenu;
    QAction* Edit1;
    QAction* Delete1;
    QAction* DeleteAll1;
    QMenu* PopupMenu1;
    QAction* MenuItem1;
    QAction* MenuItem2;
    QAction* MenuItem3;
    QMenu* PopupMenu2;
    QAction* Add1;
    QAction* Delete2;
    QAction* DeleteAll2;
    QMenu* LocalPopupMenu;
    QAction* Importtofile;
    QAction* Exporttofile1;
    // The menu and fax settings pages, never shown.
    HiddenSettingsPages Hidden{this};

    // Whether the list menus pop up on their own (after a load).
    bool MenusPopUp() const { return menusPopUp_; }

    void FormCreate();
    void FormShow();
    void FormClose();
    void DownPHBKBtnClick();
    void UploadBtnClick();
    void ImporttofileClick();
    void Exporttofile1Click();
    void ListView1Click();
    void ListView1DblClick();
    void Delete1Click();
    void ListView2Click();
    void ListView2DblClick();
    void MenuItem2Click();
    void GroupDialCombxChange();
    void ListView3DblClick();
    int HasAddCandidates();
    void PopupMenu2Popup();
    void Delete2Click();
    void DeleteAll2Click();

    // Shows one-touch key i or speed dial i in its list.
    void ShowOneTouchRow(int index);
    void ShowSpeedDialRow(int index);
    // Fills the add dialog's list with the candidates of the selected group.
    std::vector<MemberRow> BuildAddCandidates();

    PhoneBookTransfer& Transfer() { return *transfer_; }
    const PhoneBookServices& Services() const { return services_; }

protected:
    void OnShow() override { FormShow(); }
    void OnClose(plat::forms::CloseAction& action) override;

private:
    // TransferView
    void EnableAndClearLists() override;
    void AddRow(ListId list, const std::string& caption, const std::string& name, const std::string& number,
                bool withColumns) override;
    void ShowFirstGroup() override;
    void EnableTransferCommands() override;
    void DisableTransferCommands() override;
    void ShowMessage(int textId, int style) override;

    std::string Text(int id) const;
    void OpenEditor();
    int SelectedGroup() const;
    void ContextMenu(QWidget* widget, QMenu* menu, const QPoint& at, std::function<void()> before);

    PhoneBookServices services_;
    std::unique_ptr<PhoneBookTransfer> transfer_;
    EditFormBase* editForm_ = nullptr;
    AddSpeedDialFormBase* addForm_ = nullptr;
    bool menusPopUp_ = false;
};

class EditFormBase : public plat::forms::Form {
public:
    explicit EditFormBase(std::string className);
    void Bind(PhBkFormBase& phoneBook);

    QLabel* TouchLbl;
    QLineEdit* NoEdt;
    QLabel* NameLbl;
    QLineEdit* NameEdt;
    QLabel* NumberLbl;
    QLineEdit* NumberEdt;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    std::string LastName;
    std::string LastNumber;
    BYTE KeyAccepted = 1;

    void FormCreate();
    void FormShow();
    void OkBtnClick();
    void CancelBtnClick() { Close(); }
    // key: the typed character; set to 0 when it is taken away.
    void NameEdtKeyPress(char& key);
    void NameEdtKeyUp();
    void NumberEdtKeyPress(char& key);
    void NumberEdtKeyUp();

protected:
    void OnShow() override { FormShow(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PhBkFormBase* phoneBook_ = nullptr;
};

class AddSpeedDialFormBase : public plat::forms::Form {
public:
    explicit AddSpeedDialFormBase(std::string className);
    void Bind(PhBkFormBase& phoneBook);

    QTreeWidget* ColListView;
    QPushButton* AddBtn;
    QPushButton* CancelBtn;
    int CandidateCount = 0;

    void FormCreate();
    void FormShow();
    void AddBtnClick();
    void CancelBtnClick() { Close(); }

    // The candidates shown; each row carries its entry code.
    void SetCandidates(const std::vector<MemberRow>& rows);

protected:
    void OnShow() override { FormShow(); }

private:
    PhBkFormBase* phoneBook_ = nullptr;
};

}  // namespace phonebook
