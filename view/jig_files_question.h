// The question of the first start without the JIG's files: copy the example
// lists into the data folder, or choose the folder that holds the JIG's files
// (a folder dialog), or neither for now.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>

class QWidget;

namespace zjig {

enum class JigFilesAnswer { CopyExamples, ChooseFolder, Later };

struct JigFilesReply {
    JigFilesAnswer answer = JigFilesAnswer::Later;
    std::filesystem::path folder;  // the folder chosen (ChooseFolder)
};

// Shows the folder dialog from startFolder; an empty text when cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;

// Asks text; the copy button only when canCopy. A folder dialog cancelled
// answers Later. chooser defaults to QFileDialog::getExistingDirectory.
JigFilesReply AskForJigFiles(QWidget* parent, const QString& text, bool canCopy,
                             const QString& startFolder, const FolderChooser& chooser = {});

}  // namespace zjig
