/*
 * Shows a question box with up to three buttons and turns the pressed button into a JigFilesReply.
 * For Choose the folder, it opens the folder dialog, or the chooser the caller passes, at
 * startFolder.
 */
#include "view/jig_files_question.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "app/main_form.h"

namespace zjig {

JigFilesReply AskForJigFiles(QWidget* parent, const QString& text, bool canCopy,
                             const QString& startFolder, const FolderChooser& chooser) {
    // A path's drive letter stays with the rest of it when the box breaks
    // its lines ("C:" alone at a line's end, "\users\..." below).
    QString shown = text;
    shown.replace(QStringLiteral(":\\"),
                  QStringLiteral(":") + QChar(0x2060) + QStringLiteral("\\"));
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle), shown,
                    QMessageBox::NoButton, parent);
    QPushButton* copy =
        canCopy ? box.addButton(QStringLiteral("Copy the examples"), QMessageBox::AcceptRole)
                : nullptr;
    QPushButton* choose =
        box.addButton(QStringLiteral("Choose the folder..."), QMessageBox::ActionRole);
    QPushButton* later = box.addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    // Return presses Copy when it is offered and Choose otherwise; Escape or closing the box
    // presses Not now.
    box.setDefaultButton(copy ? copy : choose);
    box.setEscapeButton(later);
    box.exec();

    // The reply starts as Later, which stands unless Copy is pressed or a folder is picked; the
    // empty text of a cancelled dialog also leaves Later.
    JigFilesReply reply;
    if (copy && box.clickedButton() == copy) {
        reply.answer = JigFilesAnswer::CopyExamples;
    } else if (box.clickedButton() == choose) {
        const QString folder =
            chooser
                ? chooser(parent, startFolder)
                : QFileDialog::getExistingDirectory(
                      parent, QStringLiteral("The folder that holds the JIG's files"), startFolder);
        if (!folder.isEmpty()) {
            reply.answer = JigFilesAnswer::ChooseFolder;
            reply.folder = std::filesystem::path(folder.toStdWString());
        }
    }
    return reply;
}

}  // namespace zjig
