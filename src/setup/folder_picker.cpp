/*
 * Runs a modal folder browser over the mounted volumes. A drive list, a directory tree and a list
 * of ".dat" files all follow one current folder, folder_. Choosing a drive or a tree row sets
 * folder_ and refreshes the file list. Because the file-system model loads folders in the
 * background, a folder set before its parents are read is selected later, when directoryLoaded
 * fires. OK accepts only a folder that folderIsUsable allows; otherwise it warns and leaves the
 * dialog open.
 */
#include "setup/folder_picker.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

#include "mainwindow/qt_user_dialogs.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "setup/setup_form.h"

namespace velmir {

namespace {

QLabel* label(QWidget* parent, const char* text) {
    return new QLabel(QString::fromLatin1(text), parent);
}

// The mount point under which a folder lies: the longest root path that is a
// prefix of it.
int driveOf(const QComboBox* drives, const QString& folder) {
    // This is a longest-prefix match. With roots "/" and "/home", the folder "/home/ann" matches
    // both and gets "/home" (length 5 beats 1). "/homework" matches only "/", because "/home" must
    // be followed by '/'. The result is -1 when no root matches.
    int best = -1, bestLength = -1;
    for (int i = 0; i < drives->count(); ++i) {
        QString root = drives->itemData(i).toString();
        const QString prefix = root.endsWith('/') ? root : root + '/';
        if ((folder == root || folder.startsWith(prefix)) && root.size() > bestLength) {
            best = i;
            bestLength = int(root.size());
        }
    }
    return best;
}

} // namespace

FolderPicker::FolderPicker(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName("TFileCtrls");
    setWindowTitle(QStringLiteral("Directory/Folder Browser"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto* instruction =
        label(this, "Select the disk drive then the directory/folder that holds the desired file.");
    instruction->setObjectName("Label1");
    instruction->setWordWrap(true);

    auto* drivesLabel = label(this, "Disk Drives:");
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");
    drivesLabel->setBuddy(DriveComboBox1);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        QString name = volume.displayName();
        // The item data always holds the bare root path, which is what the other members use. The
        // display name is added only when it differs from the root.
        DriveComboBox1->addItem(name == root ? root : root + QStringLiteral("  [") + name + ']',
                                root);
    }
    // This keeps "/" on the list even when no valid, ready volume reports it.
    if (DriveComboBox1->findData(QStringLiteral("/")) < 0)
        DriveComboBox1->insertItem(0, QStringLiteral("/"), QStringLiteral("/"));
    DriveComboBox1->setAccessibleName(QStringLiteral("Disk Drives"));
    // A long mount point does not widen the dialog; the list shows it whole.
    DriveComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox1->setMinimumContentsLength(12);

    auto* foldersLabel = label(this, "Directories/folders");
    model_ = new QFileSystemModel(this);
    // The tree shows folders only, hidden ones included, and leaves out "." and "..".
    model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setRootPath(QStringLiteral("/"));
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->header()->hide();
    DirectoryListBox1->setAccessibleName(QStringLiteral("Directories/folders"));
    foldersLabel->setBuddy(DirectoryListBox1);

    auto* filesLabel = label(this, "Files in this directory/folder are:");
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setAccessibleName(QStringLiteral("Files in this directory/folder are"));
    filesLabel->setBuddy(FileListBox1);

    DirLabel = label(this, "");
    DirLabel->setObjectName("DirLabel");
    DirLabel->setAccessibleName(QStringLiteral("Current folder"));
    DirLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DirLabel->setTextFormat(Qt::PlainText);
    // With an Ignored horizontal size policy, a long path is clipped instead of widening the
    // dialog.
    DirLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    for (QPushButton* b : {OKBtn, CancelBtn})
        b->setMinimumSize(78, 26);
    connect(OKBtn, &QPushButton::clicked, this, [this] { takeFolder(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesFocusedButton(this);

    // The lists take what the window gains when it is enlarged.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 9, 9);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    grid->addWidget(instruction, 0, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 6), 1, 0);
    grid->addWidget(drivesLabel, 2, 0);
    grid->addWidget(filesLabel, 2, 1);
    grid->addWidget(DriveComboBox1, 3, 0);
    // The file list spans rows 3 to 6, level with the drive box and the tree, so both columns grow
    // together.
    grid->addWidget(FileListBox1, 3, 1, 4, 1);
    grid->addItem(new QSpacerItem(0, 6), 4, 0);
    grid->addWidget(foldersLabel, 5, 0);
    grid->addWidget(DirectoryListBox1, 6, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addItem(new QSpacerItem(0, 8), 7, 0);
    grid->addWidget(DirLabel, 8, 0);
    grid->addLayout(buttons, 8, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);
    setMinimumSize(489, 291);
    resize(489, 291);

    // activated fires only on a user's choice, so setCurrentIndex in setCurrentFolder does not
    // re-root the tree through chooseDrive.
    connect(DriveComboBox1, &QComboBox::activated, this, [this](int i) { chooseDrive(i); });
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // chooseDrive clears the current index, which arrives here as invalid. That keeps
                // folder_ at the drive's root instead of overwriting it.
                if (!index.isValid())
                    return;
                folder_ = model_->filePath(index);
                showFiles();
            });

    // The model reads folders in the background: once the current folder's
    // parents are read, it is shown.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        const QModelIndex at = model_->index(folder_);
        if (at.isValid() && DirectoryListBox1->currentIndex() != at) {
            // The blocker stops this programmatic selection from running the currentChanged
            // handler; folder_ already names this folder and its files are already listed.
            const QSignalBlocker block(DirectoryListBox1->selectionModel());
            DirectoryListBox1->setCurrentIndex(at);
        }
        if (at.isValid())
            DirectoryListBox1->scrollTo(at);
    });

    setCurrentFolder(QDir::homePath());
}

QString FolderPicker::startFolder(const QString& typed) {
    // The folder is used only when nativePath yields one and it is absolute and an existing
    // directory. Every other case, including an empty box, opens at the home folder.
    const std::optional<std::string> native = nativePath(typed.trimmed().toStdString());
    if (native) {
        const QString folder = QString::fromStdString(*native);
        // (A relative folder would depend on where the program was started.)
        if (QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir())
            return QDir::cleanPath(folder);
    }
    return QDir::homePath();
}

void FolderPicker::takeFolder() {
    std::string problem;
    // On refusal, the message is converted to cp1252 for the warning, and the dialog stays open
    // with folder_ unchanged.
    if (!folderIsUsable(folder_.toStdString(), problem)) {
        dialogs_.warning(utf8ToCp1252(unusableFolderMessage(problem)));
        return;
    }
    accept();
}

void FolderPicker::chooseDrive(int index) {
    const QString root = DriveComboBox1->itemData(index).toString();
    if (root.isEmpty())
        return;
    DirectoryListBox1->setRootIndex(model_->index(root));
    folder_ = root;
    // With no current row, no folder is highlighted, and folder_ stays the drive's root.
    DirectoryListBox1->setCurrentIndex(QModelIndex());
    showFiles();
}

void FolderPicker::setCurrentFolder(const QString& folder) {
    // A relative folder is taken against the working directory before the drive is chosen.
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const int drive = driveOf(DriveComboBox1, clean);
    if (drive >= 0) {
        DriveComboBox1->setCurrentIndex(drive);
        DirectoryListBox1->setRootIndex(model_->index(DriveComboBox1->itemData(drive).toString()));
    }
    folder_ = clean;
    const QModelIndex at = model_->index(clean);
    // The index is valid only once the model has read the folder's parents. Until then the
    // directoryLoaded handler selects it later. Signals are blocked so that showFiles runs once,
    // below.
    if (at.isValid()) {
        const QSignalBlocker block(DirectoryListBox1->selectionModel());
        DirectoryListBox1->setCurrentIndex(at);
        DirectoryListBox1->scrollTo(at);
        DirectoryListBox1->expand(at);
    }
    showFiles();
}

void FolderPicker::showFiles() {
    DirLabel->setText(folder_);
    FileListBox1->clear();
    // Only files are listed, hidden ones included, in name order, and the ".dat" test ignores
    // case. A folder that cannot be read gives an empty list.
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        if (name.endsWith(QStringLiteral(".dat"), Qt::CaseInsensitive))
            FileListBox1->addItem(name);
}

QString FolderPicker::heldFolder(const QString& nativeFolder) {
    QString held = QString::fromStdString(heldPath(nativeFolder.toStdString()));
    // This strips every trailing '\' but never the last character, so "\data\" becomes "\data"
    // while a lone "\" is kept.
    while (held.size() > 1 && held.endsWith('\\'))
        held.chop(1);
    return held;
}

} // namespace velmir
