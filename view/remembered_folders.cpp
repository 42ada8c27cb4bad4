/*
 * Chooses the folder a file dialog opens in and stores the folder of the file picked, both through
 * the recall and remember callbacks the caller supplies.
 */
#include "view/remembered_folders.h"

#include <QDir>
#include <QFileInfo>

namespace zjig {

QString FolderMemory::StartFolder(const std::string& kind, const QString& fallback) const {
    if (recall) {
        if (const auto folder = recall(kind); folder && !folder->empty()) {
            const QString text = QString::fromStdString(*folder);
            // A remembered path that was deleted, or that now names a file rather than a folder,
            // falls through to fallback.
            if (QFileInfo(text).isDir()) return text;
        }
    }
    return fallback;
}

void FolderMemory::RememberFolderOf(const std::string& kind, const QString& file) const {
    if (!remember || file.isEmpty()) return;
    remember(kind, QDir::toNativeSeparators(QFileInfo(file).absolutePath()).toStdString());
}

}  // namespace zjig
