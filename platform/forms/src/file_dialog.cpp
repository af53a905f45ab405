// The built-in file dialogs on Qt; paths cross in Windows form.
#include <QFileDialog>
#include <QStringList>

#include "forms/application.h"
#include "files/path_resolve.h"
#include "services.h"

namespace plat::forms {
namespace {

// "Text|*.txt|All|*.*" -> "Text (*.txt);;All (*.*)", patterns separated by ';'.
QString QtFilter(const std::string& filter) {
    // Labels and patterns alternate, so the loop steps by two. A last label with no pattern after
    // it is dropped.
    QStringList parts = Text(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.jpg;*.png" becomes "*.jpg *.png".
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

class QtFiles : public FileDialogService {
public:
    std::optional<std::string> Run(const FileDialogCall& call) override {
        // An automatic answer looks the same to the caller as a cancelled dialog.
        if (AutoAnswer()) return std::nullopt;
        std::optional<std::string> chosen;
        // The lambda writes to locals by reference, which holds only because this call waits for
        // it to finish.
        RunOnUiThreadAndWait([&] {
            QString start;
            // A folder that does not resolve leaves start empty, and the file name then stands
            // alone without a leading slash.
            if (auto folder = ResolveWindowsPath(call.folder)) start = QString::fromStdString(folder->string());
            if (!call.fileName.empty()) start = start.isEmpty() ? Text(call.fileName) : start + "/" + Text(call.fileName);
            QString result;
            switch (call.kind) {
                case FileDialogCall::Kind::Open:
                    result = QFileDialog::getOpenFileName(nullptr, Text(call.title), start, QtFilter(call.filter));
                    break;
                case FileDialogCall::Kind::Save: {
                    // A dialog object is used here because the static save function takes no
                    // default suffix.
                    QFileDialog dialog(nullptr, Text(call.title), start, QtFilter(call.filter));
                    dialog.setAcceptMode(QFileDialog::AcceptSave);
                    if (!call.defaultExt.empty()) dialog.setDefaultSuffix(Text(call.defaultExt));
                    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                        result = dialog.selectedFiles().front();
                    break;
                }
                case FileDialogCall::Kind::Folder:
                    result = QFileDialog::getExistingDirectory(nullptr, Text(call.title), start);
                    break;
            }
            // Cancelling leaves result empty, so chosen stays unset and the caller gets nullopt.
            if (!result.isEmpty()) chosen = ToWindowsPath(std::filesystem::path(result.toStdString()));
        });
        return chosen;
    }
};

}  // namespace

std::shared_ptr<FileDialogService> QtFileDialogs() {
    static auto service = std::make_shared<QtFiles>();
    return service;
}

}  // namespace plat::forms
