#pragma once
// The folder picker TFileCtrls ("Directory/Folder Browser"): the mounted file
// systems as drives, the folder tree of the chosen one, the "*.dat" files of
// the current folder and its path. It opens at the home folder, or where it
// is told (the folder in the setup's box); it can be enlarged. OK refuses a
// folder that cannot be a board folder (one with "\" in its path).
#include <QDialog>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

namespace velmir {

class UserDialogs;

class FolderPicker : public QDialog {
    Q_OBJECT
  public:
    explicit FolderPicker(UserDialogs& dialogs, QWidget* parent = nullptr);

    // Where the picker opens for the folder typed in the setup (held or
    // native form): that folder when it is one, else the home folder.
    static QString startFolder(const QString& typed);

    // The current folder, native.
    QString currentFolder() const { return folder_; }
    // Makes folder (native) the current one, choosing its drive.
    void setCurrentFolder(const QString& folder);

    // The current folder in the held form of the settings ("\" between
    // folders, no trailing "\" but for the root).
    static QString heldFolder(const QString& nativeFolder);

    QComboBox* DriveComboBox1 = nullptr;
    QTreeView* DirectoryListBox1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QLabel* DirLabel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  private:
    void chooseDrive(int index);
    void showFiles();
    void takeFolder();

    UserDialogs& dialogs_;
    QFileSystemModel* model_ = nullptr;
    QString folder_;
};

} // namespace velmir
